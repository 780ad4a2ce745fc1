/*
 * Declares a scheduled task that holds the incident state weakly and locks it only while a run is
 * in progress.
 */
#pragma once

#include "base/LoggerFactory.h"
#include "state/ScheduledTask.h"

#include <memory>

namespace quellix {

class IncidentState;

// Refreshes the user's seat type once a day from "user-state-json".
class UserStateSyncTask final : public ScheduledTask {
public:
    explicit UserStateSyncTask(std::weak_ptr<IncidentState> incidentState);

    QString id() const override { return QStringLiteral("user-state-sync"); }
    // In seconds: 24 * 60 * 60.
    double interval() const override { return 86400; }
    double timeout() const override { return 15; }
    QCoro::Task<void> execute(std::stop_token cancel) override;

private:
    // Weak, so a waiting task does not keep the state alive.
    std::weak_ptr<IncidentState> m_incidentState;
    OLogger m_log;
};

} // namespace quellix
