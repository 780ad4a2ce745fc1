#pragma once

#include "base/LoggerFactory.h"
#include "base/TimerSource.h"
#include "core/AutoCollapseTimer.h"
#include "core/EscalationRepository.h"
#include "model/Escalation.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace quellix {

// What the service tells its owner about one prompt.
struct EscalationEvent {
    enum class Kind { pinned, dismissed, timedOut, cancelled };
    Kind kind = Kind::dismissed;
    QString incidentId;   // for pinned: the incident to pin
    QString escalationId; // the escalation answered or timed out; empty for cancelled

    static EscalationEvent pinned(QString incidentId, QString escalationId = {})
    {
        return {Kind::pinned, std::move(incidentId), std::move(escalationId)};
    }
    static EscalationEvent dismissed(QString escalationId = {}) { return {Kind::dismissed, {}, std::move(escalationId)}; }
    static EscalationEvent timedOut(QString escalationId = {}) { return {Kind::timedOut, {}, std::move(escalationId)}; }
    static EscalationEvent cancelled() { return {Kind::cancelled, {}, {}}; }
    bool operator==(const EscalationEvent &) const = default;
};

// Carries out the user's answer to one escalation prompt: records it through the repository
// and, only when that succeeded, tracks it, opens what it needs and reports the outcome.
// Runs the prompts' 300-second time-outs, one countdown per escalation, so that a prompt taken
// off screen keeps its own while another one shows; an answer ends its escalation's countdown.
// Main thread only; held by shared_ptr, and an answer in flight keeps the service alive until
// it completes.
class EscalationService : public QObject, public std::enable_shared_from_this<EscalationService> {
    Q_OBJECT
    Q_PROPERTY(bool actionFailed READ actionFailed NOTIFY actionFailedChanged)

public:
    static constexpr double promptTimeout = 300;

    static std::shared_ptr<EscalationService> create(std::shared_ptr<EscalationRepository> repository,
                                                     std::shared_ptr<TimerSource> timers = TimerSource::system());
    // Pending time-outs end with the service: a waiting timer holds itself and its timer source,
    // and no prompt of a service that is gone is left to answer.
    ~EscalationService() override;

    // Set by the owner; events are dropped while it is empty.
    std::function<void(const EscalationEvent &)> onEvent;

    bool actionFailed() const { return m_actionFailed; }

    // Records one action; true on success. On failure logs, raises actionFailed, returns false.
    QCoro::Task<bool> recordAction(Escalation escalation, EscalationAction action);

    // The six answers: each returns at once and records in the background.
    void ack(const Escalation &escalation);
    void ackAndPin(const Escalation &escalation);
    void pin(const Escalation &escalation);
    void dismiss(const Escalation &escalation);
    void markUnavailable(const Escalation &escalation);
    void openInBrowser(const Escalation &escalation);

    // Starts the escalation's countdown, replacing one it already had.
    void startTimer(const QString &escalationId, std::function<void()> onTimeout);
    // Ends every countdown.
    void cancelTimer();
    void cancelTimer(const QString &escalationId);
    void cancel();
    void dismissError();

    bool timerRunning() const;
    bool timerRunning(const QString &escalationId) const;

Q_SIGNALS:
    void actionFailedChanged(bool actionFailed);

private:
    EscalationService(std::shared_ptr<EscalationRepository> repository, std::shared_ptr<TimerSource> timers);

    void setActionFailed(bool failed);
    void emitEvent(const EscalationEvent &event);
    // Records `action` and, on success, runs `onSuccess`; nobody awaits it.
    void answer(Escalation escalation, EscalationAction action, std::function<void()> onSuccess);
    static QCoro::Task<> answerTask(std::shared_ptr<EscalationService> self, Escalation escalation,
                                    EscalationAction action, std::function<void()> onSuccess);

    std::shared_ptr<EscalationRepository> m_repository;
    std::shared_ptr<TimerSource> m_timerSource;
    OLogger m_log;
    bool m_actionFailed = false;
    QHash<QString, std::shared_ptr<AutoCollapseTimer>> m_timers;
};

} // namespace quellix
