#include "links/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

namespace quellix {

namespace {

const QString socketName = QStringLiteral("quellix-desktop.socket");
const QString lockName = QStringLiteral("quellix-desktop.lock");
constexpr char acknowledgement = '\x06';
constexpr char refusal = '\x15';
// The later launch's answer to the acknowledgement: it got it in time and has not given up.
constexpr char confirmation = '\x06';
// Connections the kernel queues for the running app before a later launch hears EAGAIN.
constexpr int pendingConnections = 50;

// Closes a descriptor when it goes out of scope.
class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd) : m_fd(fd) {}
    ~OwnedDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OwnedDescriptor(const OwnedDescriptor &) = delete;
    OwnedDescriptor &operator=(const OwnedDescriptor &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

bool socketAddress(const QByteArray &path, sockaddr_un &address)
{
    address = sockaddr_un{};
    if (qsizetype(path.size()) >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// True when the process at the other end of `fd` runs as this user.
bool peerIsThisUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return size == sizeof credentials && credentials.uid == ::getuid();
}

// How a blocking step of the later launch ended: `closed` is a connection the running app
// ended (or broke), `timedOut` one still open at the deadline.
enum class Step { done, timedOut, closed };

// Waits until `fd` is ready for `events` (or has an error to report); false at the deadline.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    while (true) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(std::min<qint64>(deadline.remainingTime(), INT_MAX)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// After a call on `fd` failed (errno): nothing when it is to be made again (interrupted, or
// not ready and now ready for `events`), else how the step ends.
std::optional<Step> afterFailure(int fd, short events, const QDeadlineTimer &deadline)
{
    if (errno == EINTR)
        return std::nullopt;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
        return Step::closed;
    if (!waitFor(fd, events, deadline))
        return Step::timedOut;
    return std::nullopt;
}

Step sendAll(int fd, const char *data, qsizetype size, const QDeadlineTimer &deadline)
{
    qsizetype sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL: a peer that has gone is an error here, never a SIGPIPE.
        const ssize_t n = ::send(fd, data + sent, size_t(size - sent), MSG_NOSIGNAL);
        if (n >= 0)
            sent += n;
        else if (const auto end = afterFailure(fd, POLLOUT, deadline))
            return *end;
    }
    return Step::done;
}

Step receiveByte(int fd, char &byte, const QDeadlineTimer &deadline)
{
    while (true) {
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        if (n == 1)
            return Step::done;
        if (n == 0)
            return Step::closed;
        if (const auto end = afterFailure(fd, POLLIN, deadline))
            return *end;
    }
}

// One byte to a connection the running app serves without ever waiting: false when it cannot
// go (the other end has gone).
bool sendByteNow(int fd, char byte)
{
    while (true) {
        if (::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
            return true;
        if (errno != EINTR)
            return false;
    }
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

// A later launch's connection, as the running app serves it: read until a whole message is in,
// then (acknowledged) until the confirmation byte. Never blocks: the event loop says when there
// is something to read.
struct SingleInstance::Connection {
    Connection(int descriptor, QObject *owner)
        : fd(descriptor), notifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, owner))
    {
    }
    ~Connection()
    {
        // Its signal may be running: the notifier goes once that has returned.
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(fd);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const int fd;
    QSocketNotifier *const notifier;
    QByteArray buffer;
    // Set once acknowledged: the connection then waits for the confirmation.
    std::optional<QStringList> arguments;
};

SingleInstance::SingleInstance(QString directory, QObject *parent)
    : QObject(parent), m_directory(std::move(directory)), m_lock(QDir(m_directory).filePath(lockName)),
      m_log(LoggerFactory::logger(QStringLiteral("app")))
{
    // Only a dead owner makes the lock stale, never its age: the app runs for weeks.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    m_connections.clear();
    if (m_listener >= 0) {
        // Still under the lock: no other process can have put a socket of its own here.
        ::unlink(QFile::encodeName(socketPath()).constData());
        ::close(m_listener);
    }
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
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    if (!socketAddress(path, address)) {
        m_log.error(QStringLiteral("Single instance: cannot listen: the socket path is too long"));
        m_lock.unlock();
        return false;
    }
    // Whatever socket is left here belonged to a process that no longer holds the lock.
    ::unlink(path.constData());
    OwnedDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const QString error = listener.get() < 0 ? systemError(errno) : listenOwnerOnly(listener.get(), path);
    if (!error.isEmpty()) {
        m_log.error(QStringLiteral("Single instance: cannot listen: ") + error);
        m_lock.unlock();
        return false;
    }
    m_listener = listener.release();
    m_listenerNotifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this, &SingleInstance::accept);
    return true;
}

// The socket is bound and made owner-only in a folder of its own that only this user can
// enter, and moved to `path` once it listens: at no moment can another user reach it, and a
// later launch never finds it there before it takes connections. Returns what failed, or
// nothing.
QString SingleInstance::listenOwnerOnly(int fd, const QByteArray &path)
{
    QByteArray folder = QFile::encodeName(m_directory) + "/quellix-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) // made 0700
        return systemError(errno);
    const QByteArray privatePath = folder + "/s";
    const auto failed = [&](int error) {
        ::unlink(privatePath.constData());
        ::rmdir(folder.constData());
        return systemError(error);
    };
    sockaddr_un address{};
    if (!socketAddress(privatePath, address))
        return failed(ENAMETOOLONG);
    struct stat bound{};
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(privatePath.constData(), S_IRUSR | S_IWUSR) != 0 || ::lstat(privatePath.constData(), &bound) != 0
        || ::listen(fd, pendingConnections) != 0 || ::rename(privatePath.constData(), path.constData()) != 0)
        return failed(errno);
    ::rmdir(folder.constData());
    // What is at the path now must be this socket, this user's and closed to everyone else.
    struct stat placed{};
    if (::lstat(path.constData(), &placed) != 0)
        return systemError(errno);
    if (!S_ISSOCK(placed.st_mode) || placed.st_ino != bound.st_ino || placed.st_dev != bound.st_dev
        || placed.st_uid != ::getuid() || (placed.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::unlink(path.constData());
        return QStringLiteral("the socket is not this user's alone");
    }
    return {};
}

SingleInstance::Delivery SingleInstance::forward(const QByteArray &message, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    sockaddr_un address{};
    if (!socketAddress(QFile::encodeName(socketPath()), address))
        return Delivery::notListening;
    const OwnedDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0)
        return Delivery::notListening;
    // Non-blocking: a connection refused because the running app's queue is full says so
    // (EAGAIN) at once, where a blocking one would wait for room.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return errno == EAGAIN ? Delivery::busy : Delivery::notListening;
    if (!peerIsThisUser(socket.get()))
        return Delivery::otherUser;
    // A connection that ends without the acknowledgement is a refusal; one that stays open
    // without it until the deadline is a running app that does not answer.
    const auto unanswered = [](Step step) { return step == Step::timedOut ? Delivery::noAnswer : Delivery::refused; };
    if (const Step sent = sendAll(socket.get(), message.constData(), message.size(), deadline); sent != Step::done)
        return unanswered(sent);
    char answer = 0;
    if (const Step read = receiveByte(socket.get(), answer, deadline); read != Step::done)
        return unanswered(read);
    if (answer != acknowledgement)
        return Delivery::refused;
    // Acknowledged in time: confirm, and the running app acts on the arguments. Without the
    // confirmation (this launch gave up first) it drops them.
    const QDeadlineTimer confirming(std::max<qint64>(deadline.remainingTime(), 1000));
    if (sendAll(socket.get(), &confirmation, 1, confirming) != Step::done)
        return Delivery::refused;
    return Delivery::delivered;
}

void SingleInstance::accept()
{
    while (true) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            // Out of descriptors or memory: the queued connection stays readable, so look again
            // in a while rather than at every turn of the event loop.
            m_log.error(QStringLiteral("Single instance: cannot take a connection: ") + systemError(error));
            m_listenerNotifier->setEnabled(false);
            QTimer::singleShot(std::chrono::seconds(1), this, [this] { m_listenerNotifier->setEnabled(true); });
            return;
        }
        if (!peerIsThisUser(fd)) {
            m_log.error(QStringLiteral("Single instance: refused a connection from another user"));
            ::close(fd);
            continue;
        }
        Connection *connection = m_connections.emplace_back(std::make_unique<Connection>(fd, this)).get();
        connect(connection->notifier, &QSocketNotifier::activated, this, [this, connection] { read(connection); });
        read(connection);
    }
}

// Reads what has arrived. At most one message and its confirmation are kept, so a peer that
// goes on sending holds this only until its message is whole.
void SingleInstance::read(Connection *connection)
{
    char chunk[4096];
    while (true) {
        const ssize_t n = ::recv(connection->fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            // The later launch has gone, or its connection broke.
            if (connection->arguments)
                m_log.info(QStringLiteral("Single instance: dropped a hand-off its sender gave up on"));
            return close(connection);
        }
        connection->buffer.append(chunk, n);
        if (!connection->arguments) {
            if (connection->buffer.size() < 4)
                continue;
            const quint32 length = qFromBigEndian<quint32>(connection->buffer.constData());
            if (length > maxMessageBytes)
                return refuse(connection, QStringLiteral("an oversized message"));
            if (connection->buffer.size() < 4 + qsizetype(length))
                continue;
            connection->arguments = decode(connection->buffer.mid(4, length));
            if (!connection->arguments)
                return refuse(connection, QStringLiteral("a malformed message"));
            connection->buffer.remove(0, 4 + qsizetype(length));
            if (!sendByteNow(connection->fd, acknowledgement)) {
                m_log.info(QStringLiteral("Single instance: dropped a hand-off its sender gave up on"));
                return close(connection);
            }
        }
        if (!connection->buffer.isEmpty())
            return received(connection);
    }
}

// The arguments count once the later launch confirms that it had the acknowledgement in time;
// a connection that ends without the confirmation (the launch gave up: this app answered too
// late, having been stopped or busy) withdraws them.
void SingleInstance::received(Connection *connection)
{
    const bool confirmed = connection->buffer.front() == confirmation;
    const QStringList arguments = *connection->arguments;
    close(connection);
    if (confirmed)
        emit argumentsReceived(arguments);
    else
        m_log.info(QStringLiteral("Single instance: dropped a hand-off that was not confirmed"));
}

// Says no and ends the connection; nothing more is read from it, so one connection makes one
// log line however much it goes on sending.
void SingleInstance::refuse(Connection *connection, const QString &what)
{
    m_log.error(QStringLiteral("Single instance: refused ") + what);
    sendByteNow(connection->fd, refusal);
    close(connection);
}

void SingleInstance::close(Connection *connection)
{
    std::erase_if(m_connections, [connection](const auto &held) { return held.get() == connection; });
}

} // namespace quellix
