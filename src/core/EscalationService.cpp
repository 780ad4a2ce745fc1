/*
 * Turns a user's answer into a recording run and reports it only after that run succeeded. The
 * answers go through answer(), which ends the escalation's countdown and starts answerTask(); that
 * awaits recordAction() and then calls the answer's own success step, which logs and emits an
 * event through onEvent. A failed recording emits no event and raises the actionFailed flag.
 * Countdowns live in m_timers under the escalation id.
 */
#include "core/EscalationService.h"

#include "base/AnalyticsEvents.h"
#include "base/SafeURL.h"

#include <algorithm>

namespace quellix {

std::shared_ptr<EscalationService> EscalationService::create(std::shared_ptr<EscalationRepository> repository,
                                                             std::shared_ptr<TimerSource> timers)
{
    // The constructor is private, which make_shared cannot reach, hence the plain new. A
    // shared_ptr must own the service before any answer, as answer() calls shared_from_this(),
    // which throws std::bad_weak_ptr without one.
    return std::shared_ptr<EscalationService>(new EscalationService(std::move(repository), std::move(timers)));
}

EscalationService::EscalationService(std::shared_ptr<EscalationRepository> repository,
                                     std::shared_ptr<TimerSource> timers)
    : m_repository(std::move(repository)), m_timerSource(std::move(timers)),
      m_log(LoggerFactory::logger(QStringLiteral("escalation")))
{
}

EscalationService::~EscalationService()
{
    cancelTimer();
}

void EscalationService::setActionFailed(bool failed)
{
    if (m_actionFailed == failed)
        return;
    m_actionFailed = failed;
    Q_EMIT actionFailedChanged(failed);
}

void EscalationService::emitEvent(const EscalationEvent &event)
{
    if (onEvent)
        onEvent(event);
}

QCoro::Task<bool> EscalationService::recordAction(Escalation escalation, EscalationAction action)
{
    try {
        co_await m_repository->recordAction(escalation.id, escalation.incidentId, action);
    } catch (const std::exception &error) {
        // The description goes into the message only: no crash-reporter capture.
        m_log.error(QStringLiteral("[EscalationService] Failed to record action: ") + describeException(error));
        setActionFailed(true);
        co_return false;
    }
    // One flag serves all escalations, so a success here also clears a failure raised by a
    // different one.
    setActionFailed(false);
    co_return true;
}

// Static with a shared_ptr parameter, so the coroutine frame itself owns the service; the success
// steps capture a bare `this` and rely on that. When the recording fails, onSuccess is not called.
QCoro::Task<> EscalationService::answerTask(std::shared_ptr<EscalationService> self, Escalation escalation,
                                            EscalationAction action, std::function<void()> onSuccess)
{
    QCoro::Task<bool> recording = self->recordAction(std::move(escalation), action);
    const bool recorded = co_await recording;
    if (recorded)
        onSuccess();
}

void EscalationService::answer(Escalation escalation, EscalationAction action, std::function<void()> onSuccess)
{
    // The countdown ends before the recording starts, so it does not run out while the answer is
    // in flight; a failed recording does not bring it back.
    cancelTimer(escalation.id);
    // Fire and forget: the task holds the service until the recording has completed.
    answerTask(shared_from_this(), std::move(escalation), action, std::move(onSuccess));
}

void EscalationService::ack(const Escalation &escalation)
{
    answer(escalation, EscalationAction::ack, [this, escalation] {
        m_log.track(EscalationAcked(escalation.id, escalation.incidentId));
        m_log.info(QStringLiteral("[EscalationService] Acked escalation ") + escalation.id);
        emitEvent(EscalationEvent::dismissed(escalation.id));
    });
}

void EscalationService::ackAndPin(const Escalation &escalation)
{
    // Checked before answer(), so without an incident nothing is recorded and the countdown keeps
    // running. With one, only an ack is recorded; the pinning is left to whoever receives the
    // pinned event.
    const std::optional<QString> incidentId = escalation.effectiveIncidentId();
    if (!incidentId) {
        m_log.error(QStringLiteral("[EscalationService] Ack+Pin requested for escalation ") + escalation.id
                    + QStringLiteral(" without an incident — ignoring"));
        return;
    }
    answer(escalation, EscalationAction::ack, [this, escalation, id = *incidentId] {
        m_log.track(EscalationAckedAndPinned(escalation.id, id));
        m_log.info(QStringLiteral("[EscalationService] Ack+Pin for escalation ") + escalation.id);
        emitEvent(EscalationEvent::pinned(id, escalation.id));
    });
}

void EscalationService::pin(const Escalation &escalation)
{
    const std::optional<QString> incidentId = escalation.effectiveIncidentId();
    if (!incidentId) {
        m_log.error(QStringLiteral("[EscalationService] Pin requested for escalation ") + escalation.id
                    + QStringLiteral(" without an incident — ignoring"));
        return;
    }
    answer(escalation, EscalationAction::pin, [this, escalation, id = *incidentId] {
        m_log.info(QStringLiteral("[EscalationService] Pinning incident ") + id + QStringLiteral(" from escalation ")
                   + escalation.id);
        emitEvent(EscalationEvent::pinned(id, escalation.id));
    });
}

void EscalationService::dismiss(const Escalation &escalation)
{
    answer(escalation, EscalationAction::dismiss, [this, escalation] {
        m_log.track(EscalationDismissed(escalation.id, escalation.incidentId));
        m_log.info(QStringLiteral("[EscalationService] Dismissed escalation ") + escalation.id);
        emitEvent(EscalationEvent::dismissed(escalation.id));
    });
}

void EscalationService::markUnavailable(const Escalation &escalation)
{
    answer(escalation, EscalationAction::nack, [this, escalation] {
        m_log.track(EscalationMarkedUnavailable(escalation.id, escalation.incidentId));
        m_log.info(QStringLiteral("[EscalationService] Marked escalation ") + escalation.id
                   + QStringLiteral(" as unavailable"));
        emitEvent(EscalationEvent::dismissed(escalation.id));
    });
}

void EscalationService::openInBrowser(const Escalation &escalation)
{
    answer(escalation, EscalationAction::ack, [this, escalation] {
        // Reached only after the ack is recorded, so a failed recording opens no page. Without a
        // permalink URL the browser step is skipped, yet the dismissed event still goes out.
        if (const auto url = escalation.permalinkURL())
            SafeURL::openWeb(*url);
        m_log.info(QStringLiteral("[EscalationService] Opened escalation ") + escalation.id
                   + QStringLiteral(" in browser"));
        emitEvent(EscalationEvent::dismissed(escalation.id));
    });
}

void EscalationService::startTimer(const QString &escalationId, std::function<void()> onTimeout)
{
    // Inserting over an old countdown would only drop the map's reference, and a waiting timer
    // holds itself, so the old one has to be cancelled explicitly or its onTimeout could still
    // run.
    cancelTimer(escalationId);
    // The countdown forgets itself when it fires, so that timerRunning() tells the truth.
    const auto timer = AutoCollapseTimer::create(
        promptTimeout,
        [weak = weak_from_this(), escalationId, onTimeout = std::move(onTimeout)] {
            // Removal comes before onTimeout(), so a callback that starts a new countdown for the
            // same id does not lose it again. No timedOut event is sent here; reacting is up to
            // onTimeout.
            if (const auto self = weak.lock())
                self->m_timers.remove(escalationId);
            onTimeout();
        },
        m_timerSource);
    m_timers.insert(escalationId, timer);
    timer->start();
}

void EscalationService::cancelTimer()
{
    // The map is emptied before the first cancel(), so the loop walks its own copy and m_timers
    // can change without disturbing it.
    const auto timers = std::exchange(m_timers, {});
    for (const auto &timer : timers)
        timer->cancel();
}

void EscalationService::cancelTimer(const QString &escalationId)
{
    if (const auto timer = m_timers.take(escalationId))
        timer->cancel();
}

bool EscalationService::timerRunning() const
{
    return std::any_of(m_timers.cbegin(), m_timers.cend(), [](const auto &timer) { return timer->isRunning(); });
}

bool EscalationService::timerRunning(const QString &escalationId) const
{
    const auto timer = m_timers.value(escalationId);
    return timer && timer->isRunning();
}

void EscalationService::cancel()
{
    // Recordings already in flight are not stopped; one that succeeds afterwards still emits its
    // own event after the cancelled one.
    cancelTimer();
    emitEvent(EscalationEvent::cancelled());
}

void EscalationService::dismissError()
{
    setActionFailed(false);
}

} // namespace quellix
