#pragma once

#include "base/TimerSource.h"
#include "island/IslandViewModel.h"
#include "island/IslandWindow.h"
#include "island/WindowPhaseController.h"
#include "platform/Screens.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace quellix {

class AppWarningManager;
class IncidentRepository;
class IncidentState;
class IntegrationStateSource;
class NotificationHandler;
class IslandView;

// Builds the island: its view model, phase machine and window, wires them together, places
// the window at its collapsed frame and keeps it on the preferred screen as screens come, go
// and change and when the machine wakes from sleep. It does not show the window: the caller
// does. Main thread only.
//
// The application model and the sign-in manager are held (weakly) for the pages that need
// them; they are plain QObjects here because their types live above this library.
class IslandWindowController final : public QObject {
    Q_OBJECT

public:
    IslandWindowController(const platform::ScreenInfo &screen, QObject *appModel, QObject *authManager,
                           std::shared_ptr<IncidentState> incidentState,
                           std::shared_ptr<IncidentRepository> incidentRepository,
                           std::shared_ptr<NotificationHandler> notificationHandler,
                           std::shared_ptr<IntegrationStateSource> integrationState,
                           std::shared_ptr<AppWarningManager> warningManager,
                           std::shared_ptr<TimerSource> timers = TimerSource::system(), QObject *parent = nullptr);
    ~IslandWindowController() override;

    IslandWindow *window() const { return m_window.get(); }
    IslandView *view() const { return m_view; }
    const std::shared_ptr<IslandViewModel> &viewModel() const { return m_viewModel; }
    WindowPhaseController &phaseController() { return m_phaseController; }
    const platform::ScreenInfo &currentScreen() const { return m_currentScreen; }
    QObject *appModel() const { return m_appModel; }
    QObject *authManager() const { return m_authManager; }
    const std::shared_ptr<IntegrationStateSource> &integrationState() const { return m_integrationState; }

    // Places the island on the screen the display preference resolves now.
    void refreshScreen();
    // Places the island on `screen`.
    void moveToScreen(const platform::ScreenInfo &screen);

    // Test seam: the bus logind's PrepareForSleep is heard on (the system bus when unset), and
    // a fresh "bus unavailable" report.
    static void setSleepBusForTesting(std::optional<QDBusConnection> bus);

public Q_SLOTS:
    // logind's PrepareForSleep: after a resume (`start` false) the screens are resolved again.
    void handlePrepareForSleep(bool start);

private:
    void watchScreens();
    void watchScreen(QScreen *screen);
    void watchSleep();

    WindowPhaseController m_phaseController;
    platform::ScreenInfo m_currentScreen;
    QPointer<QObject> m_appModel;
    QPointer<QObject> m_authManager;
    std::shared_ptr<IntegrationStateSource> m_integrationState;
    std::shared_ptr<IslandViewModel> m_viewModel;
    std::unique_ptr<IslandWindow> m_window;
    IslandView *m_view = nullptr; // a child of the window
};

} // namespace quellix
