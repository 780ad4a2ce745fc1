#pragma once

#include "base/TimerSource.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QHttpServer;
class QTcpServer;

namespace quellix {

// The loopback HTTP server that receives the browser's sign-in callback. It listens on the
// IPv6 loopback address and, with the same port, on the IPv4 one (browsers resolve
// "localhost" to either; a host without IPv6 loopback gets the IPv4 listener alone), and
// answers "/callback" (GET and POST) through the handler; any other path or method gets a
// plain 404. A request body over `maxBodyBytes` is refused with 413 before the handler sees
// it (the rest of the request is read away, so the client reads the answer, not a reset), a
// connection that sends nothing for `idleTimeout` is closed, and at most `maxConnections` are
// open at once: a browser needs one or two, and every open one holds a file descriptor of the
// app, which its tool runs need too. A connection whose request asked to be closed
// ("Connection: close", or HTTP/1.0 without "keep-alive") is closed once the answer is sent.
// Main thread only.
class AuthCallbackServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QHttpServerResponse(const QHttpServerRequest &)>;

    struct Settings {
        std::shared_ptr<TimerSource> timers = TimerSource::system();
        std::chrono::milliseconds idleTimeout{15000};
        qint64 maxBodyBytes = 64 * 1024;
        qint64 maxHeadBytes = 16 * 1024;
        // Beyond it a new connection closes the oldest idle one (the oldest of all when none is
        // idle).
        int maxConnections = 8;
    };

    AuthCallbackServer(Settings settings, Handler handler, QObject *parent = nullptr);
    ~AuthCallbackServer() override;

    // Starts listening on a port the system chooses; none when no loopback address could be
    // bound. Called once.
    std::optional<quint16> listen();
    // The addresses listened on (empty after stop()).
    QList<QHostAddress> listeningAddresses() const;
    // Closes the listeners and ends every connection once what was already answered is sent.
    void stop();

    // Connections open now (for tests).
    int openConnections() const;

private:
    class Listener;
    class Connections;
    bool listenOn(const QHostAddress &address, quint16 port);

    Settings m_settings;
    QHttpServer *m_http = nullptr;
    std::unique_ptr<Connections> m_connections;
    QList<QPointer<Listener>> m_listeners;
};

} // namespace quellix
