#pragma once

#include "base/LoggerFactory.h"
#include "base/QuellixError.h"
#include "core/EscalationAction.h"
#include "core/RunControl.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

// Records the user's answer to an escalation. The optional run control cancels the run or sets
// its deadline; without one the run ends at the default deadline.
class EscalationRepository {
public:
    virtual ~EscalationRepository() = default;
    virtual QCoro::Task<void> recordAction(QString escalationId, std::optional<QString> incidentId,
                                           EscalationAction action, RunControl control = {}) = 0;
};

// EscalationRepository over the command-line tool ("escalation-action"). A response whose
// "success" is false fails with EscalationActionRefusedError.
class CLIEscalationRepository final : public EscalationRepository {
public:
    CLIEscalationRepository();
    QCoro::Task<void> recordAction(QString escalationId, std::optional<QString> incidentId,
                                   EscalationAction action, RunControl control = {}) override;

private:
    OLogger m_log;
};

// The tool ran and answered, but reported that the action was not recorded.
class EscalationActionRefusedError : public QuellixError {
public:
    EscalationActionRefusedError(QString escalationId, QString action);
    const QString &escalationId() const { return m_escalationId; }
    const QString &action() const { return m_action; }

private:
    QString m_escalationId;
    QString m_action;
};

} // namespace quellix
