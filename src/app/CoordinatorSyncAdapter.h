#pragma once

#include "state/SyncNotifications.h"

#include <memory>

namespace quellix {

class NotificationCoordinator;

// Lets the periodic tasks reach the notification coordinator of the launch that built them.
// Holds the coordinator weakly: once the launch's graph is replaced, every question answers as
// if no surface existed and every offer is dropped.
class CoordinatorSyncAdapter final : public SyncNotifications {
public:
    explicit CoordinatorSyncAdapter(std::weak_ptr<NotificationCoordinator> coordinator);

    bool anyDelegateShowingEscalation() const override;
    bool hasCollapsedDelegate() const override;
    bool allDelegatesCollapsed() const override;
    bool escalationAwaitsShowing() const override;
    void escalationFound(const Escalation &escalation) override;
    void updateListedEscalations(const QList<Escalation> &listed) override;
    std::optional<Escalation> escalationToOffer(const QList<Escalation> &escalations) const override;
    void newEventFound(const Incident &incident, const Event &event) override;

private:
    std::weak_ptr<NotificationCoordinator> m_coordinator;
};

} // namespace quellix
