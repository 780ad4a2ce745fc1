/*
 * Supplies the sign-in's callback server and sends its form posts as a coroutine: postForm
 * suspends until the reply finishes, then returns status, error and body as plain values, so a
 * failed request comes back as data.
 */
#include "account/ondemand/LoopbackAuthNetwork.h"

#include "account/ondemand/LoopbackCallbackServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcorosignal.h>

namespace quellix {

LoopbackAuthNetwork::LoopbackAuthNetwork(QObject *network, QObject *parent)
    : AuthNetwork(parent)
    , m_network(qobject_cast<QNetworkAccessManager *>(network))
{
    // The cast gives null for a null argument and for an object of another type; either way this
    // object owns the replacement.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
}

AuthCallbackServer *LoopbackAuthNetwork::makeCallbackServer(AuthCallbackServer::Settings settings,
                                                            AuthCallbackServer::Handler handler, QObject *parent)
{
    return new LoopbackCallbackServer(std::move(settings), std::move(handler), parent);
}

QCoro::Task<AuthTokenReply> LoopbackAuthNetwork::postForm(QUrl url, QByteArray body, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Redirects are not followed: the form goes to the given address and nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network->post(request, body);
    // Deletion is deferred because the coroutine can resume inside the reply's own finished
    // signal, where the sender must not be deleted directly.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });
    auto finished = qCoro(reply, &QNetworkReply::finished);
    co_await finished;

    AuthTokenReply answer;
    if (const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); status.isValid())
        answer.status = status.toInt();
    // HTTP errors count too: a 400 answer gives status 400 and failed true, and its body is still
    // read.
    answer.failed = reply->error() != QNetworkReply::NoError;
    answer.errorString = reply->errorString();
    answer.body = reply->readAll();
    co_return answer;
}

} // namespace quellix
