#pragma once

#include "base/LoggerFactory.h"
#include "core/AppStateProbeService.h"
#include "model/AppStateResponse.h"
#include "model/EventType.h"
#include "state/ScheduledTask.h"

#include <QDateTime>
#include <QSet>
#include <functional>
#include <memory>

namespace quellix {

class IncidentState;
class SyncNotices;
class SyncNotifications;

// The heartbeat towards the service: polls "app-state-json" and spreads the response over the
// store, the notification coordinator and the server-notice manager. Keeps the poll cursor
// (reset every 600 s for a full fetch), skips quiet users, asks the probe whether anything
// changed, follows the pinned incident to its end and offers at most one new event of it and
// the first escalation per fetch. Pages must not wait for an alert to be closed, so it runs while
// a modal window is open.
class AppStateSyncTask final : public ScheduledTask {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr double fullFetchInterval = 600;
    // Event types that are not offered while the user is in the incident's active call.
    static const QSet<EventType::Value> notifiableCallEventTypes;

    // `clock` gives the current time (UTC) for the cursor and the 600 s reset; the system
    // clock when empty.
    AppStateSyncTask(std::weak_ptr<IncidentState> incidentState, std::weak_ptr<SyncNotifications> coordinator,
                     std::weak_ptr<SyncNotices> warningManager, std::shared_ptr<AppStateProbeService> appStateProbe,
                     Clock clock = {});

    QString id() const override { return QStringLiteral("app-state-sync"); }
    double interval() const override { return 5; }
    double timeout() const override { return 15; }
    bool runsWhileModal() const override { return true; }
    QCoro::Task<void> execute(std::stop_token cancel) override;

private:
    static QCoro::Task<AppStateResponse> fetchAppState(std::shared_ptr<IncidentState> incidentState,
                                                       std::optional<QString> pinnedId, std::stop_token cancel);
    void handleEscalations(const AppStateResponse &response, SyncNotifications &coordinator) const;
    void handleTerminalStatus(const AppStateResponse &response, const std::shared_ptr<IncidentState> &incidentState,
                              quint64 pinSeq) const;
    void handleEventNotifications(const AppStateResponse &response, const IncidentState &incidentState,
                                  SyncNotifications &coordinator) const;

    std::weak_ptr<IncidentState> m_incidentState;
    std::weak_ptr<SyncNotifications> m_coordinator;
    std::weak_ptr<SyncNotices> m_warningManager;
    std::shared_ptr<AppStateProbeService> m_appStateProbe;
    Clock m_clock;
    OLogger m_log;
    QDateTime m_lastFullFetchAt;
};

} // namespace quellix
