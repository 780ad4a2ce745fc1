/*
 * Plays out a scripted process that prints given bytes, waits, may leave another process behind,
 * and ends by exit status or by signal. Behaviour::fromJson() turns a scenario object into a
 * Behaviour and throws on an unknown field or a value of the wrong type. startGrandchild() forks
 * the extra process, and perform() carries out the rest in a fixed order within the calling
 * process, whose signal handling it changes.
 */
#include "Behaviour.h"

#include <QHash>
#include <QJsonValue>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quellix::standin {

namespace {

std::runtime_error fieldError(const QString &key, const char *expected)
{
    return std::runtime_error(QStringLiteral("scenario field \"%1\": expected %2").arg(key, QLatin1String(expected)).toStdString());
}

// The text comes first and the decoded base64 is appended, so the two fields can be combined: "ab"
// with "Yw==" gives "abc". If both are absent the result is empty.
QByteArray readBytes(const QJsonObject &object, const QString &textKey, const QString &base64Key)
{
    QByteArray out;
    if (object.contains(textKey)) {
        if (!object.value(textKey).isString())
            throw fieldError(textKey, "a string");
        out = object.value(textKey).toString().toUtf8();
    }
    if (object.contains(base64Key)) {
        if (!object.value(base64Key).isString())
            throw fieldError(base64Key, "a base64 string");
        out += QByteArray::fromBase64(object.value(base64Key).toString().toLatin1());
    }
    return out;
}

// A missing field and a number that is not whole, such as 1.5, both give the fallback; a value of
// another type throws.
qint64 readInteger(const QJsonObject &object, const QString &key, qint64 fallback)
{
    if (!object.contains(key))
        return fallback;
    const QJsonValue v = object.value(key);
    if (!v.isDouble())
        throw fieldError(key, "a number");
    return v.toInteger(fallback);
}

bool readFlag(const QJsonObject &object, const QString &key)
{
    if (!object.contains(key))
        return false;
    if (!object.value(key).isBool())
        throw fieldError(key, "true or false");
    return object.value(key).toBool();
}

// A number is used as it stands. Names match in any case, with or without SIG, so "sigterm" and
// "TERM" are the same. Any other type turns into an empty name, which is not in the table and
// throws.
int signalNumber(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toInt();
    static const QHash<QString, int> names = {
        {QStringLiteral("KILL"), SIGKILL}, {QStringLiteral("TERM"), SIGTERM}, {QStringLiteral("SEGV"), SIGSEGV},
        {QStringLiteral("ABRT"), SIGABRT}, {QStringLiteral("INT"), SIGINT},   {QStringLiteral("HUP"), SIGHUP},
    };
    QString name = v.toString().toUpper();
    if (name.startsWith(QLatin1String("SIG")))
        name = name.mid(3);
    const auto it = names.constFind(name);
    if (it == names.constEnd())
        throw fieldError(QStringLiteral("signal"), "KILL, TERM, SEGV, ABRT, INT, HUP or a number");
    return *it;
}

// Writes everything, retrying short writes; a closed pipe ends the process (SIGPIPE).
void writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 16)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Reached on any error but EINTR. If SIGPIPE is being ignored, a closed pipe arrives
            // here as an error, and 141 is 128 plus 13, the status a shell reports for death by
            // SIGPIPE.
            std::_Exit(141);
        }
        data += n;
        size -= n;
    }
}

void writeFill(int fd, qint64 size)
{
    // One shared chunk serves fills of any size without allocating them whole: 100000 bytes go out
    // as 65536 and then 34464.
    static const QByteArray chunk(1 << 16, 'x');
    while (size > 0) {
        const qint64 n = std::min<qint64>(size, chunk.size());
        writeAll(fd, chunk.constData(), n);
        size -= n;
    }
}

} // namespace

Behaviour Behaviour::fromJson(const QJsonObject &object)
{
    static const QStringList known = {
        QStringLiteral("stdout"), QStringLiteral("stdout_base64"), QStringLiteral("stdout_fill_bytes"),
        QStringLiteral("stderr"), QStringLiteral("stderr_base64"), QStringLiteral("stderr_fill_bytes"),
        QStringLiteral("delay_ms"), QStringLiteral("hang"),        QStringLiteral("ignore_term"),
        QStringLiteral("exit"),   QStringLiteral("signal"),      QStringLiteral("grandchild"),
        QStringLiteral("grandchild_ignore_term"), QStringLiteral("grandchild_detached"),
        QStringLiteral("grandchild_new_session"),
    };
    // Checked before anything is read, so a misspelt field is reported and does not silently leave
    // a default in place. A new field has to be added to the list above as well as read below.
    for (const QString &key : object.keys()) {
        if (!known.contains(key))
            throw std::runtime_error(QStringLiteral("unknown scenario field \"%1\"").arg(key).toStdString());
    }
    Behaviour b;
    b.standardOutput = readBytes(object, QStringLiteral("stdout"), QStringLiteral("stdout_base64"));
    b.standardError = readBytes(object, QStringLiteral("stderr"), QStringLiteral("stderr_base64"));
    b.stdoutFillBytes = readInteger(object, QStringLiteral("stdout_fill_bytes"), 0);
    b.stderrFillBytes = readInteger(object, QStringLiteral("stderr_fill_bytes"), 0);
    b.delayMs = readInteger(object, QStringLiteral("delay_ms"), 0);
    b.hang = readFlag(object, QStringLiteral("hang"));
    b.ignoreTerm = readFlag(object, QStringLiteral("ignore_term"));
    b.exitStatus = int(readInteger(object, QStringLiteral("exit"), 0));
    if (object.contains(QStringLiteral("signal")))
        b.signal = signalNumber(object.value(QStringLiteral("signal")));
    b.grandchild = readFlag(object, QStringLiteral("grandchild"));
    b.grandchildIgnoresTerm = readFlag(object, QStringLiteral("grandchild_ignore_term"));
    b.grandchildDetached = readFlag(object, QStringLiteral("grandchild_detached"));
    b.grandchildNewSession = readFlag(object, QStringLiteral("grandchild_new_session"));
    return b;
}

namespace {

// Fork, fork again and let the middle process exit: the grandchild's parent is gone at once.
qint64 startDetachedGrandchild(const Behaviour &b)
{
    // Only the middle process learns the grandchild's pid, so it sends it back through this pipe.
    int report[2];
    if (::pipe(report) != 0)
        return 0;
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(report[0]);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(report[1]);
            // With the inherited outputs replaced, the grandchild does not hold them open, and a
            // reader can reach end of file while it is still running.
            const int null = ::open("/dev/null", O_RDWR);
            for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                ::dup2(null, fd);
            std::signal(SIGHUP, SIG_IGN);
            std::signal(SIGTERM, b.grandchildIgnoresTerm ? SIG_IGN : SIG_DFL);
            // setsid() is refused to a process group leader, which a freshly forked child is not.
            if (b.grandchildNewSession)
                ::setsid();
            for (;;)
                ::pause();
        }
        const qint64 grandchild = pid;
        writeAll(report[1], reinterpret_cast<const char *>(&grandchild), sizeof grandchild);
        ::_exit(0);
    }
    ::close(report[1]);
    qint64 grandchild = 0;
    // Waiting for the middle process reaps it and ensures that the grandchild has lost its parent
    // by the time the pid is returned.
    if (middle > 0) {
        ::waitpid(middle, nullptr, 0);
        // If the middle process ended without writing, the read meets end of file, since this
        // side's write end is already closed, and the result is 0.
        if (::read(report[0], &grandchild, sizeof grandchild) != ssize_t(sizeof grandchild))
            grandchild = 0;
    }
    ::close(report[0]);
    return grandchild;
}

} // namespace

qint64 startGrandchild(const Behaviour &b)
{
    if (!b.grandchild)
        return 0;
    if (b.grandchildDetached)
        return startDetachedGrandchild(b);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Set in both cases, because a forked child inherits its parent's handling and might
        // otherwise start out ignoring SIGTERM.
        std::signal(SIGTERM, b.grandchildIgnoresTerm ? SIG_IGN : SIG_DFL);
        if (b.grandchildNewSession)
            ::setsid();
        for (;;)
            ::pause();
    }
    return pid > 0 ? qint64(pid) : 0;
}

int perform(const Behaviour &b)
{
    // Comes before the delay so that a SIGTERM during the sleep is ignored too.
    if (b.ignoreTerm)
        std::signal(SIGTERM, SIG_IGN);
    if (b.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(b.delayMs));

    // Standard output is written in full before standard error. When it exceeds what a pipe holds,
    // this blocks until the reader drains it, and nothing appears on standard error until then.
    writeAll(STDOUT_FILENO, b.standardOutput.constData(), b.standardOutput.size());
    writeFill(STDOUT_FILENO, b.stdoutFillBytes);
    writeAll(STDERR_FILENO, b.standardError.constData(), b.standardError.size());
    writeFill(STDERR_FILENO, b.stderrFillBytes);
    if (b.afterOutput)
        b.afterOutput();

    // pause() returns after a handled signal, so the loop goes back to waiting. With hang set, the
    // signal and exit status below are never reached.
    while (b.hang)
        ::pause();

    if (b.signal) {
        // No core file from a deliberate crash.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        // Undoes an earlier ignore: with ignoreTerm and signal TERM both set, raise() would
        // otherwise have no effect. The SIGKILL at the end covers signals whose default action
        // does not end the process.
        std::signal(*b.signal, SIG_DFL);
        ::raise(*b.signal);
        ::kill(::getpid(), SIGKILL);
    }
    return b.exitStatus;
}

} // namespace quellix::standin
