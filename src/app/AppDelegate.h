#pragma once

#include "account-ui/AuthCoordinatorHost.h"
#include "app/AppEnvironment.h"
#include "app/OnboardingWindowDelegate.h"
#include "base/FreeMemoryRelease.h"
#include "base/LoggerFactory.h"
#include "base/UIMode.h"
#include "links/LinkActionExecutor.h"
#include "model/Escalation.h"
#include "model/Event.h"
#include "model/Incident.h"
#include "state/TestNotificationOutcome.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

class AppModel;
class AppWarningManager;
class AuthCoordinator;
class AuthManager;
class BackgroundTaskScheduler;
class CLIClient;
class EscalationRepository;
class CLIIncidentRepository;
class CoordinatorSyncAdapter;
class IncidentState;
class IntegrationState;
class IntegrationStateSource;
class IslandWindowController;
class NotificationCoordinator;
class NotificationHandler;
class NotificationObserver;
class OnboardingWindowDelegate;
class SystemNotificationService;
class WarningNoticesAdapter;

// Whether the app shows in the taskbar. The desktop has no Dock; the policy is recorded so that
// the launch's choices stay visible (and testable), and windows follow their own flags.
enum class ActivationPolicy { unset, regular, accessory };

// The application delegate: starts the process's services, runs the normal launch that builds
// the store, the scheduler, the notification pipeline and the surfaces, switches between the
// notch and menu-bar modes, answers links, reopen requests and quit. Main thread only; made
// with create() (its callbacks hold it weakly).
class AppDelegate final : public QObject,
                          public AuthCoordinatorHost,
                          public LinkSurfaces,
                          public std::enable_shared_from_this<AppDelegate> {
    Q_OBJECT
public:
    static std::shared_ptr<AppDelegate> create(AppEnvironment environment);
    ~AppDelegate() override;

    // Start-up, in the platform's order.
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();

    // The normal launch: starts it and returns at once (the keychain check is asynchronous).
    void launchNormally(bool setAccessoryPolicy) override;
    // The same, awaitable: ends when the launch completed or stopped at the keychain check.
    QCoro::Task<void> runNormalLaunch(bool setAccessoryPolicy);
    // How long the launch waits for the keychain before it shows the tray and the surface
    // anyway (a locked keyring's unlock prompt may hold the read for minutes).
    static constexpr std::chrono::milliseconds keychainGrace{1000};

    // Surfaces and modes.
    void enableNotch();
    void disableNotch();
    void teardownAll() override;
    // Brings the current surface forward: the wizard, the sign-in window or the integrations
    // window while one is open, else the island or the menu-bar panel.
    void handleAppReopen() override;

    // Onboarding, reopen and quit.
    void showOnboardingWizard();
    bool applicationShouldHandleReopen();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    void applicationWillTerminate();
    // The part of the quit that must be done even when the quit's deadline ends the process:
    // callable on any thread (it touches only files, at paths fixed now); empty when there is none.
    std::function<void()> cleanUpAtQuit() const;
    QCoro::Task<TestNotificationOutcome> testNotificationOutcome();

    // Links: the arguments of a later launch (program name excluded). Without any link among
    // them they are a reopen request. The desktop hands every link over this way (the desktop
    // entry's "%u"), scheme links and https universal links alike, so these two are the only
    // entry points for links.
    void handleLaunchArguments(const QStringList &arguments);
    // The arguments this process was started with: only their links count.
    void handleFirstLaunchArguments(const QStringList &arguments);
    QCoro::Task<void> showIncident(QString incidentId) override;
    void showAuthWindow() override;

    // AuthCoordinatorHost and LinkSurfaces.
    AuthManager *authManager() override;
    void stopTaskScheduler() override;
    void setRegularActivationPolicy(bool regular) override;
    void terminate() override;
    std::unique_ptr<AuthWindow> makeAuthWindow() override;
    void activateApp() override;
    void bringOnboardingForward() override;
    void setAccessoryPolicy() override;

    // Lazily made, kept until quit.
    AppModel *appModel();
    AuthCoordinator *authCoordinator();
    IntegrationState *integrationState();
    // What both surfaces' settings pages reach: the shared objects and the environment's actions.
    SettingsEnvironment settingsEnvironment();

    // What the delegate holds (read by tests and the surfaces' owners).
    IslandWindowController *islandWindowController() const { return m_islandWindowController.get(); }
    const std::shared_ptr<MenuBarSurface> &menuBarController() const { return m_menuBarController; }
    OnboardingWindow *onboardingWindowController() const { return m_onboardingWindowController.get(); }
    const std::shared_ptr<BackgroundTaskScheduler> &taskScheduler() const { return m_taskScheduler; }
    const std::shared_ptr<NotificationCoordinator> &notificationCoordinator() const { return m_notificationCoordinator; }
    const std::shared_ptr<IncidentState> &incidentState() const { return m_incidentState; }
    const std::shared_ptr<CLIIncidentRepository> &incidentRepository() const { return m_incidentRepository; }
    const std::shared_ptr<EscalationRepository> &escalationRepository() const { return m_escalationRepository; }
    const std::shared_ptr<NotificationHandler> &menuBarNotificationHandler() const { return m_menuBarNotificationHandler; }
    const std::shared_ptr<NotificationHandler> &islandNotificationHandler() const { return m_islandNotificationHandler; }
    const std::shared_ptr<SystemNotificationService> &systemNotificationService() const { return m_systemNotificationService; }
    const std::shared_ptr<AppWarningManager> &appWarningManager() const { return m_appWarningManager; }
    const std::shared_ptr<CLIClient> &cliClient() const { return m_cliClient; }
    bool hasLaunched() const { return m_hasLaunched; }
    bool launchedByUpdaterRelaunch() const { return m_launchedByUpdaterRelaunch; }
    ActivationPolicy activationPolicy() const { return m_activationPolicy; }

    // The relaunch-after-update marker in the preferences.
    static const QString updaterRelaunchKey;

signals:
    // A normal launch ended: `completed` false when it stopped at the keychain check or was
    // replaced by a later launch while it waited.
    void normalLaunchFinished(bool completed);

private:
    bool bringOwnWindowForward();
    friend class OnboardingWindowDelegate;
    explicit AppDelegate(AppEnvironment environment);

    std::shared_ptr<CLIClient> makeCLIClient();
    void setActivationPolicy(ActivationPolicy policy);
    // The store, the coordinator and the tray and surface of the current mode (whatever an
    // earlier launch built goes first); the scheduler is made but not started.
    void buildSurfaces();

    std::shared_ptr<SystemNotificationService> setupSystemNotifications(std::shared_ptr<IncidentState> state,
                                                                        std::shared_ptr<EscalationRepository> escalationRepository,
                                                                        std::shared_ptr<NotificationCoordinator> coordinator);
    void setupMenuBarMode(std::shared_ptr<IncidentState> state, std::shared_ptr<CLIIncidentRepository> incidentRepository,
                          std::shared_ptr<EscalationRepository> escalationRepository,
                          std::shared_ptr<AppWarningManager> warningManager, bool autoShow);
    void setupNotchMode(std::shared_ptr<IncidentState> state, std::shared_ptr<CLIIncidentRepository> incidentRepository,
                        std::shared_ptr<EscalationRepository> escalationRepository,
                        std::shared_ptr<AppWarningManager> warningManager);
    void wireEscalationClearing(NotificationHandler &handler);
    // In menu-bar mode a page is in front of the user while its notification can be acted on
    // or the panel shows its prompt.
    bool isReachableFromMenuBar(const QString &escalationId) const;
    void routeOpenIncident(const QString &incidentId);
    void routeOpenEscalation(const Escalation &escalation);
    void routeOpenHypothesisEvent(const Incident &incident, const Event &event);
    void routeTestDismissed();
    void toggleModeFromMenuBar();
    void onboardingAuthenticated();
    void onboardingCompleted(UIMode mode);
    void scheduleWelcomeStep();
    void dropOnboardingWindow();

    static QCoro::Task<TestNotificationOutcome> testNotificationFor(std::weak_ptr<AppDelegate> weakSelf);
    static QCoro::Task<void> refreshAgentConfiguration();
    static QCoro::Task<void> refreshIdentityAndReportLaunch(std::weak_ptr<AppDelegate> weakSelf, bool relaunchedByUpdater);
    static QCoro::Task<void> refreshFeatureAccessAndSkills(std::shared_ptr<IncidentState> state);
    void dispatchLinkAction(LinkAction action);
    void runHeldLinkActions();
    static QCoro::Task<void> runLinkAction(std::weak_ptr<AppDelegate> weakSelf, LinkAction action);

    AppEnvironment m_environment;

    std::unique_ptr<IslandWindowController> m_islandWindowController;
    std::shared_ptr<MenuBarSurface> m_menuBarController;
    std::unique_ptr<OnboardingWindow> m_onboardingWindowController;
    std::unique_ptr<OnboardingWindowDelegate> m_onboardingDelegate;
    std::shared_ptr<AppModel> m_appModel;
    std::shared_ptr<AuthManager> m_authManager;
    std::unique_ptr<AuthCoordinator> m_authCoordinator;
    std::unique_ptr<IntegrationState> m_integrationState;
    // The surfaces re-detect the coding agents through this.
    std::shared_ptr<IntegrationStateSource> m_integrationStateSource;
    std::shared_ptr<BackgroundTaskScheduler> m_taskScheduler;
    std::shared_ptr<NotificationCoordinator> m_notificationCoordinator;
    std::shared_ptr<IncidentState> m_incidentState;
    // Free heap memory goes back to the system after the launch and after large store updates.
    std::unique_ptr<FreeMemoryRelease> m_freeMemory;
    std::shared_ptr<CLIIncidentRepository> m_incidentRepository;
    std::shared_ptr<EscalationRepository> m_escalationRepository;
    std::shared_ptr<NotificationHandler> m_menuBarNotificationHandler;
    std::shared_ptr<NotificationHandler> m_islandNotificationHandler;
    std::shared_ptr<SystemNotificationService> m_systemNotificationService;
    // Ends the panel's prompt when its escalation is cleared anywhere.
    std::shared_ptr<NotificationObserver> m_menuBarPromptObserver;
    std::shared_ptr<AppWarningManager> m_appWarningManager;
    // The periodic tasks reach the coordinator and the warning manager through these.
    std::shared_ptr<CoordinatorSyncAdapter> m_syncNotifications;
    std::shared_ptr<WarningNoticesAdapter> m_syncNotices;
    std::shared_ptr<CLIClient> m_cliClient;
    std::unique_ptr<LinkActionExecutor> m_linkExecutor;
    // Link actions that arrived while no launch had built the store and the surfaces.
    QList<LinkAction> m_heldLinkActions;
    static constexpr qsizetype kMaxHeldLinkActions = 32;
    // A completed launch's graph stands (until a session expiry stops it).
    bool m_graphBuilt = false;
    bool m_hasLaunched = false;
    bool m_launchedByUpdaterRelaunch = false;
    ActivationPolicy m_activationPolicy = ActivationPolicy::unset;
    // Counts normal launches, so that one waiting at the keychain check gives way to a later one.
    quint64 m_launchGeneration = 0;
    // The launch whose surfaces stand while its keychain check still waits (0: none).
    quint64 m_surfacesBuiltBy = 0;
    OLogger m_log;
};

} // namespace quellix
