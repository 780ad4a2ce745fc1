/*
 * Wraps another repository and forwards only the first answer for each escalation id. The id is
 * claimed before the inner call and released if that call throws, which allows a retry.
 */
#include "core/AnswerOnceEscalationRepository.h"

#include <QScopeGuard>

namespace quellix {

AnswerOnceEscalationRepository::AnswerOnceEscalationRepository(std::shared_ptr<EscalationRepository> inner)
    : m_inner(std::move(inner)), m_log(LoggerFactory::logger(QStringLiteral("escalation")))
{
}

QCoro::Task<void> AnswerOnceEscalationRepository::recordAction(QString escalationId, std::optional<QString> incidentId,
                                                               EscalationAction action, RunControl control)
{
    if (m_answered.contains(escalationId)) {
        m_log.info(QStringLiteral("[EscalationRepository] Escalation ") + escalationId
                   + QStringLiteral(" is already answered; not sending '") + rawValue(action) + QStringLiteral("'"));
        co_return;
    }
    // Claimed before the first suspension, so a second call arriving during the await is already
    // turned away.
    m_answered.insert(escalationId);
    ++s_recordingsUnderWay;
    // Counts down on success and on exception alike.
    const auto ended = qScopeGuard([] { --s_recordingsUnderWay; });
    try {
        QCoro::Task<void> recording = m_inner->recordAction(escalationId, std::move(incidentId), action, std::move(control));
        co_await recording;
    } catch (...) {
        m_answered.remove(escalationId);
        throw;
    }
}

} // namespace quellix
