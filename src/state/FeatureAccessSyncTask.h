#pragma once

#include "state/ScheduledTask.h"

#include <memory>

namespace quellix {

class IncidentState;

// Refreshes the user's feature flags every quarter of an hour; the store applies them and
// handles its own failures, so this task reports nothing.
class FeatureAccessSyncTask final : public ScheduledTask {
public:
    explicit FeatureAccessSyncTask(std::weak_ptr<IncidentState> incidentState);

    QString id() const override { return QStringLiteral("feature-access-sync"); }
    double interval() const override { return 900; }
    double timeout() const override { return 15; }
    QCoro::Task<void> execute(std::stop_token cancel) override;

private:
    std::weak_ptr<IncidentState> m_incidentState;
};

} // namespace quellix
