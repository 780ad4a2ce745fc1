#include "account/ondemand/LoopbackCallbackServer.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace quellix {

namespace {

constexpr int kPortAttempts = 8;

QHttpServerResponse toResponse(const AuthCallbackAnswer &answer)
{
    const auto status = QHttpServerResponse::StatusCode(answer.status);
    QHttpServerResponse response = answer.contentType.isEmpty() ? QHttpServerResponse(status)
                                                                : QHttpServerResponse(answer.contentType, answer.body, status);
    if (!answer.location.isEmpty())
        response.setHeader(QByteArrayLiteral("Location"), answer.location);
    return response;
}

// Guards one connection before the HTTP server reads it: counts what arrives, refuses a
// request whose head or body is too large, and closes the connection when it stays silent.
// Its slot is connected before the server's, so it sees every chunk first (the server then
// reads the whole chunk).
class ConnectionGuard : public QObject {
public:
    ConnectionGuard(QTcpSocket *socket, const AuthCallbackServer::Settings &settings)
        : QObject(socket)
        , m_socket(socket)
        , m_settings(settings)
    {
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
        connect(socket, &QTcpSocket::bytesWritten, this, &ConnectionGuard::closeIfAnswered);
        armIdleTimer();
    }
    ~ConnectionGuard() override
    {
        if (m_idle)
            m_idle->cancel();
    }

    // No request in progress and nothing left to send: a browser's spare connection, or one
    // that never said anything.
    bool isIdle() const { return !m_refused && !m_closing && m_pending.isEmpty() && m_socket->bytesToWrite() == 0; }

private:
    void armIdleTimer()
    {
        if (m_idle)
            m_idle->cancel();
        QPointer<QTcpSocket> socket = m_socket;
        m_idle = m_settings.timers->singleShot(m_settings.idleTimeout, [socket] {
            if (socket)
                socket->abort();
        });
    }

    void onReadyRead()
    {
        if (m_refused) {
            drain();
            return;
        }
        if (m_closing)
            return;   // the connection closes once the answer is out
        armIdleTimer();
        m_pending.append(m_socket->peek(m_socket->bytesAvailable()));
        for (;;) {
            if (m_bodyStart < 0) {
                const qsizetype end = m_pending.indexOf("\r\n\r\n");
                if (end < 0) {
                    if (m_pending.size() > m_settings.maxHeadBytes)
                        refuse("431 Request Header Fields Too Large");
                    return;
                }
                if (end > m_settings.maxHeadBytes)
                    return refuse("431 Request Header Fields Too Large");
                m_bodyStart = end + 4;
                readHead(m_pending.left(end));
                if (m_contentLength > m_settings.maxBodyBytes)
                    return refuse("413 Payload Too Large");
            }
            const qint64 body = m_pending.size() - m_bodyStart;
            if (m_chunked || body > m_settings.maxBodyBytes) {
                if (body > m_settings.maxBodyBytes)
                    refuse("413 Payload Too Large");
                return;
            }
            if (body < m_contentLength)
                return;
            // One whole request; what follows belongs to the next one on this connection.
            if (m_closeAfter) {
                // The server answers this request (it reads the socket after this slot); the
                // connection closes as soon as that answer is sent.
                m_closing = true;
                m_pending.clear();
                return;
            }
            m_pending.remove(0, m_bodyStart + m_contentLength);
            m_bodyStart = -1;
            m_contentLength = 0;
            if (m_pending.isEmpty())
                return;
        }
    }

    void readHead(const QByteArray &head)
    {
        m_contentLength = 0;
        m_chunked = false;
        // HTTP/1.0 closes after each answer unless asked to keep the connection; 1.1 keeps it
        // unless asked to close.
        const QByteArray requestLine = head.left(head.indexOf('\n')).trimmed();
        const bool http10 = requestLine.endsWith("HTTP/1.0");
        bool close = false;
        bool keepAlive = false;
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                m_contentLength = ok && length >= 0 ? length : m_settings.maxBodyBytes + 1;
            } else if (name == "transfer-encoding") {
                m_chunked = true;
            } else if (name == "connection") {
                for (const QByteArray &option : value.toLower().split(',')) {
                    close = close || option.trimmed() == "close";
                    keepAlive = keepAlive || option.trimmed() == "keep-alive";
                }
            }
        }
        m_closeAfter = close || (http10 && !keepAlive);
    }

    void closeIfAnswered()
    {
        if (m_closing && m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->disconnectFromHost();
    }

    // Answers at once and reads the rest of the request away (the HTTP server never sees it), so
    // that a client still sending reads the answer instead of a reset: with a declared length
    // the connection closes once that much has arrived; without one (a head too large, a
    // chunked body) the sending side is shut once the answer is out and the connection closes
    // when the client closes it. The idle timer, no longer rearmed, bounds either wait.
    void refuse(const char *status)
    {
        m_refused = true;
        m_lengthKnown = m_bodyStart >= 0 && !m_chunked;
        m_drainLeft = m_lengthKnown ? m_contentLength + m_bodyStart - m_pending.size() + m_socket->bytesAvailable() : 0;
        m_socket->write("HTTP/1.1 " + QByteArray(status) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        if (!m_lengthKnown) {
            connect(m_socket, &QTcpSocket::bytesWritten, this, &ConnectionGuard::shutDownSending);
            m_socket->flush();
            shutDownSending();
        }
        drain();
    }

    void shutDownSending()
    {
        if (m_sendingShut || m_socket->bytesToWrite() > 0 || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_sendingShut = true;
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    }

    void drain()
    {
        m_drainLeft -= m_socket->readAll().size();
        if (m_lengthKnown && m_drainLeft <= 0)
            m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    AuthCallbackServer::Settings m_settings;
    std::shared_ptr<TimerHandle> m_idle;
    QByteArray m_pending;
    qint64 m_bodyStart = -1;
    qint64 m_contentLength = 0;
    bool m_chunked = false;
    bool m_refused = false;
    bool m_lengthKnown = false;
    bool m_sendingShut = false;
    bool m_closeAfter = false;   // the request being read asked to close the connection
    bool m_closing = false;      // that request is whole: close once its answer is sent
    qint64 m_drainLeft = 0;
};

} // namespace

// Every connection of both listeners, oldest first: the bound on how many are open at once.
class LoopbackCallbackServer::Connections {
public:
    explicit Connections(int limit) : m_limit(std::max(1, limit)) {}

    void admit(QTcpSocket *socket, ConnectionGuard *guard)
    {
        prune();
        while (m_open.size() >= m_limit) {
            qsizetype victim = 0;
            for (qsizetype i = 0; i < m_open.size(); ++i) {
                if (m_open[i].guard && m_open[i].guard->isIdle()) {
                    victim = i;
                    break;
                }
            }
            const QPointer<QTcpSocket> old = m_open.takeAt(victim).socket;
            if (old)
                old->abort();
        }
        m_open.append({socket, guard});
    }

    int count()
    {
        prune();
        return int(m_open.size());
    }

    // Each socket outlives its listener until what was already answered is sent.
    void closeAll()
    {
        for (const Open &open : std::as_const(m_open)) {
            QTcpSocket *socket = open.socket;
            if (!socket)
                continue;
            socket->setParent(nullptr);
            if (socket->state() == QAbstractSocket::UnconnectedState) {
                socket->deleteLater();
                continue;
            }
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
        }
        m_open.clear();
    }

private:
    struct Open {
        QPointer<QTcpSocket> socket;
        QPointer<ConnectionGuard> guard;
    };

    void prune()
    {
        m_open.removeIf([](const Open &open) {
            return !open.socket || open.socket->state() == QAbstractSocket::UnconnectedState;
        });
    }

    int m_limit;
    QList<Open> m_open;
};

class LoopbackCallbackServer::Listener : public QTcpServer {
public:
    Listener(const Settings &settings, Connections &connections, QObject *parent)
        : QTcpServer(parent)
        , m_settings(settings)
        , m_connections(connections)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        m_connections.admit(socket, new ConnectionGuard(socket, m_settings));
        addPendingConnection(socket);
    }

private:
    Settings m_settings;
    Connections &m_connections;
};

LoopbackCallbackServer::LoopbackCallbackServer(Settings settings, Handler handler, QObject *parent)
    : AuthCallbackServer(parent)
    , m_settings(std::move(settings))
    , m_http(new QHttpServer(this))
    , m_connections(std::make_unique<Connections>(m_settings.maxConnections))
{
    m_http->route(u"/callback"_s, QHttpServerRequest::Method::Get | QHttpServerRequest::Method::Post,
                  [handler = std::move(handler)](const QHttpServerRequest &request) {
                      return toResponse(handler({request.url().query(QUrl::FullyEncoded).toLatin1(), request.body()}));
                  });
}

LoopbackCallbackServer::~LoopbackCallbackServer()
{
    stop();
}

bool LoopbackCallbackServer::listenOn(const QHostAddress &address, quint16 port)
{
    auto *listener = new Listener(m_settings, *m_connections, m_http);
    if (!listener->listen(address, port)) {
        delete listener;
        return false;
    }
    m_http->bind(listener);
    m_listeners.append(listener);
    return true;
}

std::optional<quint16> LoopbackCallbackServer::listen()
{
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        if (!listenOn(QHostAddress::LocalHostIPv6, 0))
            break; // no IPv6 loopback on this host
        const quint16 port = m_listeners.last()->serverPort();
        if (listenOn(QHostAddress::LocalHost, port))
            return port;
        // The IPv4 side of this port is taken: try another port for both.
        stop();
    }
    if (m_listeners.isEmpty() && listenOn(QHostAddress::LocalHost, 0))
        return m_listeners.last()->serverPort();
    return std::nullopt;
}

QStringList LoopbackCallbackServer::listeningAddresses() const
{
    QStringList addresses;
    for (const QPointer<Listener> &listener : m_listeners) {
        if (listener && listener->isListening())
            addresses.append(listener->serverAddress().toString());
    }
    return addresses;
}

void LoopbackCallbackServer::stop()
{
    for (const QPointer<Listener> &listener : std::as_const(m_listeners)) {
        if (listener)
            listener->close();
    }
    m_listeners.clear();
    m_connections->closeAll();
}

int LoopbackCallbackServer::openConnections() const
{
    return m_connections->count();
}

} // namespace quellix
