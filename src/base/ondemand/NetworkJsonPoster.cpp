/*
 * Sends JSON posts through Qt's network stack and reports each outcome as a status and a failure
 * flag. Each post gets an id under which its reply and signal connection are kept until it
 * finishes or is aborted. A finished post calls back once, while an aborted one, or one still
 * pending at destruction, is dropped silently.
 */
#include "base/ondemand/NetworkJsonPoster.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace quellix {

NetworkJsonPoster::NetworkJsonPoster() = default;

NetworkJsonPoster::~NetworkJsonPoster()
{
    for (const Pending &pending : std::as_const(m_pending))
        drop(pending);
}

void NetworkJsonPoster::drop(const Pending &pending)
{
    // Disconnected first, because abort() emits finished and would otherwise run the handler and
    // the caller's callback.
    QObject::disconnect(pending.finished);
    pending.reply->abort();
    pending.reply->deleteLater();
}

JsonPoster::Id NetworkJsonPoster::post(const JsonPost &post, Done done)
{
    QNetworkRequest request(post.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto &[name, value] : post.headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(int(post.transferTimeout.count()));

    QNetworkReply *reply = m_network.post(request, post.body);
    const Id id = ++m_lastId;
    const QMetaObject::Connection finished =
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, id, reply, done = std::move(done)]() mutable {
            // Removed before the callback runs, so that aborting this id or destroying the poster
            // from inside it does not drop the reply again.
            m_pending.remove(id);
            reply->deleteLater();
            JsonPostAnswer answer;
            // Without an HTTP response the attribute is invalid and toInt() gives 0.
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.failed = reply->error() != QNetworkReply::NoError;
            // The callback may end this poster, and the connection holding it with it.
            const Done call = std::move(done);
            call(answer);
        });
    m_pending.insert(id, {reply, finished});
    return id;
}

void NetworkJsonPoster::abort(Id id)
{
    const auto it = m_pending.constFind(id);
    if (it == m_pending.cend())
        return;
    // Copied out, since erasing invalidates the iterator.
    const Pending pending = *it;
    m_pending.erase(it);
    drop(pending);
}

} // namespace quellix

// The on-demand module's entry for the telemetry clients' transport.
extern "C" quellix::JsonPoster *quellix_ondemand_makeJsonPoster()
{
    return new quellix::NetworkJsonPoster;
}
