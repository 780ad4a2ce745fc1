#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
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
#include <unistd.h>

namespace quellix {

namespace {

const QString socketName = QStringLiteral("quellix-desktop.socket");
const QString lockName = QStringLiteral("quellix-desktop.lock");
constexpr char acknowledgement = '\x06';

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
    if (m_directory.isEmpty() || !QFileInfo(m_directory).isDir()) {
        m_log.error(QStringLiteral("Single instance: no runtime folder"));
        return Role::failed;
    }
    const QDeadlineTimer deadline(timeout);
    while (true) {
        if (m_lock.tryLock(0))
            return listen() ? Role::primary : Role::failed;
        if (m_lock.error() != QLockFile::LockFailedError) {
            m_log.error(QStringLiteral("Single instance: cannot create the lock file in ") + m_directory);
            return Role::failed;
        }
        // Another launch holds the lock; it may still be on its way to listening.
        const Role role = forward(arguments, std::chrono::milliseconds(deadline.remainingTime()));
        if (role == Role::forwarded || deadline.hasExpired())
            return role;
        QThread::msleep(20);
    }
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

SingleInstance::Role SingleInstance::forward(const QStringList &arguments, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return Role::failed;
    if (!peerIsThisUser(socket)) {
        m_log.error(QStringLiteral("Single instance: the socket belongs to another user"));
        return Role::failed;
    }
    socket.write(encode(arguments));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return Role::failed;
    }
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
        return Role::failed;
    return socket.read(1) == QByteArray(1, acknowledgement) ? Role::forwarded : Role::failed;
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
    if (length > maxMessageBytes) {
        m_log.error(QStringLiteral("Single instance: refused an oversized message"));
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 4 + qint64(length))
        return;
    socket->skip(4);
    const auto arguments = decode(socket->read(length));
    if (!arguments) {
        m_log.error(QStringLiteral("Single instance: refused a malformed message"));
        socket->abort();
        return;
    }
    socket->write(QByteArray(1, acknowledgement));
    socket->flush();
    socket->disconnectFromServer();
    emit argumentsReceived(*arguments);
}

} // namespace quellix
