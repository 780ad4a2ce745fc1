#pragma once

#include "base/LoggerFactory.h"
#include "links/LinkAction.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace quellix {

class CLIClient;

// The surfaces and windows a link can reach; implemented by the application delegate.
class LinkSurfaces {
public:
    virtual ~LinkSurfaces() = default;
    // Opens the sign-in window unless one is showing.
    virtual void showAuthWindow() = 0;
    // Brings the app forward, ignoring other apps.
    virtual void activateApp() = 0;
    virtual void handleAppReopen() = 0;
    // Raises the onboarding window when there is one.
    virtual void bringOnboardingForward() = 0;
    // No taskbar presence (the accessory policy).
    virtual void setAccessoryPolicy() = 0;
    // Fetches the incident and shows it in the surface of the current mode.
    virtual QCoro::Task<void> showIncident(QString incidentId) = 0;
};

// The part of the central store a link reaches.
class LinkStore {
public:
    virtual ~LinkStore() = default;
    virtual QCoro::Task<void> pinIncidentById(QString incidentId) = 0;
};

// Carries out a decided LinkAction. The store and the tool are looked up when the action
// starts (either may be absent before the normal launch); URLs open through SafeURL only.
// Main thread.
class LinkActionExecutor {
public:
    using StoreSource = std::function<std::shared_ptr<LinkStore>()>;
    using ToolSource = std::function<std::shared_ptr<CLIClient>()>;

    LinkActionExecutor(LinkSurfaces &surfaces, StoreSource store, ToolSource tool);

    QCoro::Task<void> execute(LinkAction action);

private:
    QCoro::Task<void> pin(QString incidentId);
    QCoro::Task<void> resolveAndOpen(QString code);

    LinkSurfaces &m_surfaces;
    StoreSource m_store;
    ToolSource m_tool;
    OLogger m_log;
};

} // namespace quellix
