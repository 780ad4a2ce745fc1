/*
 * Runs the "user-state-json" command and hands the user state it returns to the incident state,
 * ending quietly when that state is gone or the command throws.
 */
#include "state/UserStateSyncTask.h"

#include "base/QuellixError.h"
#include "core/GoCommandRunner.h"
#include "model/UserStateResponse.h"
#include "state/IncidentState.h"

namespace quellix {

UserStateSyncTask::UserStateSyncTask(std::weak_ptr<IncidentState> incidentState)
    : m_incidentState(std::move(incidentState)), m_log(LoggerFactory::logger(QStringLiteral("user-state")))
{
}

QCoro::Task<void> UserStateSyncTask::execute(std::stop_token cancel)
{
    // The strong pointer lives in the coroutine frame, so the state outlasts the suspension at
    // co_await below.
    const std::shared_ptr<IncidentState> incidentState = m_incidentState.lock();
    if (!incidentState)
        co_return;
    try {
        QCoro::Task<UserStateResponse> run =
            GoCommandRunner::run<UserStateResponse>(QStringLiteral("user-state-json"), {}, RunControl::stoppable(cancel));
        const UserStateResponse response = co_await run;
        incidentState->updateSeatType(response.user.userState);
    } catch (const std::exception &error) {
        // Logged and not rethrown, so a failed run ends like a finished one.
        m_log.error(QStringLiteral("[UserStateSync] Error: ") + describeException(error));
    }
}

} // namespace quellix
