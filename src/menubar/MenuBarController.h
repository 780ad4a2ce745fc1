#pragma once

#include "base/LoggerFactory.h"
#include "base/TimerSource.h"
#include "menubar/MenuBarPanelPlacement.h"
#include "menubar/MenuBarRootView.h"
#include "platform/PointerSource.h"
#include "platform/StatusItem.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quellix {

class AppWarningManager;
class EscalationRepository;
class EventMonitor;
class IncidentRepository;
class IncidentState;
class IntegrationStateSource;
class MenuBarDialogs;
class MenuBarDropdownController;
class MenuBarPanel;
class MenuBarPanelHost;
class MenuBarViewModel;

// What the menu-bar controller takes besides its collaborators.
struct MenuBarControllerOptions {
    std::shared_ptr<TimerSource> timers = TimerSource::system();
    // Ends the application ("Quit", 0.2 s after the panel closed); Qt's quit by default.
    std::function<void()> quit;
    // The test-notification dialogs; alerts of the platform's dialogs service by default.
    std::shared_ptr<MenuBarDialogs> dialogs;
    // Opens the desktop's notification settings (offered by the notifications-off alert).
    std::function<void()> onOpenNotificationSettings;
    // The settings screens, from the settings library; without it those screens show only
    // their header.
    MenuBarRootView::ScreenFactory settingsScreens;
    // The detail's "Debug in" control and its shared model, from the coding-agent
    // integrations; without them the detail shows no such control.
    std::function<std::shared_ptr<QObject>()> makeDebugInModel;
    MenuBarRootView::DebugInFactory debugInControl;
    // A monotonic clock (tests replace it).
    std::function<std::chrono::milliseconds()> now;
};

// The app's presence in the desktop's tray: the status item (the app's badge, and the pinned
// incident's reference as its tooltip) and the panel that opens under it. It opens and closes
// the panel, closes it on clicks elsewhere (the app losing activation counts as one, and so,
// for a panel that bypasses the window manager, does the desktop activating another window) and on
// screen changes and desktop switches unless it is persistent (a persistent panel is placed
// again for the screen as it now is), keeps the filter dropdown in step with the store's
// flag and the view model in step with the pin. Main thread only.
//
// With no tray host the item cannot be shown: that is logged once, and the panel stays
// reachable through the other entry points (notifications, links, a second launch), opening at
// the top-right corner of the preferred screen.
class MenuBarController final : public QObject {
    Q_OBJECT

public:
    using Options = MenuBarControllerOptions;

    // A tray click that arrives this soon after an outside click closed the panel is the second
    // half of that same click (the tray's host is another window) and does not reopen it.
    static constexpr std::chrono::milliseconds kTrayClickGrace{500};

    // `appModel` and `authManager` are handed to the settings screens' environment; the panel
    // itself reads neither, so any object (or none) will do until those screens exist.
    MenuBarController(std::shared_ptr<QObject> appModel, std::shared_ptr<QObject> authManager,
                      std::shared_ptr<IncidentState> incidentState, std::shared_ptr<IncidentRepository> incidentRepository,
                      std::shared_ptr<EscalationRepository> escalationRepository,
                      std::shared_ptr<IntegrationStateSource> integrationState,
                      std::shared_ptr<AppWarningManager> warningManager, std::function<void()> onSwitchToNotch,
                      Options options = {}, QObject *parent = nullptr);
    ~MenuBarController() override;

    // Creates the status item, hosts the root view in the panel, attaches the dropdown and
    // subscribes to the store, the view model and screen changes. Called once after construction.
    void setup();
    // Undoes setup(): subscriptions, click monitor, dropdown, status item, hosted view; hides
    // the panel without ending its content.
    void teardown();
    // Opens the panel under the status item unless it is visible.
    void show();
    // Keeps the panel open on outside clicks, screen changes and desktop switches, then show().
    void showPersistent();
    void restoreTransientBehavior();
    // Closes the panel when it is visible.
    void close();
    void toggle();
    // The status item's action.
    void statusItemClicked();

    const std::shared_ptr<MenuBarViewModel> &viewModel() const { return m_viewModel; }

    // State, for the app and for tests.
    bool isPersistent() const { return m_persistent; }
    bool isPanelVisible() const;
    bool isClickMonitorRunning() const;
    MenuBarPanel *panel() const { return m_panel; }
    MenuBarRootView *rootView() const { return m_root; }
    platform::StatusItem *statusItem() const { return m_statusItem.get(); }
    MenuBarDropdownController *dropdownController() const { return m_dropdown; }
    const std::shared_ptr<QObject> &appModel() const { return m_appModel; }
    const std::shared_ptr<QObject> &authManager() const { return m_authManager; }

private:
    void showPanel(std::optional<QPoint> pointerAtClick = std::nullopt);
    void closePanel();
    // Under the tray item (or in the corner), as tall as its content up to the room left below
    // its top edge on the screen.
    void placePanel();
    MenuBarPanelPlacement::Frame panelFrame(std::optional<QPoint> pointerAtClick) const;
    void fitPanelToContent();
    void startClickMonitor();
    void stopClickMonitor();
    void handleClickOutside(const platform::PointerEvent &event);
    // A menu that the panel's content popped up (the "Debug in" chevron's), or one of its submenus.
    bool isMenuOfPanel(const QWindow *window) const;
    void closePanelOnScreenChange();
    void createStatusItem();
    void updateStatusItemAppearance();
    void setupPanelContent();
    void observeScreenChanges();
    void watchScreen(QScreen *screen);
    void applyFilterDropdownFlag();

    std::shared_ptr<QObject> m_appModel;
    std::shared_ptr<QObject> m_authManager;
    std::shared_ptr<IncidentState> m_incidentState;
    std::shared_ptr<IncidentRepository> m_incidentRepository;
    std::shared_ptr<IntegrationStateSource> m_integrationState;
    std::shared_ptr<AppWarningManager> m_warningManager;
    std::function<void()> m_onSwitchToNotch;
    Options m_options;
    OLogger m_log;

    std::shared_ptr<MenuBarViewModel> m_viewModel;
    std::shared_ptr<MenuBarPanelHost> m_host;
    std::shared_ptr<MenuBarDialogs> m_dialogs;
    std::unique_ptr<platform::StatusItem> m_statusItem;
    MenuBarPanel *m_panel;
    MenuBarRootView *m_root = nullptr;
    MenuBarDropdownController *m_dropdown;
    std::unique_ptr<EventMonitor> m_clickMonitor;
    QList<QMetaObject::Connection> m_connections;
    bool m_persistent = false;
    bool m_setUp = false;
    std::optional<std::chrono::milliseconds> m_closedByOutsideClickAt;
    // The pointer at the click that opened the panel (where a tray reports no geometry).
    std::optional<QPoint> m_pointerAtClick;
};

} // namespace quellix
