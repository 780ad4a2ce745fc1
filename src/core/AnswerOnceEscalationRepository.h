#pragma once

#include "base/LoggerFactory.h"
#include "core/EscalationRepository.h"

#include <QSet>
#include <memory>

namespace quellix {

// Lets every escalation be answered once. All the app's ways to answer (the prompts on either
// surface, the notification's buttons, the prompt's time-out) record through one of these, so
// that an escalation answered on one surface is not answered again on another, nor twice by a
// double click. An answer being recorded counts as given; one that failed does not, so the
// user can answer again. A second answer is not sent and completes as if recorded: the prompt
// that gave it ends like the first one's did. Main thread only.
class AnswerOnceEscalationRepository final : public EscalationRepository {
public:
    explicit AnswerOnceEscalationRepository(std::shared_ptr<EscalationRepository> inner);

    QCoro::Task<void> recordAction(QString escalationId, std::optional<QString> incidentId, EscalationAction action,
                                   RunControl control = {}) override;

    // An answer for it has been recorded or is being recorded.
    bool isAnswered(const QString &escalationId) const { return m_answered.contains(escalationId); }
    // Answers of every such repository whose recording has not ended yet. A recording's end and
    // the resumption of the caller waiting for it happen in one turn of the event loop, so a look
    // between two events that finds none also finds every answer's outcome taken in.
    static int recordingsUnderWay() { return s_recordingsUnderWay; }

private:
    std::shared_ptr<EscalationRepository> m_inner;
    QSet<QString> m_answered;
    OLogger m_log;
    static inline int s_recordingsUnderWay = 0;
};

} // namespace quellix
