#pragma once

#include "menubar/MenuBarRootView.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace quellix {

class AppModel;
class AppWarningManager;
class AuthManager;
class EscalationRepository;
class IncidentRepository;
class IncidentState;
class IntegrationStateSource;
class MenuBarViewModel;

// The menu-bar surface as the application delegate drives it: the status item with its panel
// and the panel's view model. Main thread only.
class MenuBarSurface {
public:
    virtual ~MenuBarSurface() = default;
    // Creates the status item and the panel's content; the surface works only after this.
    virtual void setup() = 0;
    // Opens the panel unless it is visible.
    virtual void show() = 0;
    // Keeps the panel open against outside clicks and screen changes, then show().
    virtual void showPersistent() = 0;
    // Removes the status item, hides the panel and stops every monitor and subscription.
    virtual void teardown() = 0;
    virtual MenuBarViewModel &viewModel() = 0;
};

// What a menu-bar surface is built from.
struct MenuBarSurfaceParts {
    std::shared_ptr<IncidentState> incidentState;
    std::shared_ptr<IncidentRepository> incidentRepository;
    std::shared_ptr<EscalationRepository> escalationRepository;
    std::shared_ptr<AppModel> appModel;
    std::shared_ptr<AuthManager> authManager;
    std::shared_ptr<IntegrationStateSource> integrationState;
    std::shared_ptr<AppWarningManager> warningManager;
    // The panel's mode switch.
    std::function<void()> onSwitchToNotch;
    // The settings screens (the menu, the workspace panel, the update settings).
    MenuBarRootView::ScreenFactory settingsScreens;
};

using MenuBarSurfaceFactory = std::function<std::shared_ptr<MenuBarSurface>(MenuBarSurfaceParts)>;

} // namespace quellix
