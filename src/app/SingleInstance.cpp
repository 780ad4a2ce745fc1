/*
 * Decides at start-up whether this process becomes the app or hands its arguments to the one
 * already running. The lock file settles who is primary, and the local socket beside it only
 * carries messages: a four-byte length, a JSON array of strings, then a one-byte answer. start()
 * tries the lock and either listens or forwards, looping while the holder is not yet reachable. On
 * the primary's side accept() checks the peer's user, read() collects one message per connection,
 * and argumentsReceived passes it on. The lock stays held for as long as the object lives, so the
 * object must outlast the app's run.
 */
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
constexpr char refusal = '\x15';

// True when the process at the other end of `socket` runs as this user.
bool peerIsThisUser(const QLocalSocket &socket)
{
    // The kernel fills in the credentials of the connected peer, so the answer does not depend on
    // anything the peer sends. A failed or short reply counts as another user.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return size == sizeof credentials && credentials.uid == ::getuid();
}

// The length goes first in big-endian order and counts the body only. For the single argument "a"
// the body is ["a"], 5 bytes, so the message is 00 00 00 05 and then the body, 9 bytes in all.
QByteArray encode(const QStringList &arguments)
{
    const QByteArray body = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray message(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

// All or nothing: one element that is not a string rejects the whole message. An empty array is
// valid and gives an empty list, which is why failure is a separate nullopt.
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
    // The server closes while m_lock is still held, since members are destroyed after this body.
    // In the other order a new primary could already be listening, and its socket file would be
    // the one removed.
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

// Returns primary, forwarded or failed; after failed, m_failureReason says why. One deadline
// covers all the rounds of the loop, so retries do not extend the timeout.
SingleInstance::Role SingleInstance::start(const QStringList &arguments, std::chrono::milliseconds timeout)
{
    m_failureReason.clear();
    if (m_directory.isEmpty() || !QFileInfo(m_directory).isDir()) {
        m_log.error(QStringLiteral("Single instance: no runtime folder"));
        return fail(QStringLiteral("there is no private runtime folder (XDG_RUNTIME_DIR) in which to find the running app"));
    }
    const QByteArray message = encode(arguments);
    const QDeadlineTimer deadline(timeout);
    while (true) {
        // Taken only when no living process holds the lock: the one way to become the app.
        if (m_lock.tryLock(0)) {
            if (listen())
                return Role::primary;
            return fail(QStringLiteral("cannot listen on ") + socketPath());
        }
        // LockFailedError means that another process holds the lock, the normal case for a second
        // start. Other errors, such as a folder that cannot be written, will not pass by waiting,
        // so they end the loop at once.
        if (m_lock.error() != QLockFile::LockFailedError) {
            m_log.error(QStringLiteral("Single instance: cannot create the lock file in ") + m_directory);
            return fail(QStringLiteral("cannot create the lock file in ") + m_directory);
        }
        // The limit is the one read() applies, and it too leaves out the four header bytes.
        // Checking here gives the user the actual sizes instead of a bare refusal, and a process
        // that became primary never gets this far.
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
            // Whole seconds are shown as seconds: 5000 gives "5 s", while 1500 stays "1500 ms".
            return fail(runningApp() + QStringLiteral(" did not answer within ")
                        + (timeout.count() % 1000 == 0 ? QString::number(timeout.count() / 1000) + QStringLiteral(" s")
                                                       : QString::number(timeout.count()) + QStringLiteral(" ms")));
        case Delivery::notListening:
            // Still on its way to listening, or it has just died: look at the lock again.
            break;
        }
        if (deadline.hasExpired())
            return fail(runningApp() + QStringLiteral(" holds the lock but does not listen on ") + socketPath());
        // A short pause keeps the wait for a starting or dying lock holder from spinning.
        QThread::msleep(20);
    }
}

SingleInstance::Role SingleInstance::fail(const QString &reason)
{
    m_failureReason = reason;
    return Role::failed;
}

// The process number comes from the lock file, which may vanish or be unreadable by now; the text
// then does without it.
QString SingleInstance::runningApp() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock.getLockInfo(&pid, &host, &application) && pid > 0)
        return QStringLiteral("the running app (process ") + QString::number(pid) + QStringLiteral(")");
    return QStringLiteral("the running app");
}

// Call only with m_lock held. On failure the lock is given back, so this process does not block
// others from becoming the app.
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
    // Connections are taken up from the event loop, so a caller may connect to argumentsReceived
    // after start() returns, as long as it does so before running the loop. Until then a second
    // process simply waits for its answer.
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

// Runs without an event loop, by blocking waits that share one deadline. Only notListening makes
// start() try again; the other results are final.
SingleInstance::Delivery SingleInstance::forward(const QByteArray &message, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return socket.error() == QLocalSocket::SocketTimeoutError ? Delivery::noAnswer : Delivery::notListening;
    // Checked before anything is written, so the arguments never reach a process of another user.
    if (!peerIsThisUser(socket))
        return Delivery::otherUser;
    // A connection that ends without the acknowledgement is a refusal; one that stays open
    // without it until the deadline is a running app that does not answer.
    const auto unanswered = [&socket] {
        return socket.state() == QLocalSocket::ConnectedState ? Delivery::noAnswer : Delivery::refused;
    };
    socket.write(message);
    // One wait may cover only part of a long message, so this repeats until the socket's buffer is
    // empty.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return unanswered();
    }
    // The answer may have arrived during the writes. Waiting for new data would then run to the
    // deadline although the byte is already there.
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
        return unanswered();
    return socket.read(1) == QByteArray(1, acknowledgement) ? Delivery::delivered : Delivery::refused;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The socket frees itself once the connection ends, whichever side ends it.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            m_log.error(QStringLiteral("Single instance: refused a connection from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // Data that came in before readyRead was connected gives no further signal, so it is
        // looked for once by hand.
        read(socket);
    }
}

// May run several times for one message. The header is only peeked at, so an incomplete message
// stays in the buffer and is measured afresh when more arrives.
void SingleInstance::read(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < 4)
        return;
    const QByteArray header = socket->peek(4);
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    // Judged from the header alone, before any of the body is awaited.
    if (length > maxMessageBytes)
        return refuse(socket, QStringLiteral("an oversized message"));
    // The sum is made in 64 bits so that it cannot wrap. A length of 5 needs 9 bytes available.
    if (socket->bytesAvailable() < 4 + qint64(length))
        return;
    socket->skip(4);
    const auto arguments = decode(socket->read(length));
    if (!arguments)
        return refuse(socket, QStringLiteral("a malformed message"));
    // The answer goes out before the signal, so the other process can exit without waiting for the
    // handlers. It means that the arguments were received and understood, not that they were acted
    // on.
    socket->write(QByteArray(1, acknowledgement));
    socket->flush();
    socket->disconnectFromServer();
    emit argumentsReceived(*arguments);
}

// Says no and ends the connection; nothing more is read from it, so one connection makes one
// log line however much it goes on sending.
void SingleInstance::refuse(QLocalSocket *socket, const QString &what)
{
    m_log.error(QStringLiteral("Single instance: refused ") + what);
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    // The explicit byte lets forward() return at once, since a first byte other than the
    // acknowledgement counts as a refusal.
    socket->write(QByteArray(1, refusal));
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace quellix
