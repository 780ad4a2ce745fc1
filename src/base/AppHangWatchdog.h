#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quellix {

// Notices when the main thread stops turning its event loop for `threshold` or longer.
//
// The main thread marks itself busy whenever it handles an event or its event dispatcher
// wakes up, and idle right before the dispatcher blocks for more events. A watchdog thread
// sleeps until the main thread is busy, then until `threshold` after the moment it became
// busy; if by then the main thread has neither handled another event nor gone idle, that is
// a hang, reported once through `onHang` (called on the watchdog thread). While the main
// thread is idle, nothing runs: no timer, no ping, no polling.
class AppHangWatchdog final : public QObject {
    Q_OBJECT
public:
    using HangHandler = std::function<void(std::chrono::milliseconds threshold)>;

    AppHangWatchdog(std::chrono::milliseconds threshold, HangHandler onHang);
    ~AppHangWatchdog() override;

    // On the application's thread, once its event loop runs.
    void start();
    // Stops and joins the watchdog thread (also done by the destructor).
    void stop();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void markBusy();
    void markIdle();
    void wakeWatchdogIfParked();
    void run();

    const std::chrono::milliseconds m_threshold;
    const HangHandler m_onHang;

    // Nanoseconds on the steady clock since the main thread became busy; 0 while it is idle.
    std::atomic<std::int64_t> m_busySince{0};
    std::atomic<bool> m_parked{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quellix
