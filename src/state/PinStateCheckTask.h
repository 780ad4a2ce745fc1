#pragma once

#include "base/LoggerFactory.h"
#include "core/IncidentRepository.h"
#include "state/ScheduledTask.h"

#include <memory>
#include <optional>

namespace quellix {

class IncidentState;
class SyncNotifications;

// Keeps the store's pinned incident in line with the pin the tool keeps, so that a pin set or
// cleared through the tool shows up within seconds. Quiet while a prompt is up or a surface is
// expanded. A newly seen pin is applied with the incident and the events of its app state.
class PinStateCheckTask final : public ScheduledTask {
public:
    PinStateCheckTask(std::weak_ptr<IncidentState> incidentState, std::weak_ptr<SyncNotifications> coordinator,
                      std::shared_ptr<IncidentRepository> incidentRepository);

    QString id() const override { return QStringLiteral("pin-state-check"); }
    double interval() const override { return 3; }
    double timeout() const override { return 5; }
    QCoro::Task<void> execute(std::stop_token cancel) override;

    // The tool's pin that this task last applied to the store.
    const std::optional<QString> &lastFetchedIncidentId() const { return m_lastFetchedIncidentId; }

private:
    std::weak_ptr<IncidentState> m_incidentState;
    std::weak_ptr<SyncNotifications> m_coordinator;
    std::shared_ptr<IncidentRepository> m_incidentRepository;
    OLogger m_log;
    std::optional<QString> m_lastFetchedIncidentId;
};

} // namespace quellix
