/*
 * Event-filter calls and the dispatcher's awake and aboutToBlock signals write one atomic
 * timestamp on the main thread. The watchdog thread reads it, works out a deadline and calls the
 * handler when the same value is still there after that deadline. The mutex covers the stop flag
 * and the waits, so the main thread takes it for an event only when the watchdog is parked.
 * start() hooks into the main thread before it launches the watchdog; stop() unhooks first and
 * joins afterwards.
 */
#include "base/AppHangWatchdog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <pthread.h>

namespace quellix {

namespace {
std::int64_t steadyNanos()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
    // 0 is the idle mark in m_busySince, so a clock reading of exactly 0 becomes 1.
    return ns == 0 ? 1 : ns;
}
} // namespace

AppHangWatchdog::AppHangWatchdog(std::chrono::milliseconds threshold, HangHandler onHang)
    : m_threshold(threshold), m_onHang(std::move(onHang))
{
}

AppHangWatchdog::~AppHangWatchdog()
{
    stop();
}

void AppHangWatchdog::start()
{
    // Assigning to a std::thread that is still joinable ends the process, so a second start() does
    // nothing.
    if (m_thread.joinable())
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    app->installEventFilter(this);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(app->thread())) {
        // Direct connections run the marks inside the emission; a queued idle mark would itself be
        // an event and wake the loop again.
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { markBusy(); }, Qt::DirectConnection);
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { markIdle(); },
                Qt::DirectConnection);
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    m_thread = std::thread([this] { run(); });
}

void AppHangWatchdog::stop()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
        disconnect(dispatcher, nullptr, this, nullptr);
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    // Back to idle, so a later start() does not measure from an old timestamp.
    m_busySince.store(0);
}

bool AppHangWatchdog::eventFilter(QObject *, QEvent *)
{
    markBusy();
    return false;
}

void AppHangWatchdog::markBusy()
{
    m_busySince.store(steadyNanos());
    wakeWatchdogIfParked();
}

void AppHangWatchdog::markIdle()
{
    m_busySince.store(0);
    wakeWatchdogIfParked();
}

void AppHangWatchdog::wakeWatchdogIfParked()
{
    // Both sides use sequentially consistent order on m_busySince and m_parked: either the
    // watchdog sees the new value before it waits, or we see it parked and wake it.
    if (m_parked.load()) {
        { std::lock_guard lock(m_mutex); }
        // The watchdog holds the mutex from setting m_parked until its wait releases it. The empty
        // lock above therefore keeps this notify from falling between its last check and its
        // sleep.
        m_wake.notify_one();
    }
}

void AppHangWatchdog::run()
{
    pthread_setname_np(pthread_self(), "hang-watchdog");
    std::unique_lock lock(m_mutex);
    std::int64_t reported = 0;
    while (!m_stopping) {
        const std::int64_t since = m_busySince.load();
        const bool alreadyReported = since != 0 && since == reported;
        if (since == 0 || alreadyReported) {
            // Idle, or a hang already reported: sleep until the main thread moves on.
            m_parked.store(true);
            m_wake.wait(lock, [&] { return m_stopping || m_busySince.load() != since; });
            m_parked.store(false);
            continue;
        }
        // With a threshold of 2000 ms and busy since 10 s, the deadline is 12 s. An event at 11 s
        // does not cut the wait short; the next pass reads 11 s and waits until 13 s.
        const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(since)) + m_threshold;
        if (std::chrono::steady_clock::now() < deadline) {
            m_wake.wait_until(lock, deadline, [&] { return m_stopping; });
            continue;  // look again: the main thread has likely moved on
        }
        if (m_busySince.load() != since)
            continue;
        reported = since;
        // The handler runs without the mutex, so stop() can set its flag meanwhile, but the join
        // still waits for the handler to return.
        lock.unlock();
        m_onHang(m_threshold);
        lock.lock();
    }
}

} // namespace quellix
