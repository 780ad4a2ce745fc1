#include "app/QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace quellix {

namespace {

int quitSignalPipe[2] = {-1, -1};
// The deadline runs on a thread of its own (the clean-up it does first is not async-signal-safe);
// the last resort, armed when the deadline comes, is a signal whose handler only ends the process.
timer_t deadlineTimer;
timer_t lastResortTimer;
bool hasDeadlineTimer = false;
timespec deadlineAfter{};
constexpr long lastResortNanoseconds = 500'000'000L;
std::atomic<std::function<void()> *> deadlineStep{nullptr};

// Async-signal-safe only: a byte for the event loop, and the deadline's timer armed once.
void onQuitSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitSignalPipe[1], &byte, 1);
    if (hasDeadlineTimer) {
        itimerspec current{};
        if (::timer_gettime(deadlineTimer, &current) == 0 && current.it_value.tv_sec == 0 && current.it_value.tv_nsec == 0) {
            itimerspec arm{};
            arm.it_value = deadlineAfter;
            ::timer_settime(deadlineTimer, 0, &arm, nullptr);
        }
    }
    errno = saved;
}

void endNow(int)
{
    static const char message[] = "quellix-desktop: the quit did not end in time; ending now\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(0);
}

void onDeadline(sigval)
{
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return; // a later signal re-armed the deadline meanwhile
    itimerspec arm{};
    arm.it_value.tv_nsec = lastResortNanoseconds;
    ::timer_settime(lastResortTimer, 0, &arm, nullptr);
    if (const std::function<void()> *step = deadlineStep.load())
        (*step)();
    endNow(0);
}

} // namespace

void QuitOnSignals::install(std::chrono::milliseconds deadline)
{
    if (quitSignalPipe[0] >= 0 || ::pipe2(quitSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction alarmAction = {};
    alarmAction.sa_handler = endNow;
    sigemptyset(&alarmAction.sa_mask);
    sigevent lastResort{};
    lastResort.sigev_notify = SIGEV_SIGNAL;
    lastResort.sigev_signo = SIGALRM;
    sigevent onThread{};
    onThread.sigev_notify = SIGEV_THREAD;
    onThread.sigev_notify_function = onDeadline;
    if (deadline.count() > 0 && ::sigaction(SIGALRM, &alarmAction, nullptr) == 0
        && ::timer_create(CLOCK_MONOTONIC, &lastResort, &lastResortTimer) == 0
        && ::timer_create(CLOCK_MONOTONIC, &onThread, &deadlineTimer) == 0) {
        deadlineAfter.tv_sec = time_t(deadline.count() / 1000);
        deadlineAfter.tv_nsec = long(deadline.count() % 1000) * 1000000L;
        hasDeadlineTimer = true;
    }

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void QuitOnSignals::listen()
{
    static bool listening = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || quitSignalPipe[0] < 0 || listening)
        return;
    listening = true;
    auto *notifier = new QSocketNotifier(quitSignalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char buffer[16];
        while (::read(quitSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        // exit(), not quit(): quit() first asks every window to close, and a window or dialog
        // that refuses (a message box without an escape button) would cancel the quit; exit()
        // ends every running event loop, nested ones included.
        QCoreApplication::exit(0);
    });
}

void QuitOnSignals::atDeadline(std::function<void()> step)
{
    // Set once: the step is kept for the rest of the process, and a deadline may be running it.
    deadlineStep.store(step ? new std::function<void()>(std::move(step)) : nullptr);
}

} // namespace quellix
