/*
 * Records an escalation action by checking the ids, running one subcommand and turning a negative
 * response into an exception. Returning normally therefore means the tool reported success.
 */
#include "core/EscalationRepository.h"

#include "core/GoCommandRunner.h"
#include "core/OutsideIdentifier.h"
#include "model/EscalationActionResponse.h"

namespace quellix {

// The base class is initialised before the members, so the message is built from both strings
// before they are moved away.
EscalationActionRefusedError::EscalationActionRefusedError(QString escalationId, QString action)
    : QuellixError(QStringLiteral("The service did not record the action '%1' for escalation %2").arg(action, escalationId)),
      m_escalationId(std::move(escalationId)), m_action(std::move(action))
{
}

CLIEscalationRepository::CLIEscalationRepository()
    : m_log(LoggerFactory::logger(QStringLiteral("escalation")))
{
}

QCoro::Task<void> CLIEscalationRepository::recordAction(QString escalationId, std::optional<QString> incidentId,
                                                        EscalationAction action, RunControl control)
{
    OutsideIdentifier::require(m_log, QStringLiteral("escalation id"), escalationId);
    // An absent incident id is deliberately sent as the empty argument; a present one is checked.
    if (incidentId)
        OutsideIdentifier::require(m_log, QStringLiteral("incident id"), *incidentId);
    const QString raw = rawValue(action);
    // The arguments are positional. Without an incident id the list is {escalation id, "",
    // action}; leaving out the empty entry would shift the action into second place.
    const QStringList args{escalationId, incidentId.value_or(QString()), raw};
    QCoro::Task<EscalationActionResponse> run =
        GoCommandRunner::run<EscalationActionResponse>(QStringLiteral("escalation-action"), args, std::move(control));
    const EscalationActionResponse response = co_await run;
    // A run can end and decode properly yet carry success == false, so this check is separate from
    // the run's own failures.
    if (!response.success)
        throw EscalationActionRefusedError(escalationId, raw);
    m_log.debug(QStringLiteral("[EscalationRepository] Recorded action '") + raw + QStringLiteral("' for escalation ")
                + escalationId);
}

} // namespace quellix
