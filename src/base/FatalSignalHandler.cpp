/*
 * Splits crash reporting into two halves that share gState: ordinary code prepares bytes ahead of
 * time, and the signal handler copies them to disk. install() fills in the paths and the opening
 * of the JSON, then registers onFatalSignal(); setUser() and addBreadcrumb() refresh their slots
 * under gWriterMutex. The handler cannot take that mutex, as the interrupted thread may hold it,
 * so it reads the slots through a sequence check instead. The first signal to arrive runs
 * writeReport(), and the signal is then raised again with its default action.
 */
#include "base/FatalSignalHandler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quellix {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Parallel to kSignals: index i names the same signal in both arrays and in State::previous, so a
// new signal must be added to both at the same position.
constexpr const char *kSignalNames[] = {"SIGSEGV", "SIGABRT", "SIGBUS", "SIGFPE", "SIGILL"};
constexpr int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));
constexpr size_t kSlotSize = 1024;
constexpr size_t kPathSize = 4096;
constexpr size_t kPrefixSize = 2048;

// An atomic built on a hidden lock could deadlock in the handler if the interrupted thread held
// that lock, so the build stops where these types need one.
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<char>::is_always_lock_free);

// A seqlock-protected buffer: written by one writer at a time (under gWriterMutex), read by
// the signal handler without locking. An odd sequence number means a write is in progress;
// a reader that sees the number change drops what it copied.
struct Slot {
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> length{0};
    std::atomic<char> data[kSlotSize];

    // Moves the sequence from even to odd and on to the next even number, say 4, 5, 6. The release
    // fence keeps the new bytes from being seen without the odd number, and the final release
    // store publishes them. Bytes beyond kSlotSize are cut, which would break JSON, so callers
    // keep their encodings within it.
    void store(const QByteArray &bytes)
    {
        const uint32_t seq = sequence.load(std::memory_order_relaxed);
        sequence.store(seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        const size_t n = std::min<size_t>(size_t(bytes.size()), kSlotSize);
        for (size_t i = 0; i < n; ++i)
            data[i].store(bytes[qsizetype(i)], std::memory_order_relaxed);
        length.store(uint32_t(n), std::memory_order_relaxed);
        sequence.store(seq + 2, std::memory_order_release);
    }

    // Async-signal-safe. Returns the number of bytes copied into `out` (0 when empty or torn).
    size_t load(char *out) const
    {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        // Zero means nothing was ever stored. If the signal interrupted the writer itself, the
        // number stays odd for good, so the slot is skipped rather than waited for.
        if (before == 0 || (before & 1u))
            return 0;
        const size_t n = std::min<size_t>(length.load(std::memory_order_relaxed), kSlotSize);
        for (size_t i = 0; i < n; ++i)
            out[i] = data[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // If the copy began at 4 and the number is now 5 or 6, the bytes may mix two values and
        // are dropped.
        return sequence.load(std::memory_order_relaxed) == before ? n : 0;
    }
};

// Static storage, so the handler needs no allocation. The paths end in a null byte for open() and
// rename(), whereas the prefix is written by its length.
struct State {
    std::atomic<bool> installed{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> written{false};
    char partialPath[kPathSize] = {};
    char finalPath[kPathSize] = {};
    char prefix[kPrefixSize] = {};
    size_t prefixLength = 0;
    Slot user;
    Slot breadcrumbs[FatalSignalHandler::breadcrumbCapacity];
    std::atomic<uint32_t> nextBreadcrumb{0};
    struct sigaction previous[kSignalCount] = {};
};

State gState;
QMutex gWriterMutex;
// Static because an overflowing thread has no room left on its own stack for the handler to run.
alignas(16) char gAlternateStack[64 * 1024];

// ---- async-signal-safe helpers --------------------------------------------------

void writeAll(int fd, const char *bytes, size_t length)
{
    // write() may take only part of the bytes, so the rest is sent again. An interrupted call is
    // retried, and another error abandons this piece without stopping the report.
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bytes += n;
        length -= size_t(n);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

void writeNumber(int fd, long long value)
{
    char digits[24];
    size_t i = sizeof(digits);
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive
    // counterpart does not fit the signed type. Digits are then filled in from the end of the
    // buffer: 19 digits and a sign fit easily in 24.
    unsigned long long v =
        negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[--i] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative)
        digits[--i] = '-';
    writeAll(fd, digits + i, sizeof(digits) - i);
}

void writeReport(int signalNumber)
{
    const int fd = ::open(gState.partialPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Without a file there is no report, but the caller still lets the signal end the process.
    if (fd < 0)
        return;
    const char *name = "SIGNAL";
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == signalNumber)
            name = kSignalNames[i];
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);

    char buffer[kSlotSize];
    writeAll(fd, gState.prefix, gState.prefixLength);
    writeText(fd, "\"kind\":\"fatal_signal\",\"timestamp\":");
    // Milliseconds since the epoch: 5 s and 250000000 ns give 5000 + 250 = 5250.
    writeNumber(fd, (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000);
    writeText(fd, ",\"signal\":{\"number\":");
    writeNumber(fd, signalNumber);
    writeText(fd, ",\"name\":\"");
    writeText(fd, name);
    writeText(fd, "\"}");
    if (const size_t n = gState.user.load(buffer)) {
        writeText(fd, ",\"user\":{\"id\":");
        writeAll(fd, buffer, n);
        writeText(fd, "}");
    }
    writeText(fd, ",\"breadcrumbs\":[");
    const uint32_t next = gState.nextBreadcrumb.load(std::memory_order_acquire);
    bool first = true;
    for (uint32_t i = 0; i < uint32_t(FatalSignalHandler::breadcrumbCapacity); ++i) {
        // Starts at the slot to be overwritten next, which is the oldest once the ring is full, so
        // crumbs come out oldest first. After 18 crumbs numbered from 0, next is 2: slots 2 to 15
        // hold crumbs 2 to 15, then slots 0 and 1 hold 16 and 17. Unused slots load as 0 bytes and
        // are passed over.
        const Slot &slot = gState.breadcrumbs[(next + i) % FatalSignalHandler::breadcrumbCapacity];
        if (const size_t n = slot.load(buffer)) {
            if (!first)
                writeText(fd, ",");
            writeAll(fd, buffer, n);
            first = false;
        }
    }
    // The rename below comes last, after the sync, so the final name does not appear while the
    // report is still being written.
    writeText(fd, "]}\n");
    ::fsync(fd);
    ::close(fd);
    ::rename(gState.partialPath, gState.finalPath);
}

void onFatalSignal(int signalNumber, siginfo_t *, void *)
{
    const int savedErrno = errno;
    if (!gState.entered.exchange(true)) {
        writeReport(signalNumber);
        gState.written.store(true);
    } else {
        // Another thread is writing the report: give it a moment before the process ends.
        for (int i = 0; i < 100 && !gState.written.load(); ++i) {
            timespec pause{0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
    ::raise(signalNumber); // SA_NODEFER: delivered now, with the default action
    errno = savedErrno;
}

bool copyInto(char *target, size_t capacity, const QByteArray &bytes)
{
    // The capacity includes the closing null byte, so bytes that fill it exactly are refused.
    if (size_t(bytes.size()) >= capacity)
        return false;
    std::memcpy(target, bytes.constData(), size_t(bytes.size()));
    target[bytes.size()] = '\0';
    return true;
}

} // namespace

bool FatalSignalHandler::install(const QString &reportDirectory, const QJsonObject &fixedFields)
{
    QMutexLocker lock(&gWriterMutex);
    if (!QDir().mkpath(reportDirectory))
        return false;
    QFile::setPermissions(reportDirectory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QByteArray base = QFile::encodeName(QDir(reportDirectory)
                                                  .absoluteFilePath(QStringLiteral("fatal-%1-%2.json")
                                                                        .arg(QCoreApplication::applicationPid())
                                                                        .arg(QDateTime::currentMSecsSinceEpoch())));
    // "{...fixed fields...}" without its closing brace, followed by a comma.
    QByteArray prefix = QJsonDocument(fixedFields).toJson(QJsonDocument::Compact);
    // Empty fields encode as "{}" and leave "{" with no comma, so the "kind" key that follows
    // still makes valid JSON.
    prefix.chop(1);
    if (!fixedFields.isEmpty())
        prefix.append(',');
    // False is also returned when a path or the fixed fields do not fit their buffers.
    if (!copyInto(gState.finalPath, kPathSize, base) || !copyInto(gState.partialPath, kPathSize, base + ".partial") ||
        !copyInto(gState.prefix, kPrefixSize, prefix))
        return false;
    gState.prefixLength = size_t(prefix.size());

    // A repeated install only renews the paths and prefix. Registering again would save our own
    // handler in previous, and uninstall() would then restore that one.
    if (!gState.installed.load()) {
        for (int i = 0; i < kSignalCount; ++i) {
            struct sigaction action {};
            action.sa_sigaction = &onFatalSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            ::sigaction(kSignals[i], &action, &gState.previous[i]);
        }
        gState.installed.store(true);
    }
    // On Linux the main thread's id equals the process id, and only that thread may use the single
    // static stack.
    if (::syscall(SYS_gettid) == ::getpid())
        useAlternateStackOnMainThread();
    return true;
}

void FatalSignalHandler::uninstall()
{
    QMutexLocker lock(&gWriterMutex);
    if (!gState.installed.load())
        return;
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &gState.previous[i], nullptr);
    gState.installed.store(false);
}

bool FatalSignalHandler::isInstalled()
{
    return gState.installed.load();
}

void FatalSignalHandler::useAlternateStackOnMainThread()
{
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return; // the thread already has one (a sanitizer's, or ours)
    stack_t stack{};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = sizeof(gAlternateStack);
    ::sigaltstack(&stack, nullptr);
}

void FatalSignalHandler::setUser(const QString &userId)
{
    // The id as one JSON string, quotes included.
    QByteArray encoded = QJsonDocument(QJsonArray{userId}).toJson(QJsonDocument::Compact);
    // The array wrapper gets the quoting and escaping done: ["ab"] becomes "ab" once the brackets
    // are cut off.
    encoded = encoded.mid(1, encoded.size() - 2);
    QMutexLocker lock(&gWriterMutex);
    if (size_t(encoded.size()) <= kSlotSize)
        gState.user.store(encoded);
}

void FatalSignalHandler::addBreadcrumb(qint64 msecsSinceEpoch, const QString &level, const QString &category,
                                       const QString &message)
{
    QJsonObject crumb{{QStringLiteral("timestamp"), QJsonValue(msecsSinceEpoch)},
                      {QStringLiteral("level"), level},
                      {QStringLiteral("category"), category.left(64)},
                      {QStringLiteral("message"), message.left(300)}};
    QByteArray encoded = QJsonDocument(crumb).toJson(QJsonDocument::Compact);
    // Escaping can swell a message: 300 control characters at six bytes each make 1800, over the
    // 1024 of a slot. The crumb is encoded again with a shorter message, as cutting the bytes
    // would break the report's JSON.
    if (size_t(encoded.size()) > kSlotSize) {
        crumb.insert(QStringLiteral("message"), message.left(60));
        encoded = QJsonDocument(crumb).toJson(QJsonDocument::Compact);
    }
    QMutexLocker lock(&gWriterMutex);
    const uint32_t index = gState.nextBreadcrumb.load(std::memory_order_relaxed);
    gState.breadcrumbs[index % breadcrumbCapacity].store(encoded);
    // Published after the slot is stored, so a handler that sees the new index also sees the new
    // crumb.
    gState.nextBreadcrumb.store((index + 1) % breadcrumbCapacity, std::memory_order_release);
}

} // namespace quellix
