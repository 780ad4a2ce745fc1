#include "links/SingleInstance.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

using namespace quellix;
using Role = SingleInstance::Role;

namespace {

// Spins the event loop until `done` holds or 30 s pass (a sanitised build on a busy machine
// starts a helper slowly).
bool spinUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

QByteArray lengthPrefixed(quint32 length, const QByteArray &body)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes + body;
}

// A connection to the running app made with plain system calls, in this thread: a peer that
// may break the hand-off anywhere. Every wait keeps the event loop (and so the app) running.
class RawPeer {
public:
    explicit RawPeer(const QString &socketPath)
    {
        const QByteArray path = QFile::encodeName(socketPath);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            close();
    }
    ~RawPeer() { close(); }
    RawPeer(const RawPeer &) = delete;
    RawPeer &operator=(const RawPeer &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Sends all of `bytes`; false once the app has ended the connection.
    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        bool broken = false;
        spinUntil([&] {
            while (sent < bytes.size()) {
                const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
                if (n < 0) {
                    broken = errno != EAGAIN && errno != EINTR;
                    return broken;
                }
                sent += n;
            }
            return true;
        });
        return !broken && sent == bytes.size();
    }
    // Reads until `count` bytes have come or the app ends the connection.
    QByteArray receive(qsizetype count)
    {
        spinUntil([&] {
            fill();
            return m_received.size() >= count || m_ended;
        });
        return std::exchange(m_received, {});
    }
    // Everything until the app ends the connection; false if it is still open after 30 s.
    bool awaitEnd()
    {
        return spinUntil([&] {
            fill();
            return m_ended;
        });
    }
    QByteArray received() const { return m_received; }

private:
    void fill()
    {
        char chunk[4096];
        while (!m_ended) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n > 0)
                m_received.append(chunk, n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                m_ended = true;
            else
                return;
        }
    }

    int m_fd = -1;
    QByteArray m_received;
    bool m_ended = false;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    // Starts the helper as another app process in the test's folder.
    void startHelper(QProcess &process, const QStringList &arguments)
    {
        process.start(QStringLiteral(QUELLIX_SINGLE_INSTANCE_HELPER), QStringList{folder.path()} + arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    // Lets the helper run to its end while this process keeps serving.
    void finish(QProcess &process)
    {
        ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }));
    }
    void receivedBy(SingleInstance &instance)
    {
        QObject::connect(&instance, &SingleInstance::argumentsReceived, &instance,
                         [this](const QStringList &arguments) { received.append(arguments); });
    }

    QTemporaryDir folder;
    QList<QStringList> received;
};

TEST_F(SingleInstanceTest, SecondLaunchHandsItsArgumentsToTheRunningApp)
{
    SingleInstance running(folder.path());
    receivedBy(running);
    ASSERT_EQ(running.start({}), Role::primary);

    const QStringList forwarded{"quellix://show?inc=I-1", "--flag", "tab\there ünïcode"};
    QProcess second;
    startHelper(second, QStringList{"launch"} + forwarded);
    finish(second);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput().trimmed(), "forwarded");
    EXPECT_EQ(received, (QList<QStringList>{forwarded}));

    // The socket and the lock belong to the running app for as long as it runs.
    QProcess third;
    startHelper(third, {"launch"});
    finish(third);
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(received, (QList<QStringList>{forwarded, {}}));
}

TEST_F(SingleInstanceTest, LaunchWhileAnotherProcessRunsDoesNotTakeOver)
{
    QProcess first;
    startHelper(first, {"serve"});
    ASSERT_TRUE(first.waitForReadyRead(120000));
    ASSERT_EQ(first.readLine().trimmed(), "primary");

    SingleInstance second(folder.path());
    EXPECT_EQ(second.start({"zuvra://launch"}), Role::forwarded);
    ASSERT_TRUE(first.waitForFinished(120000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(first.readAllStandardOutput().trimmed(), "received zuvra://launch");
}

TEST_F(SingleInstanceTest, CrashedAppLeavesNothingThatBlocksTheNextStart)
{
    QProcess crashed;
    startHelper(crashed, {"crash"});
    ASSERT_TRUE(crashed.waitForFinished(120000));
    ASSERT_EQ(crashed.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFileInfo::exists(folder.filePath("quellix-desktop.socket")));
    ASSERT_TRUE(QFileInfo::exists(folder.filePath("quellix-desktop.lock")));

    SingleInstance next(folder.path());
    receivedBy(next);
    ASSERT_EQ(next.start({}), Role::primary);
    QProcess later;
    startHelper(later, {"launch", "quellix://launch"});
    finish(later);
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(received, (QList<QStringList>{{"quellix://launch"}}));
}

TEST_F(SingleInstanceTest, QuitRemovesTheSocket)
{
    {
        SingleInstance running(folder.path());
        ASSERT_EQ(running.start({}), Role::primary);
        EXPECT_TRUE(QFileInfo::exists(running.socketPath()));
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("quellix-desktop.socket")));
    SingleInstance next(folder.path());
    EXPECT_EQ(next.start({}), Role::primary);
}

TEST_F(SingleInstanceTest, MissingFolderFails)
{
    test::LogCapture logs;
    SingleInstance instance(folder.filePath("absent"));
    EXPECT_EQ(instance.start({"quellix://launch"}), Role::failed);
    EXPECT_TRUE(logs.contains("app", QtCriticalMsg, "Single instance: no runtime folder"));
}

TEST_F(SingleInstanceTest, BadMessagesAreRefusedWithOneLineEachAndTheAppKeepsServing)
{
    SingleInstance running(folder.path());
    receivedBy(running);
    ASSERT_EQ(running.start({}), Role::primary);

    struct Case {
        const char *name;
        QByteArray message;
        int chunks;   // the message is sent this many times over, a turn of the event loop apart
        const char *line;
    };
    const Case cases[] = {
        {"oversized", lengthPrefixed(SingleInstance::maxMessageBytes + 1, QByteArray(16, 'x')), 1,
         "Single instance: refused an oversized message"},
        {"oversized, still sending", lengthPrefixed(100 * 1024, QByteArray(4096, 'x')), 20,
         "Single instance: refused an oversized message"},
        {"cut-off JSON", lengthPrefixed(5, "{\"a\":"), 1, "Single instance: refused a malformed message"},
        {"not all strings", lengthPrefixed(7, "[1,\"b\"]"), 1, "Single instance: refused a malformed message"},
        {"not an array", lengthPrefixed(7, "{\"a\":1}"), 1, "Single instance: refused a malformed message"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture logs;
        RawPeer client(running.socketPath());
        ASSERT_TRUE(client.isOpen());
        for (int i = 0; i < c.chunks; ++i) {
            if (!client.send(i == 0 ? c.message : QByteArray(4096, 'x')))
                break;
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(client.awaitEnd());
        // A client that goes on sending into the closed connection loses what it had not read.
        if (c.chunks == 1)
            EXPECT_EQ(client.received(), QByteArray("\x15"));
        EXPECT_EQ(logs.messages("app"), QStringList{QString::fromLatin1(c.line)});
    }
    EXPECT_TRUE(received.isEmpty());

    QProcess later;
    startHelper(later, {"launch", "quellix://launch"});
    finish(later);
    EXPECT_EQ(received, (QList<QStringList>{{"quellix://launch"}}));
}

// The running app reads each connection as its bytes come, in whatever pieces: a message is
// taken once whole, up to the largest size.
TEST_F(SingleInstanceTest, AHandOffIsTakenWholeHoweverItsBytesArrive)
{
    SingleInstance running(folder.path());
    receivedBy(running);
    ASSERT_EQ(running.start({}), Role::primary);

    const QString largest(int(SingleInstance::maxMessageBytes) - 4, u'x'); // ["…"] is the whole size
    struct Case {
        const char *name;
        QStringList arguments;
        qsizetype piece; // bytes sent at a time, a turn of the event loop apart
    };
    const Case cases[] = {
        {"one byte at a time", {"quellix://show?inc=I-1", "ünïcode"}, 1},
        {"three bytes at a time, across the length", {"quellix://pin?inc=I-2"}, 3},
        {"a message of the largest size at once", {largest}, SingleInstance::maxMessageBytes + 4},
        {"a message of the largest size in pieces", {largest}, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        const QByteArray body = QJsonDocument(QJsonArray::fromStringList(c.arguments)).toJson(QJsonDocument::Compact);
        ASSERT_LE(body.size(), SingleInstance::maxMessageBytes);
        const QByteArray message = lengthPrefixed(quint32(body.size()), body);
        RawPeer peer(running.socketPath());
        ASSERT_TRUE(peer.isOpen());
        for (qsizetype at = 0; at < message.size(); at += c.piece) {
            ASSERT_TRUE(peer.send(message.mid(at, c.piece)));
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(peer.receive(1), QByteArray("\x06"));
        EXPECT_TRUE(received.isEmpty()); // not before the confirmation
        ASSERT_TRUE(peer.send(QByteArray("\x06")));
        EXPECT_TRUE(spinUntil([&] { return !received.isEmpty(); }));
        EXPECT_EQ(received, (QList<QStringList>{c.arguments}));
        EXPECT_TRUE(peer.awaitEnd());
    }
}

// Peers that stop anywhere short of a confirmed hand-off: nothing of theirs is carried out,
// and one that just holds its connection open does not keep the app from a real launch.
TEST_F(SingleInstanceTest, AHandOffLeftUnfinishedIsDroppedAndHoldsNothingUp)
{
    SingleInstance running(folder.path());
    receivedBy(running);
    ASSERT_EQ(running.start({}), Role::primary);

    const QByteArray body = "[\"quellix://show?inc=PEER\"]";
    const QByteArray message = lengthPrefixed(quint32(body.size()), body);
    enum class Then { stayOpen, leave, readAcknowledgementAndLeave, answerWithAnotherByte };
    struct Case {
        const char *name;
        QByteArray sent;
        Then then;
        const char *line; // the app's one log line, or none
    };
    const Case cases[] = {
        {"connects and sends nothing", {}, Then::stayOpen, nullptr},
        {"half a length", message.left(2), Then::stayOpen, nullptr},
        {"half a message", message.left(message.size() - 3), Then::stayOpen, nullptr},
        {"the whole message, then gone before the acknowledgement", message, Then::leave,
         "Single instance: dropped a hand-off its sender gave up on"},
        {"the acknowledgement read, then gone", message, Then::readAcknowledgementAndLeave,
         "Single instance: dropped a hand-off its sender gave up on"},
        {"the acknowledgement answered with a refusal", message, Then::answerWithAnotherByte,
         "Single instance: dropped a hand-off that was not confirmed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        test::LogCapture logs;
        RawPeer peer(running.socketPath());
        ASSERT_TRUE(peer.isOpen());
        // Sent and gone before the app has run at all: its acknowledgement meets a closed
        // connection.
        ASSERT_TRUE(c.sent.isEmpty() || peer.send(c.sent));
        switch (c.then) {
        case Then::stayOpen:
            break;
        case Then::leave:
            peer.close();
            break;
        case Then::readAcknowledgementAndLeave:
            ASSERT_EQ(peer.receive(1), QByteArray("\x06"));
            peer.close();
            break;
        case Then::answerWithAnotherByte:
            ASSERT_EQ(peer.receive(1), QByteArray("\x06"));
            ASSERT_TRUE(peer.send(QByteArray("\x15")));
            break;
        }
        const QStringList expected = c.line ? QStringList{QString::fromLatin1(c.line)} : QStringList{};
        EXPECT_TRUE(spinUntil([&] { return logs.messages("app") == expected; }));

        // A real launch meanwhile, with the peer's connection still open where it stayed.
        QProcess later;
        startHelper(later, {"launch", "quellix://launch"});
        finish(later);
        EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
        EXPECT_EQ(received, (QList<QStringList>{{"quellix://launch"}}));
        peer.close();
        QCoreApplication::processEvents();
        EXPECT_EQ(logs.messages("app"), expected);
    }
}

// The socket is made where no one else can reach it and moved into place: nothing of that is
// left beside the lock, and in a folder others may enter the socket still admits only this user.
TEST_F(SingleInstanceTest, ListeningLeavesAnOwnerOnlySocketBesideTheLockAndNothingElse)
{
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    SingleInstance running(folder.path());
    ASSERT_EQ(running.start({}), Role::primary);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"quellix-desktop.lock", "quellix-desktop.socket"}));
    struct stat socket{};
    ASSERT_EQ(::lstat(QFile::encodeName(running.socketPath()).constData(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_uid, ::getuid());
    EXPECT_EQ(socket.st_mode & 0777, 0600u);
}

// A later launch whose arguments the running app cannot take, or that gets no answer, fails
// and says why: it never goes on as a second app.
TEST_F(SingleInstanceTest, AFailedHandOffFailsTheLaunchWithItsReason)
{
    // Arguments over the message bound: refused at once, no retrying, nothing sent.
    {
        SingleInstance running(folder.path());
        receivedBy(running);
        ASSERT_EQ(running.start({}), Role::primary);
        test::LogCapture logs;
        const QString tooLong = "quellix://show?inc=" + QString(100 * 1024, u'x');
        // In this thread the running app cannot answer while the later launch waits: only a
        // launch that sends nothing returns long before its deadline.
        SingleInstance inProcess(folder.path());
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(inProcess.start({tooLong}, std::chrono::seconds(60)), Role::failed);
        EXPECT_LT(elapsed.elapsed(), 30000);
        EXPECT_TRUE(inProcess.failureReason().contains("too long")) << inProcess.failureReason().toStdString();

        QProcess second;
        startHelper(second, {"launch", tooLong});
        finish(second);
        EXPECT_EQ(second.exitCode(), 1);
        EXPECT_EQ(second.readAllStandardOutput().trimmed(), "failed");
        EXPECT_TRUE(second.readAllStandardError().contains("too long to hand to the running app (process "));
        EXPECT_TRUE(received.isEmpty());
        EXPECT_TRUE(logs.messages("app").isEmpty());
    }

    // The lock is held by a living process that does not listen.
    {
        SingleInstance running(folder.path());
        ASSERT_EQ(running.start({}), Role::primary);
        ASSERT_TRUE(QFile::remove(running.socketPath()));
        SingleInstance second(folder.path());
        EXPECT_EQ(second.start({"quellix://launch"}, std::chrono::milliseconds(300)), Role::failed);
        EXPECT_TRUE(second.failureReason().contains("holds the lock but does not listen"))
            << second.failureReason().toStdString();
    }

    // The running app is stopped: the launch gives up at its deadline.
    QProcess stopped;
    startHelper(stopped, {"serve"});
    ASSERT_TRUE(stopped.waitForReadyRead(120000));
    ASSERT_EQ(stopped.readLine().trimmed(), "primary");
    ASSERT_EQ(::kill(pid_t(stopped.processId()), SIGSTOP), 0);
    SingleInstance second(folder.path());
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(second.start({"quellix://launch"}, std::chrono::milliseconds(500)), Role::failed);
    EXPECT_GE(elapsed.elapsed(), 450);
    EXPECT_TRUE(second.failureReason().contains("did not answer within")) << second.failureReason().toStdString();
    EXPECT_TRUE(second.failureReason().contains(QString::number(stopped.processId())));
    // Resumed, the app finds the refused hand-off in its queue: it must not carry it out (the
    // helper prints what it receives and quits), and it still takes the next one.
    ::kill(pid_t(stopped.processId()), SIGCONT);
    EXPECT_FALSE(stopped.waitForFinished(1500));
    EXPECT_EQ(stopped.readAll(), QByteArray());
    QProcess later;
    startHelper(later, {"launch", "quellix://show?inc=I-2"});
    finish(later);
    EXPECT_EQ(later.exitCode(), 0);
    ASSERT_TRUE(stopped.state() == QProcess::NotRunning || stopped.waitForFinished(120000));
    EXPECT_EQ(stopped.readAll().trimmed(), "received quellix://show?inc=I-2");
}

// A flood of links fills the running app's queue of connections: a launch that finds no room
// before its deadline says the app is busy, not that it does not listen.
TEST_F(SingleInstanceTest, AFullHandOffQueueSaysTheAppIsBusy)
{
    SingleInstance running(folder.path());
    ASSERT_EQ(running.start({}), Role::primary);
    // This thread does not run the event loop meanwhile: nothing is taken off the queue.
    const QByteArray path = QFile::encodeName(running.socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    QList<int> flood;
    bool full = false;
    for (int i = 0; i < 4096 && !full; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            flood.append(fd);
            continue;
        }
        full = errno == EAGAIN;
        ::close(fd);
    }
    ASSERT_TRUE(full);
    SingleInstance second(folder.path());
    EXPECT_EQ(second.start({"quellix://launch"}, std::chrono::milliseconds(300)), Role::failed);
    EXPECT_TRUE(second.failureReason().contains("is busy")) << second.failureReason().toStdString();
    EXPECT_FALSE(second.failureReason().contains("does not listen")) << second.failureReason().toStdString();
    for (const int fd : std::as_const(flood))
        ::close(fd);
}

// Another user: run in a forked child that drops to an unprivileged uid and speaks the
// protocol with raw system calls. Returns the child's exit code: 0 delivered, 2 could not
// connect, 3 connected but got no acknowledgement.
int connectAsOtherUser(const QString &socketPath, uid_t uid)
{
    const QByteArray path = QFile::encodeName(socketPath);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(2);
        const char message[] = "\0\0\0\x14[\"quellix://launch\"]";
        // A refusal may close the connection before this write: that is an error here, not SIGPIPE.
        if (::send(fd, message, sizeof message - 1, MSG_NOSIGNAL) < 0)
            ::_exit(3);
        char answer = 0;
        ::_exit(::read(fd, &answer, 1) == 1 ? 0 : 3);
    }
    int status = 0;
    // The parent keeps serving while it waits.
    spinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SingleInstanceTest, OnlyThisUserReachesTheRunningApp)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    const uid_t nobody = 65534;
    // A folder others may enter, so that only the socket's own protection is in the way.
    QTemporaryDir open(QStringLiteral("/tmp/quellix-single-instance-XXXXXX"));
    ASSERT_TRUE(open.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
    SingleInstance running(open.path());
    receivedBy(running);
    ASSERT_EQ(running.start({}), Role::primary);

    const QFileInfo socket(running.socketPath());
    EXPECT_EQ(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(connectAsOtherUser(running.socketPath(), nobody), 2);

    // Even with the socket opened up, the peer's user id turns the other user away.
    test::LogCapture logs;
    ASSERT_EQ(::chmod(QFile::encodeName(running.socketPath()).constData(), 0777), 0);
    EXPECT_EQ(connectAsOtherUser(running.socketPath(), nobody), 3);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(logs.contains("app", QtCriticalMsg, "Single instance: refused a connection from another user"));
}

} // namespace
