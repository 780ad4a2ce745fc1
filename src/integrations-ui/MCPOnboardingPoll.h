#pragma once

#include "base/TimerSource.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>
#include <chrono>
#include <functional>
#include <memory>

namespace quellix {

// Asks the tool every 2 s ("mcp-onboarded-json") whether a coding agent has connected to the
// service's MCP server, while its view is shown (start on show, stop on hide; the first
// question comes 2 s after the start). Ticks are counted until something is detected; at the
// fifth tick (10 s) the fallback is offered once. A tick does not wait for the previous
// question, so questions may overlap; each answer "onboarded": true reports a detection. A
// failed or undecodable answer is ignored. Main thread only.
class MCPOnboardingPoll final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds interval{2000};
    static constexpr std::chrono::milliseconds fallbackAfter{10000};

    explicit MCPOnboardingPoll(std::shared_ptr<TimerSource> timers = TimerSource::system(), QObject *parent = nullptr);
    ~MCPOnboardingPoll() override;

    void start();
    void stop();
    bool isRunning() const { return m_tick != nullptr; }
    // While false, ticks do nothing at all (no count, no question).
    void setActive(bool active) { m_active = active; }
    // Counting and asking stop once the owner has what it waited for.
    void setDetected(bool detected) { m_detected = detected; }
    bool isDetected() const { return m_detected; }
    int pollCount() const { return m_pollCount; }
    bool showFallback() const { return m_showFallback; }

    std::function<void()> onFallback;
    std::function<void()> onDetected;

private:
    void schedule();
    void tick();
    static QCoro::Task<> check(QPointer<MCPOnboardingPoll> self);

    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<TimerHandle> m_tick;
    bool m_active = true;
    bool m_detected = false;
    int m_pollCount = 0;
    bool m_showFallback = false;
};

} // namespace quellix
