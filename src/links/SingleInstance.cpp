#include "links/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quellix {

namespace {

const QString socketName = QStringLiteral("quellix-desktop.socket");
const QString lockName = QStringLiteral("quellix-desktop.lock");
constexpr char acknowledgement = '\x06';
constexpr char refusal = '\x15';
// The later launch's answer to the acknowledgement: it got it in time and has not given up.
constexpr char confirmation = '\x06';

// True when the process at the other end of `socket` runs as this user.
bool peerIsThisUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return size == sizeof credentials && credentials.uid == ::getuid();
}

QByteArray encode(const QStringList &arguments)
{
    const QByteArray body = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray message(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

std::optional<QStringList> decode(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        arguments.append(value.toString());
    }
    return arguments;
}

} // namespace

SingleInstance::SingleInstance(QString directory, QObject *parent)
    : QObject(parent), m_directory(std::move(directory)), m_lock(QDir(m_directory).filePath(lockName)),
      m_log(LoggerFactory::logger(QStringLiteral("app")))
{
    // Only a dead owner makes the lock stale, never its age: the app runs for weeks.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

QString SingleInstance::defaultDirectory()
{
    // Qt checks that the folder belongs to this user and is not open to others.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::socketPath() const
{
    return QDir(m_directory).filePath(socketName);
}

SingleInstance::Role SingleInstance::start(const QStringList &arguments, std::chrono::milliseconds timeout)
{
    m_failureReason.clear();
    if (m_directory.isEmpty() || !QFileInfo(m_directory).isDir()) {
        m_log.error(QStringLiteral("Single instance: no runtime folder"));
        return fail(QStringLiteral("there is no private runtime folder (XDG_RUNTIME_DIR) in which to find the running app"));
    }
    const QByteArray message = encode(arguments);
    const QDeadlineTimer deadline(timeout);
    const QString timeoutText = timeout.count() % 1000 == 0 ? QString::number(timeout.count() / 1000) + QStringLiteral(" s")
                                                             : QString::number(timeout.count()) + QStringLiteral(" ms");
    bool busy = false;
    while (true) {
        // Taken only when no living process holds the lock: the one way to become the app.
        if (m_lock.tryLock(0)) {
            if (listen())
                return Role::primary;
            return fail(QStringLiteral("cannot listen on ") + socketPath());
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            m_log.error(QStringLiteral("Single instance: cannot create the lock file in ") + m_directory);
            return fail(QStringLiteral("cannot create the lock file in ") + m_directory);
        }
        if (message.size() - 4 > maxMessageBytes) {
            return fail(QStringLiteral("the arguments are too long to hand to ") + runningApp() + QStringLiteral(" (")
                        + QString::number(message.size() - 4) + QStringLiteral(" bytes, at most ")
                        + QString::number(maxMessageBytes) + QStringLiteral(")"));
        }
        switch (forward(message, std::chrono::milliseconds(deadline.remainingTime()))) {
        case Delivery::delivered:
            return Role::forwarded;
        case Delivery::refused:
            return fail(runningApp() + QStringLiteral(" refused the arguments"));
        case Delivery::otherUser:
            m_log.error(QStringLiteral("Single instance: the socket belongs to another user"));
            return fail(socketPath() + QStringLiteral(" belongs to another user"));
        case Delivery::noAnswer:
            return fail(runningApp() + QStringLiteral(" did not answer within ")
                        + timeoutText);
        case Delivery::busy:
            // Listening, but its queue of connections is full (a flood of links): wait for room.
            busy = true;
            break;
        case Delivery::notListening:
            // Still on its way to listening, or it has just died: look at the lock again.
            busy = false;
            break;
        }
        if (deadline.hasExpired()) {
            if (busy)
                return fail(runningApp() + QStringLiteral(" is busy: it took no more hand-offs within ")
                            + timeoutText);
            return fail(runningApp() + QStringLiteral(" holds the lock but does not listen on ") + socketPath());
        }
        QThread::msleep(20);
    }
}

SingleInstance::Role SingleInstance::fail(const QString &reason)
{
    m_failureReason = reason;
    return Role::failed;
}

QString SingleInstance::runningApp() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock.getLockInfo(&pid, &host, &application) && pid > 0)
        return QStringLiteral("the running app (process ") + QString::number(pid) + QStringLiteral(")");
    return QStringLiteral("the running app");
}

bool SingleInstance::listen()
{
    // Whatever socket is left here belonged to a process that no longer holds the lock.
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        m_log.error(QStringLiteral("Single instance: cannot listen: ") + m_server->errorString());
        m_server.reset();
        m_lock.unlock();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

SingleInstance::Delivery SingleInstance::forward(const QByteArray &message, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // Connected by hand: a connection refused because the running app's queue is full says so
    // only here (EAGAIN), where a local socket would report it as no server at all.
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    if (qsizetype(path.size()) >= qsizetype(sizeof address.sun_path))
        return Delivery::notListening;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Delivery::notListening;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EAGAIN ? Delivery::busy : Delivery::notListening;
    }
    QLocalSocket socket;
    if (!socket.setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        return Delivery::notListening;
    }
    if (!peerIsThisUser(socket))
        return Delivery::otherUser;
    // A connection that ends without the acknowledgement is a refusal; one that stays open
    // without it until the deadline is a running app that does not answer.
    const auto unanswered = [&socket] {
        return socket.state() == QLocalSocket::ConnectedState ? Delivery::noAnswer : Delivery::refused;
    };
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return unanswered();
    }
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
        return unanswered();
    if (socket.read(1) != QByteArray(1, acknowledgement))
        return Delivery::refused;
    // Acknowledged in time: confirm, and the running app acts on the arguments. Without the
    // confirmation (this launch gave up first) it drops them.
    socket.write(QByteArray(1, confirmation));
    if (!socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1000))) && socket.bytesToWrite() > 0)
        return Delivery::refused;
    return Delivery::delivered;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            m_log.error(QStringLiteral("Single instance: refused a connection from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < 4)
        return;
    const QByteArray header = socket->peek(4);
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    if (length > maxMessageBytes)
        return refuse(socket, QStringLiteral("an oversized message"));
    if (socket->bytesAvailable() < 4 + qint64(length))
        return;
    socket->skip(4);
    const auto arguments = decode(socket->read(length));
    if (!arguments)
        return refuse(socket, QStringLiteral("a malformed message"));
    socket->write(QByteArray(1, acknowledgement));
    socket->flush();
    awaitConfirmation(socket, *arguments);
}

// The arguments count once the later launch confirms that it had the acknowledgement in time;
// a connection that ends without the confirmation (the launch gave up: this app answered too
// late, having been stopped or busy) withdraws them.
void SingleInstance::awaitConfirmation(QLocalSocket *socket, const QStringList &arguments)
{
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const auto confirmed = [this, socket, arguments] {
        if (socket->bytesAvailable() < 1)
            return false;
        disconnect(socket, nullptr, this, nullptr);
        const bool yes = socket->read(1) == QByteArray(1, confirmation);
        socket->disconnectFromServer();
        if (yes)
            emit argumentsReceived(arguments);
        else
            m_log.info(QStringLiteral("Single instance: dropped a hand-off that was not confirmed"));
        return true;
    };
    if (confirmed())
        return;
    connect(socket, &QLocalSocket::readyRead, this, confirmed);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, confirmed] {
        if (!confirmed()) {
            disconnect(socket, nullptr, this, nullptr);
            m_log.info(QStringLiteral("Single instance: dropped a hand-off its sender gave up on"));
        }
    });
}

// Says no and ends the connection; nothing more is read from it, so one connection makes one
// log line however much it goes on sending.
void SingleInstance::refuse(QLocalSocket *socket, const QString &what)
{
    m_log.error(QStringLiteral("Single instance: refused ") + what);
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(QByteArray(1, refusal));
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace quellix
