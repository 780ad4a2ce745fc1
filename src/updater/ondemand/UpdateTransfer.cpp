/*
 * Downloads over HTTPS as a chain of single requests, each one a hop. The loop in get checks the
 * address, rewinds the sink and awaits runHop, then returns on a 200 or an error and goes round
 * again on a redirect. While a hop runs, take moves arriving bytes into the sink or the body and
 * records failures in a state shared with runHop, which turns them into one error at the end. Stop
 * reaches in from outside: it records an error and aborts the reply, and both coroutines look at
 * that error.
 */
#include "updater/ondemand/UpdateTransfer.h"

#include <QPointer>
#include <QSslConfiguration>
#include <qcoro/qcorosignal.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace quellix::UpdateTransfer {

namespace {

// Compared with the number of requests made: a redirect answered at hops = 4 gives 4 + 1 >= 5 and
// fails, so at most five requests go out and four redirects are followed.
constexpr int kMaxRedirects = 5;

UpdateError networkError(int code, const QString &description)
{
    return UpdateError(UpdateError::networkDomain(), code, description);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one hop received.
struct Hop {
    std::optional<UpdateError> error;
    int status = 0;
    // Filled only for a redirect, already resolved against the address that answered.
    QUrl location;
};

struct HopState {
    qint64 received = 0;
    bool overflow = false;
    bool writeFailed = false;
};

// Runs on each readyRead and once more after the end, for bytes that no signal announced. A
// failure flag is set before abort(), because abort() reports the end at once and runHop may
// resume inside that call and read the flags.
void take(QNetworkReply *reply, const Options &options, QByteArray *body, HopState *state)
{
    // A reply that was aborted (stopped from outside, refused here, or ended by Qt's time-out)
    // is closed: nothing is left to read, and reading it would only make Qt warn.
    if (!reply->isOpen())
        return;
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty() || state->overflow || state->writeFailed)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Counted before the status is looked at, so the bodies of redirects and error pages are
    // bounded too. With maxBytes at 1048576, exactly that many bytes pass and one more fails the
    // hop.
    state->received += chunk.size();
    if (state->received > options.maxBytes) {
        state->overflow = true;
        reply->abort();
        return;
    }
    if (status != 200)
        return; // the body of a redirect or an error page is not kept
    if (options.sink) {
        if (options.sink->write(chunk) != chunk.size()) {
            state->writeFailed = true;
            reply->abort();
        }
    } else {
        body->append(chunk);
    }
}

// Request and options are taken by value so that the coroutine keeps its own copies while
// suspended; `network`, `body` and the sink are plain pointers and must outlive the hop.
QCoro::Task<Hop> runHop(QNetworkAccessManager *network, QNetworkRequest request, Options options, QByteArray *body)
{
    QNetworkReply *reply = network->get(request);
    // Released with deleteLater because the coroutine can resume inside the reply's own finished
    // signal, where deleting the reply directly would pull it from under its caller.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });
    if (options.stop)
        options.stop->attach(reply);
    // Shared with the readyRead handler, which lives as long as the reply and so can outlast this
    // coroutine's frame.
    auto state = std::make_shared<HopState>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [reply, options, body, state] { take(reply, options, body, state.get()); });
    auto finished = qCoro(reply, &QNetworkReply::finished);
    co_await finished;
    take(reply, options, body, state.get());

    Hop hop;
    hop.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The order matters. A stop, an overflow and a failed write each abort the reply, which Qt
    // reports as OperationCanceledError, so they are tested before that error is read as a
    // time-out. An HTTP error such as 404 also sets a reply error; testing the status before the
    // last branch reports the server's answer instead. That last branch is a 200 whose body broke
    // off.
    if (options.stop && options.stop->error()) {
        hop.error = options.stop->error();
    } else if (state->overflow) {
        hop.error = networkError(NetworkErrorCode::badServerResponse,
                                 u"The answer is larger than %1 bytes"_s.arg(options.maxBytes));
    } else if (state->writeFailed) {
        hop.error = networkError(NetworkErrorCode::other,
                                 u"Could not store the download: "_s + options.sink->errorString());
    } else if (isRedirect(hop.status)) {
        hop.location = reply->url().resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location")), QUrl::StrictMode));
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Nothing else aborts a hop: Qt's transfer time-out ended it.
        hop.error = networkError(NetworkErrorCode::timedOut,
                                 u"Nothing arrived for %1 seconds"_s.arg(options.transferTimeout.count() / 1000.0));
    } else if (reply->error() != QNetworkReply::NoError && hop.status == 0) {
        hop.error = networkError(networkCode(reply->error()), reply->errorString());
    } else if (hop.status != 200) {
        hop.error = networkError(NetworkErrorCode::badServerResponse,
                                 u"The server answered %1 for %2"_s.arg(hop.status).arg(reply->url().toDisplayString()));
    } else if (reply->error() != QNetworkReply::NoError) {
        hop.error = networkError(networkCode(reply->error()), reply->errorString());
    }
    co_return hop;
}

} // namespace

// The first error wins; later calls change nothing. It is stored before the abort because the
// transfer may resume inside abort(). With no hop in flight, get finds it before starting the next
// one.
void Stop::stop(const UpdateError &error)
{
    if (m_error)
        return;
    m_error = error;
    // The transfer resumes from here (the reply reports its end at once) and sees the error.
    if (const QPointer<QNetworkReply> reply = m_reply)
        reply->abort();
}

// runHop handles OperationCanceledError itself, with its own text, before it would call this.
int networkCode(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return NetworkErrorCode::cannotFindHost;
    case QNetworkReply::ConnectionRefusedError:
        return NetworkErrorCode::cannotConnectToHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // how Qt reports its transfer time-out
        return NetworkErrorCode::timedOut;
    case QNetworkReply::RemoteHostClosedError:
        return NetworkErrorCode::networkConnectionLost;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return NetworkErrorCode::notConnectedToInternet;
    case QNetworkReply::SslHandshakeFailedError:
        return NetworkErrorCode::secureConnectionFailed;
    default:
        return NetworkErrorCode::other;
    }
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(443) == b.port(443);
}

QCoro::Task<Result> get(QNetworkAccessManager *network, QNetworkRequest request, Options options)
{
    Result result;
    const QUrl origin = request.url();
    bool carriesAuthorization = request.hasRawHeader("Authorization");
    // Qt must not follow redirects itself, or the address and credential checks below would be
    // skipped for them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(options.transferTimeout.count()));
    if (!options.extraCaCertificates.isEmpty()) {
        // Starts from the default configuration so that the extra authorities add to the usual
        // ones instead of replacing them.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(options.extraCaCertificates);
        request.setSslConfiguration(tls);
    }

    for (int hops = 0;; ++hops) {
        if (options.stop && options.stop->error()) {
            result.error = options.stop->error();
            co_return result;
        }
        // Checked on every round, so a redirect to plain HTTP is refused before anything is sent
        // to it.
        const QUrl url = request.url();
        if (!url.isValid() || url.scheme() != "https"_L1 || url.host().isEmpty()) {
            result.error = networkError(NetworkErrorCode::other, u"Refused a download that is not HTTPS: "_s + url.toDisplayString());
            co_return result;
        }
        // The sink has to be open and seekable. Seeking does not shorten it, so it should start
        // empty, or older bytes past the new end would remain.
        if (options.sink && !options.sink->seek(0)) {
            result.error = networkError(NetworkErrorCode::other, u"Could not store the download"_s);
            co_return result;
        }
        QCoro::Task<Hop> running = runHop(network, request, options, &result.body);
        const Hop hop = co_await running;
        if (hop.error) {
            result.error = hop.error;
            co_return result;
        }
        if (hop.status == 200)
            co_return result;
        // Only a redirect gets this far: runHop gives an error for any other status than 200.
        if (hops + 1 >= kMaxRedirects) {
            result.error = networkError(NetworkErrorCode::badServerResponse, u"Too many redirects"_s);
            co_return result;
        }
        // A hop that leaves the origin the credentials were meant for drops them for good.
        request.setUrl(hop.location);
        // Compared with the first address, not the previous hop. After host A redirects to B and B
        // back to A, the header stays off; the null value removes it.
        if (carriesAuthorization && !sameOrigin(hop.location, origin)) {
            request.setRawHeader("Authorization", QByteArray());
            carriesAuthorization = false;
        }
        result.body.clear();
    }
}

} // namespace quellix::UpdateTransfer
