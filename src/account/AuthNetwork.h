#pragma once

#include "base/TimerSource.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

// The sign-in's network side: the loopback server that receives the browser's callback and the
// token request. Its code and the network libraries it needs are in the on-demand module
// (account/ondemand/), loaded when the first sign-in starts; the flow itself (AuthManager) sees
// only the plain types below.

// A request to the callback address.
struct AuthCallbackRequest {
    QByteArray query; // fully percent-encoded, without the "?"
    QByteArray body;
};

// The answer to it: a page (`contentType` and `body`), a redirect (`location`), or the bare
// status (no content type).
struct AuthCallbackAnswer {
    int status = 500;
    QByteArray contentType;
    QByteArray body;
    QByteArray location;
};

// What came back from the token request.
struct AuthTokenReply {
    std::optional<int> status; // none: no HTTP answer at all
    bool failed = false;       // the transfer reported an error (an HTTP error status included)
    QString errorString;
    QByteArray body;
};

// The loopback HTTP server of one sign-in. It listens on the IPv6 loopback address and, with the
// same port, on the IPv4 one (browsers resolve "localhost" to either; a host without IPv6
// loopback gets the IPv4 listener alone), and answers "/callback" (GET and POST) through the
// handler; any other path or method gets a plain 404. A request body over `maxBodyBytes` is
// refused with 413 before the handler sees it (the rest of the request is read away, so the
// client reads the answer, not a reset), a connection that sends nothing for `idleTimeout` is
// closed, and at most `maxConnections` are open at once: a browser needs one or two, and every
// open one holds a file descriptor of the app, which its tool runs need too. A connection whose
// request asked to be closed ("Connection: close", or HTTP/1.0 without "keep-alive") is closed
// once the answer is sent. Main thread only.
class AuthCallbackServer : public QObject {
public:
    using Handler = std::function<AuthCallbackAnswer(const AuthCallbackRequest &)>;

    struct Settings {
        std::shared_ptr<TimerSource> timers = TimerSource::system();
        std::chrono::milliseconds idleTimeout{15000};
        qint64 maxBodyBytes = 64 * 1024;
        qint64 maxHeadBytes = 16 * 1024;
        // Beyond it a new connection closes the oldest idle one (the oldest of all when none is
        // idle).
        int maxConnections = 8;
    };

    using QObject::QObject;

    // Starts listening on a port the system chooses; none when no loopback address could be
    // bound. Called once.
    virtual std::optional<quint16> listen() = 0;
    // The addresses listened on, as text ("::1", "127.0.0.1"); empty after stop().
    virtual QStringList listeningAddresses() const = 0;
    // Closes the listeners and ends every connection once what was already answered is sent.
    virtual void stop() = 0;
};

// Makes the callback servers and sends the token requests of the sign-ins of one AuthManager.
class AuthNetwork : public QObject {
public:
    using QObject::QObject;

    virtual AuthCallbackServer *makeCallbackServer(AuthCallbackServer::Settings settings,
                                                   AuthCallbackServer::Handler handler, QObject *parent) = 0;
    // POSTs the form `body` to `url`, redirects not followed; gives up after `timeout` without
    // progress.
    virtual QCoro::Task<AuthTokenReply> postForm(QUrl url, QByteArray body, std::chrono::milliseconds timeout) = 0;

    // The module's network side, owned by `parent`, loading the module if it is not yet; null
    // when it cannot be loaded (the log says why). `network`: a QNetworkAccessManager for the
    // token requests (none: one of its own).
    static AuthNetwork *load(QObject *network, QObject *parent);
};

} // namespace quellix
