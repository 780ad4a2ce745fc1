#include "integrations-ui/MCPOnboardingPoll.h"

#include "core/GoCommandRunner.h"
#include "model/MCPOnboardedResponse.h"

namespace quellix {

MCPOnboardingPoll::MCPOnboardingPoll(std::shared_ptr<TimerSource> timers, QObject *parent)
    : QObject(parent), m_timers(std::move(timers))
{
}

MCPOnboardingPoll::~MCPOnboardingPoll()
{
    stop();
}

void MCPOnboardingPoll::start()
{
    if (!m_tick)
        schedule();
}

void MCPOnboardingPoll::stop()
{
    if (m_tick) {
        m_tick->cancel();
        m_tick.reset();
    }
}

void MCPOnboardingPoll::schedule()
{
    QPointer<MCPOnboardingPoll> self(this);
    m_tick = m_timers->singleShot(interval, [self] {
        if (!self || !self->m_tick)
            return;
        self->schedule();
        self->tick();
    });
}

void MCPOnboardingPoll::tick()
{
    if (!m_active || m_detected)
        return;
    ++m_pollCount;
    if (m_pollCount * interval >= fallbackAfter && !m_showFallback) {
        m_showFallback = true;
        if (onFallback)
            onFallback();
    }
    check(QPointer<MCPOnboardingPoll>(this));
}

QCoro::Task<> MCPOnboardingPoll::check(QPointer<MCPOnboardingPoll> self)
{
    bool onboarded = false;
    try {
        QCoro::Task<MCPOnboardedResponse> run =
            GoCommandRunner::run<MCPOnboardedResponse>(QStringLiteral("mcp-onboarded-json"), {});
        const MCPOnboardedResponse response = co_await run;
        onboarded = response.onboarded;
    } catch (...) {
        // Asked again at the next tick.
    }
    if (onboarded && self && self->onDetected)
        self->onDetected();
}

} // namespace quellix
