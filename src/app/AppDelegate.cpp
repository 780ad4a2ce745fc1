/*
 * Runs the desktop app from start-up to quit: it builds the incident store, the scheduler, the
 * notification coordinator and the two surfaces, wires them together by callbacks and takes them
 * down again. applicationDidFinishLaunching() leads either to the onboarding wizard or to
 * runNormalLaunch(), which waits for the keychain, has buildSurfaces() make the graph, then
 * registers the polling tasks and starts them. The coordinator presents pages through a delegate
 * handler, the island's or the menu bar's, and switching modes moves that role while the store and
 * the scheduler stay. Links that need the graph are held until a launch sets m_graphBuilt.
 * Callbacks lock a weak pointer to the delegate when they fire, so the delegate must be owned by a
 * shared_ptr from the start.
 */
#include "app/AppDelegate.h"

#include "app/AppFeatureAccessEffects.h"
#include "app/AppModel.h"
#include "account-ui/AuthCoordinator.h"
#include "account/AuthManager.h"
#include "account-ui/AuthWindowPresenter.h"
#include "app/CoordinatorSyncAdapter.h"
#include "app/IntegrationStateRefresher.h"
#include "account/KeychainProfileHelper.h"
#include "account/KeychainSessionTokenManager.h"
#include "updater/Relaunch.h"
#include "reset/ResetManager.h"
#include "updater/UpdateManager.h"
#include "app/WarningNoticesAdapter.h"
#include "base/AnalyticsEvents.h"
#include "base/AppInfo.h"
#include "base/Constants.h"
#include "base/DisplayPreference.h"
#include "base/FileRemoval.h"
#include "base/ProfileIdentity.h"
#include "base/LaunchAtLoginManager.h"
#include "base/SandboxContainerMigration.h"
#include "base/Settings.h"
#include "base/UITestMode.h"
#include "core/AnswerOnceEscalationRepository.h"
#include "design/AppIcon.h"
#include "core/AppStateProbeService.h"
#include "core/CLIIncidentRepository.h"
#include "core/CLIInstaller.h"
#include "core/EscalationRepository.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/IntegrationState.h"
#include "integrations-ui/IntegrationSetupWindow.h"
#include "island/IslandView.h"
#include "onboarding/WelcomeView.h"
#include "island/IslandViewModel.h"
#include "island/IslandWindow.h"
#include "island/IslandView.h"
#include "island/IslandWindowController.h"
#include "settings/SettingsScreens.h"
#include "menubar/MenuBarViewModel.h"
#include "state/AppStateSyncTask.h"
#include "state/AppWarningManager.h"
#include "state/BackgroundTaskScheduler.h"
#include "state/FeatureAccessSyncTask.h"
#include "state/IncidentState.h"
#include "state/NotificationCoordinator.h"
#include "state/NotificationHandler.h"
#include "state/PinStateCheckTask.h"
#include "state/SystemNotificationService.h"
#include "state/UserStateSyncTask.h"
#include "views/DebugInButtonModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace quellix {

using namespace Qt::StringLiterals;

namespace {

// A start that finds this missing or false shows the wizard. Both onboarding hand-offs write it
// true.
const QString kSetupCompleted = u"SetupCompleted"_s;
// Remembers that the panel's one automatic opening has been scheduled, so that later builds of the
// menu bar leave the panel closed.
const QString kMenuBarFirstOpenComplete = u"MenuBarFirstOpenComplete"_s;
const QString kQuitAlwaysKeepsWindows = u"NSQuitAlwaysKeepsWindows"_s;
constexpr std::chrono::milliseconds kPanelAutoOpenDelay{500};
constexpr std::chrono::milliseconds kWelcomeDelay{300};

// Gives the launch event and the pulse a non-empty version even when the application object
// carries none.
QString appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? u"unknown"_s : version;
}

// The investigations cache inside the tool's folder.
QString investigationsFolder()
{
    // Start-up restricts the permissions of this folder and quitting removes it, so both go
    // through this one function to name the same path.
    return Constants::CLI::installDirectory() + u"/invs"_s;
}

// Removes the investigations folder; the reason when it could not.
std::optional<QString> removeInvestigations(const QString &folder)
{
    const QFileInfo info(folder);
    // QFileInfo::exists() follows symbolic links and is false for a dangling one, so the second
    // test lets such a link through to the removal. A folder that is not there counts as success
    // and gives no reason.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    return removeItem(folder);
}

// The menu-bar panel hears of every escalation cleared anywhere (answered from its
// notification or on the island, no longer listed), so that its prompt cannot give a second,
// contradictory answer. The panel exists in both modes; it is not a delegate of the coordinator.
class MenuBarPromptObserver final : public NotificationObserver {
public:
    explicit MenuBarPromptObserver(std::weak_ptr<MenuBarSurface> surface) : m_surface(std::move(surface)) {}
    void escalationPresented(const Escalation &) override {}
    void eventPresented(const Incident &, const Event &) override {}
    void escalationCleared(const QString &id) override
    {
        if (const auto surface = m_surface.lock())
            surface->viewModel().endEscalationPrompt(id);
    }

private:
    // Weak, so that an observer registered with the coordinator does not keep a panel alive after
    // its teardown.
    std::weak_ptr<MenuBarSurface> m_surface;
};

} // namespace

// Initialised with the program's statics, so markerKey() cannot count on an application object
// being there yet.
const QString AppDelegate::updaterRelaunchKey = Relaunch::markerKey();

// Instances must be made here: weak_from_this() and shared_from_this(), on which the callbacks
// below rest, work only once a shared_ptr owns the object.
std::shared_ptr<AppDelegate> AppDelegate::create(AppEnvironment environment)
{
    return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(environment)));
}

AppDelegate::AppDelegate(AppEnvironment environment)
    : m_environment(std::move(environment)), m_log(LoggerFactory::logger(u"app"_s))
{
    // Callers may leave the timers out. Filling them in here lets the rest of the class use
    // m_environment.timers without a null test.
    if (!m_environment.timers)
        m_environment.timers = TimerSource::system();
}

// By now the weak pointers to this object have expired, so a callback that fires during the
// clean-up fails its lock and does nothing.
AppDelegate::~AppDelegate()
{
    // The surfaces go before the store and the handlers they observe.
    m_islandWindowController.reset();
    // The scheduled first opening may hold the controller as well, so it is torn down outright and
    // not left to its destructor.
    if (m_menuBarController)
        m_menuBarController->teardown();
    m_menuBarController.reset();
    if (m_taskScheduler)
        m_taskScheduler->stop();
}

// MARK: - Start-up

void AppDelegate::applicationWillFinishLaunching()
{
    // Before any window exists: the app's icon is every window's and every alert's (the
    // taskbar, the window switcher, the alerts' picture).
    QApplication::setWindowIcon(AppIcon::icon());
    SandboxContainerMigration::runIfNeeded();
}

// What is set up here is made once per process: the tool client, the integrations window's
// environment, the feature-access effects and the link executor. The store and the surfaces are
// not, since buildSurfaces() replaces them when a launch is repeated.
void AppDelegate::applicationDidFinishLaunching()
{
    // 1. The process-wide tool client.
    m_cliClient = makeCLIClient();
    // Comes before either launch path, because both send pulses through this runner.
    GoCommandRunner::bootstrap(m_cliClient);

    // 2. The investigations cache is the owner's only.
    CLIInstaller::migrateInvestigationCachePermissions(investigationsFolder());

    // 3-4. No window tabbing or restoration exists here; the preference is still written so that
    // it reads false after every start.
    Settings::write(kQuitAlwaysKeepsWindows, false);

    // 5. The relaunch-after-update marker is read once and removed (by the entry point, before
    // anything else, when it ran).
    m_launchedByUpdaterRelaunch = m_environment.relaunchMarker ? *m_environment.relaunchMarker : Relaunch::takeMarker();

    // 6.
    DisplayPreference::setDefaultIfNeeded();

    // The "Manage integrations" window shows in the taskbar while it is open.
    IntegrationSetupWindow::Environment integrationsWindow;
    integrationsWindow.setRegularActivationPolicy = [weakSelf = weak_from_this()](bool regular) {
        if (const auto self = weakSelf.lock())
            self->setActivationPolicy(regular ? ActivationPolicy::regular : ActivationPolicy::accessory);
    };
    integrationsWindow.activateApp = [weakSelf = weak_from_this()] {
        if (const auto self = weakSelf.lock())
            self->activateApp();
    };
    integrationsWindow.listOptions.timers = m_environment.timers;
    IntegrationSetupWindow::setEnvironment(std::move(integrationsWindow));
    // The "Debug in" install nudge of both surfaces opens the same window; its dismissal opens
    // the surface again on the incident.
    DebugInButtonModel::setIntegrationsWindowOpener(
        [weakSelf = weak_from_this()](IntegrationState *state, std::function<void()> onDismiss) {
            // With no opener in the environment nothing opens, and onDismiss is dropped without
            // being called.
            const auto self = weakSelf.lock();
            if (self && self->m_environment.openIntegrationsWindow)
                self->m_environment.openIntegrationsWindow(state, std::move(onDismiss));
        });

    // Remote push does not exist on this desktop: the app-state poll bounds how late a page is.
    FeatureAccessEffects::registerEffects(std::make_shared<AppFeatureAccessEffects>(m_environment.updater));

    // The executor gets functions and not the objects themselves: no store exists yet at this
    // point, and a later launch replaces the one that an earlier launch made.
    const std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    m_linkExecutor = std::make_unique<LinkActionExecutor>(
        *this,
        [weakSelf]() -> std::shared_ptr<LinkStore> {
            const auto self = weakSelf.lock();
            // Null tells the executor that no launch has built a store so far.
            if (!self || !self->m_incidentState)
                return nullptr;
            // The store as held when the link arrived.
            struct StoreLink final : LinkStore {
                // Shared ownership keeps this store valid for as long as the link object is held,
                // even if a new launch puts another one into m_incidentState meanwhile.
                std::shared_ptr<IncidentState> state;
                QCoro::Task<void> pinIncidentById(QString incidentId) override
                {
                    return state->pinIncidentById(std::move(incidentId));
                }
            };
            auto link = std::make_shared<StoreLink>();
            link->state = self->m_incidentState;
            return link;
        },
        [weakSelf]() -> std::shared_ptr<CLIClient> {
            const auto self = weakSelf.lock();
            return self ? self->m_cliClient : nullptr;
        });

    // 8.
    if (Settings::readBool(kSetupCompleted).value_or(false))
        launchNormally(true);
    else
        showOnboardingWizard();
}

// Makes the client that the whole process shares, and handles here the two failures that concern
// the app as a whole: a lost sign-in and an unavailable tool.
std::shared_ptr<CLIClient> AppDelegate::makeCLIClient()
{
    const std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    // Both callbacks come from the worker where the run finished: they only hop to the main
    // thread, holding the delegate weakly.
    auto onAuthError = [weakSelf] {
        // The call is queued on the application object, which does not depend on the delegate's
        // life. Since the weak pointer is locked only on the main thread, the worker can never end
        // up with the last reference and destroy the delegate there.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [weakSelf] {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            // A factory reset removes the sign-in on purpose and then quits: a run that meets
            // the removed sign-in meanwhile asks for none.
            if (ResetManager::isRunning()) {
                self->m_log.info(QStringLiteral("Sign-in gone during the factory reset; not asking for it again"));
                return;
            }
            AuthCoordinator *coordinator = self->authCoordinator();
            // Several runs can fail on the same expired session, and each queues its own call.
            // Those that arrive while the sign-in is showing stop here, so one expiry does not ask
            // twice.
            if (coordinator->isShowingAuth())
                return;
            coordinator->handleExpiredSession();
        }, Qt::QueuedConnection);
    };
    auto onUnavailable = [weakSelf](const QString &subcommand) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [weakSelf, subcommand] {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            self->m_log.track(AppStateUnavailable(subcommand));
            self->m_log.exception(CLIClientError::unavailable(subcommand), QVariantMap{{u"command"_s, subcommand}});
        }, Qt::QueuedConnection);
    };
    // A path given by the environment wins, and the bundled tool is looked up only when none was
    // given. The test is on the optional, so an empty string still counts as given.
    std::optional<QString> toolPath = m_environment.toolPath;
    if (!toolPath)
        toolPath = SubprocessCLIClient::bundledBinaryURL();
    return std::make_shared<SubprocessCLIClient>(toolPath, std::move(onAuthError), std::move(onUnavailable));
}

void AppDelegate::setActivationPolicy(ActivationPolicy policy)
{
    // Only the wanted policy is recorded here; no window is touched.
    m_activationPolicy = policy;
}

// MARK: - Lazily made objects

AppModel *AppDelegate::appModel()
{
    // Made on first use and kept through teardownAll(), so the raw pointer handed to the island
    // stays valid across mode switches and repeated launches.
    if (!m_appModel)
        m_appModel = std::make_shared<AppModel>();
    return m_appModel.get();
}

AuthManager *AppDelegate::authManager()
{
    if (!m_authManager)
        m_authManager = std::make_shared<AuthManager>();
    return m_authManager.get();
}

AuthCoordinator *AppDelegate::authCoordinator()
{
    // shared_from_this() throws when no shared_ptr owns the object, so the first call must not
    // come from the constructor or the destructor. The coordinator gets a weak pointer back to its
    // host, which avoids an ownership cycle.
    if (!m_authCoordinator)
        m_authCoordinator = std::make_unique<AuthCoordinator>(std::weak_ptr<AuthCoordinatorHost>(shared_from_this()));
    return m_authCoordinator.get();
}

IntegrationState *AppDelegate::integrationState()
{
    if (!m_integrationState) {
        m_integrationState = std::make_unique<IntegrationState>();
        // The refresher is given a raw pointer to the state, so the two are made together and the
        // state must not be replaced on its own. Calling integrationState() is therefore enough to
        // have m_integrationStateSource as well.
        m_integrationStateSource = std::make_shared<IntegrationStateRefresher>(m_integrationState.get());
    }
    return m_integrationState.get();
}

// MARK: - Normal launch

void AppDelegate::launchNormally(bool setAccessoryPolicy)
{
    // The task is dropped on purpose: a QCoro coroutine starts at the call and runs on without its
    // task object. Whoever needs the result listens to normalLaunchFinished.
    runNormalLaunch(setAccessoryPolicy);
}

// Launches can overlap, since one may wait long for the keyring while a sign-in starts another.
// Only the newest goes on after the wait. Each way out emits normalLaunchFinished: true once the
// graph is polling, false when the launch was overtaken or found no sign-in.
QCoro::Task<void> AppDelegate::runNormalLaunch(bool setAccessoryPolicy)
{
    // If launch 1 waits for the keyring and launch 2 starts, the counter goes to 2. When launch 1
    // resumes it compares its own 1 with 2 and stops before building anything.
    const quint64 generation = ++m_launchGeneration;
    // A strong reference for the life of the coroutine, because members are used again after the
    // wait for the keychain.
    const std::shared_ptr<AppDelegate> self = shared_from_this();

    // 1.
    if (setAccessoryPolicy)
        setActivationPolicy(ActivationPolicy::accessory);

    // 2.
    CLIInstaller::cleanupLegacyPaths();
    CLIInstaller::ensureSymlink();

    // 3. Task A: nobody waits for it.
    refreshAgentConfiguration();

    // 4. The keychain check (the item is read off the main thread). A locked keyring holds the
    // read while its unlock prompt waits (up to two minutes): past a short grace the tray and
    // the surface are shown meanwhile, without polling, and the answer decides what follows.
    AuthManager *manager = authManager();
    // Shared with the timer's callback, which may fire when this coroutine is already past the
    // wait or gone. The callback builds nothing if the answer is in, the delegate has gone or a
    // newer launch has started.
    const auto answered = std::make_shared<bool>(false);
    const std::shared_ptr<TimerHandle> grace = m_environment.timers->singleShot(
        keychainGrace, [weakSelf = weak_from_this(), answered, generation] {
            const auto self = weakSelf.lock();
            if (!self || *answered || generation != self->m_launchGeneration)
                return;
            self->m_log.info(u"[Auth] The keychain has not answered yet (an unlock prompt may be waiting); "
                             u"showing the surfaces until it does"_s);
            self->buildSurfaces();
            // Marks the surfaces as this launch's work. The resumed coroutine then knows that it
            // must not build them again, and that a missing sign-in means taking them down.
            self->m_surfacesBuiltBy = generation;
        });
    QCoro::Task<void> loading = manager->loadAuthStatus();
    co_await loading;
    *answered = true;
    grace->cancel();
    // Compared with this launch's own number, so that surfaces built early by another launch are
    // not mistaken for its own. The mark is cleared before the overtaken check, and
    // buildSurfaces() in the newer launch tears down what this one put up.
    const bool builtEarly = m_surfacesBuiltBy == generation;
    if (builtEarly)
        m_surfacesBuiltBy = 0;
    if (generation != m_launchGeneration) {
        emit normalLaunchFinished(false);
        co_return;
    }
    // UI tests go on without a profile. Otherwise a missing sign-in ends the launch here, and
    // links already held stay held, because only a launch that reaches its end runs them.
    if (!UITestMode::isActive() && !manager->isAuthenticated()) {
        if (builtEarly)
            teardownAll();
        m_log.info(u"[Auth] No keychain profile at launch, prompting sign-in"_s);
        authCoordinator()->handleExpiredSession();
        emit normalLaunchFinished(false);
        co_return;
    }
    // For one launch either the grace timer or this line builds the surfaces. Building twice would
    // tear down a panel the user may already have open.
    if (!builtEarly)
        buildSurfaces();

    // 5.
    integrationState()->refresh();

    // 6.
    if (UpdateManager *updater = m_environment.updater ? m_environment.updater() : nullptr)
        updater->startUpdater();
    else
        m_log.info(u"Updater not available in this run"_s);

    // 7. Task B.
    refreshIdentityAndReportLaunch(weak_from_this(), m_launchedByUpdaterRelaunch);

    // 12. Task C.
    refreshFeatureAccessAndSkills(m_incidentState);

    // 15.
    std::shared_ptr<SessionTokenManager> tokenManager =
        m_environment.makeTokenManager ? m_environment.makeTokenManager() : std::make_shared<KeychainSessionTokenManager>();
    auto probe = m_environment.probeTimers ? std::make_shared<AppStateProbeService>(tokenManager, m_environment.probeTimers)
                                           : std::make_shared<AppStateProbeService>(tokenManager);

    // 16.
    m_taskScheduler->registerTask(
        std::make_shared<AppStateSyncTask>(m_incidentState, m_syncNotifications, m_syncNotices, probe));
    // The tasks are registered once buildSurfaces() has made the store and the adapters they take,
    // and before the scheduler starts.
    m_taskScheduler->registerTask(std::make_shared<UserStateSyncTask>(m_incidentState));
    m_taskScheduler->registerTask(std::make_shared<FeatureAccessSyncTask>(m_incidentState));
    m_taskScheduler->registerTask(
        std::make_shared<PinStateCheckTask>(m_incidentState, m_syncNotifications, m_incidentRepository));

    // 17.
    m_taskScheduler->start();
    // Set before the held links run: from here on dispatchLinkAction() runs a new link at once and
    // no longer adds it to the list.
    m_graphBuilt = true;
    runHeldLinkActions();
    if (m_freeMemory)
        m_freeMemory->releaseSoon();
    emit normalLaunchFinished(true);
}

// Leaves a graph that is wired but not polling. Nothing here registers a task or starts the
// scheduler; runNormalLaunch() does both once the keychain has confirmed the sign-in, which may be
// well after the grace timer called this.
void AppDelegate::buildSurfaces()
{
    // Whatever an earlier launch built stops now: one scheduler, one set of surfaces.
    if (m_taskScheduler || m_menuBarController || m_islandWindowController)
        teardownAll();
    if (m_taskScheduler)
        m_taskScheduler->stop();

    // 8.
    m_incidentState = std::make_shared<IncidentState>();
    m_incidentRepository = std::make_shared<CLIIncidentRepository>();
    // Every surface answers through this one, so that no escalation is answered twice.
    const auto answerOnce = std::make_shared<AnswerOnceEscalationRepository>(std::make_shared<CLIEscalationRepository>());
    // Stored under its base type for the surfaces, while the local variable keeps the concrete
    // type whose isAnswered() the coordinator needs below.
    m_escalationRepository = answerOnce;

    // 9.
    m_taskScheduler = BackgroundTaskScheduler::create(m_environment.scheduler);
    m_notificationCoordinator = std::make_shared<NotificationCoordinator>(
        m_environment.notificationClock, m_environment.timers,
        m_environment.pageLimitWindow.value_or(NotificationCoordinator::escalationWindow));
    if (m_environment.pageLimitWindow)
        m_log.info(u"Page limit window: "_s + QString::number(*m_environment.pageLimitWindow) + u" s"_s);
    // A page answered here is not offered again while the service still lists it.
    m_notificationCoordinator->isAnswered = [weakAnswers = std::weak_ptr<AnswerOnceEscalationRepository>(answerOnce)](
                                                const QString &id) {
        // When the repository has gone, the page counts as not answered.
        const auto answers = weakAnswers.lock();
        return answers && answers->isAnswered(id);
    };
    // The rate limit's window ended with a page waiting: it is fetched now, not when something
    // the probe sees changes.
    m_notificationCoordinator->onEscalationMayShow = [weakScheduler = std::weak_ptr<BackgroundTaskScheduler>(m_taskScheduler)] {
        if (const auto scheduler = weakScheduler.lock())
            scheduler->triggerTask(QStringLiteral("app-state-sync")); // runs on by itself
    };
    m_syncNotifications = std::make_shared<CoordinatorSyncAdapter>(m_notificationCoordinator);

    // 10.
    m_appWarningManager = std::make_shared<AppWarningManager>();
    m_syncNotices = std::make_shared<WarningNoticesAdapter>(m_appWarningManager);

    // 11.
    m_incidentState->configure(m_incidentRepository, m_taskScheduler);
    // teardownAll() drops this object, so each rebuild makes a fresh one. Without a teardown the
    // existing one is kept.
    if (!m_freeMemory)
        m_freeMemory = std::make_unique<FreeMemoryRelease>(m_environment.timers);
    // Capturing this is enough here: the delegate is the connection's context object, so Qt drops
    // the connection when either the store or the delegate is destroyed.
    for (auto signal : {&IncidentState::statusStatesChanged, &IncidentState::pinnedIncidentEventsChanged})
        connect(m_incidentState.get(), signal, this, [this] {
            // Null between teardownAll() and the next build, a time in which the old store still
            // exists and can emit.
            if (m_freeMemory)
                m_freeMemory->releaseSoon();
        });

    // 13.
    setupSystemNotifications(m_incidentState, m_escalationRepository, m_notificationCoordinator);

    // 14.
    std::shared_ptr<NotificationHandler> delegateHandler;
    // The menu bar is built in both modes and the island only in notch mode, so switching back
    // later needs no new panel. In notch mode the panel gets autoShow false, which keeps it from
    // opening beside the island. One handler at most becomes the delegate.
    if (UIModes::current() == UIMode::notch) {
        setupMenuBarMode(m_incidentState, m_incidentRepository, m_escalationRepository, m_appWarningManager, false);
        setupNotchMode(m_incidentState, m_incidentRepository, m_escalationRepository, m_appWarningManager);
        // Kept in step with the mode: enableNotch() sets it and disableNotch() clears it, so that
        // desktop notifications do not double what the island shows.
        m_systemNotificationService->isSuppressed = true;
        delegateHandler = m_islandNotificationHandler ? m_islandNotificationHandler : m_menuBarNotificationHandler;
    } else {
        // A missing setting reads as false and is negated to true, so the panel opens by itself on
        // the first menu-bar start and stays closed once the flag has been written.
        const bool autoShow = !Settings::readBool(kMenuBarFirstOpenComplete).value_or(false);
        setupMenuBarMode(m_incidentState, m_incidentRepository, m_escalationRepository, m_appWarningManager, autoShow);
        delegateHandler = m_menuBarNotificationHandler;
    }
    if (delegateHandler)
        m_notificationCoordinator->addDelegate(delegateHandler);
}

// The installers run strictly one after another, and the reconcile step starts only when all three
// are done. No member is used, so the work can outlast the delegate.
QCoro::Task<void> AppDelegate::refreshAgentConfiguration()
{
    QCoro::Task<> claudeCode = ClaudeCodeInstaller::ensureMCPUpdated();
    co_await claudeCode;
    QCoro::Task<> cursor = CursorInstaller::ensureMCPUpdated();
    co_await cursor;
    QCoro::Task<> codex = CodexInstaller::ensureMCPUpdated();
    co_await codex;
    QCoro::Task<bool> reconcile =
        IntegrationConfig::apply(IntegrationConfig::Action::reconcile, std::nullopt, IntegrationConfig::Trigger::launch);
    co_await reconcile;
}

// Holds the delegate weakly, because the fetch can take a while and the launch is to be reported
// in any case. The stored identity is set first, so that events logged during the fetch already
// carry the last known user.
QCoro::Task<void> AppDelegate::refreshIdentityAndReportLaunch(std::weak_ptr<AppDelegate> weakSelf, bool relaunchedByUpdater)
{
    if (const auto stored = ProfileIdentity::readIdentity())
        LoggerFactory::setUserId(stored->userId);

    QCoro::Task<std::optional<Identity>> fetching = CLIInstaller::fetchIdentity();
    const std::optional<Identity> identity = co_await fetching;
    // When the fetch gives nothing, the stored user id stays in force and the launch is still
    // reported below.
    if (identity) {
        LoggerFactory::setUserId(identity->userId);
        // The task starts at the call, so the keychain write is already under way while the seat
        // type is set. It is awaited last, which puts the launch report after the write.
        QCoro::Task<void> writing = KeychainProfileHelper::async::updateIdentity(
            identity->userId, identity->organisationId, identity->organisationSlug, identity->userEmail);
        if (const auto self = weakSelf.lock(); self && self->m_incidentState)
            self->m_incidentState->updateSeatType(identity->userState);
        co_await writing;
    }

    const QString mode = UIModes::rawValue(UIModes::current());
    const QString version = appVersion();
    LoggerFactory::logger(u"app"_s).track(AppLaunched(mode, version));
    QMap<QString, QString> metadata{{u"mode"_s, mode}, {u"version"_s, version}};
    // Only the pulse tells a relaunch after an update apart. The tracked event carries mode and
    // version alone.
    if (relaunchedByUpdater)
        metadata.insert(u"launch_reason"_s, u"update"_s);
    GoCommandRunner::sendPulse(u"app_launched"_s, metadata);
}

// Takes the store by shared pointer, so that a newer launch which replaces m_incidentState cannot
// free it during the waits.
QCoro::Task<void> AppDelegate::refreshFeatureAccessAndSkills(std::shared_ptr<IncidentState> state)
{
    QCoro::Task<void> refresh = state->refreshFeatureAccess();
    co_await refresh;
    // The skills are rewritten from here only when the refresh has left the store without feature
    // access.
    if (!state->featureAccess()) {
        QCoro::Task<void> rewrite = IncidentState::rewriteSkills();
        co_await rewrite;
    }
}

// MARK: - Surfaces

std::shared_ptr<SystemNotificationService>
AppDelegate::setupSystemNotifications(std::shared_ptr<IncidentState> state,
                                      std::shared_ptr<EscalationRepository> escalationRepository,
                                      std::shared_ptr<NotificationCoordinator> coordinator)
{
    auto service = SystemNotificationService::create(state, escalationRepository);
    service->configure();
    // The delegate is looked up at the click and not at set-up, so the routes pick whichever
    // surface exists at that moment, and a click after the delegate has gone is ignored.
    const std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    service->onTestDismissed = [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->routeTestDismissed();
    };
    service->onOpenIncident = [weakSelf](const QString &id) {
        if (const auto self = weakSelf.lock())
            self->routeOpenIncident(id);
    };
    service->onOpenEscalation = [weakSelf](const Escalation &escalation) {
        if (const auto self = weakSelf.lock())
            self->routeOpenEscalation(escalation);
    };
    service->onOpenHypothesisEvent = [weakSelf](const Incident &incident, const Event &event) {
        if (const auto self = weakSelf.lock())
            self->routeOpenHypothesisEvent(incident, event);
    };
    // An answer given on the notification goes through the coordinator, whose observers include
    // the panel's prompt observer, so the prompt for the same page ends too.
    service->onEscalationCleared = [weakSelf](const QString &id) {
        const auto self = weakSelf.lock();
        if (self && self->m_notificationCoordinator)
            self->m_notificationCoordinator->escalationCleared(id);
    };
    // Stays registered as an observer in both modes. In notch mode isSuppressed silences it, so a
    // mode switch does not have to register it again.
    coordinator->addObserver(service);
    m_systemNotificationService = service;
    return service;
}

// The handler is made before the surface, so it exists even in a build without a menu bar, and
// buildSurfaces() can still make it the coordinator's delegate.
void AppDelegate::setupMenuBarMode(std::shared_ptr<IncidentState> state,
                                   std::shared_ptr<CLIIncidentRepository> incidentRepository,
                                   std::shared_ptr<EscalationRepository> escalationRepository,
                                   std::shared_ptr<AppWarningManager> warningManager, bool autoShow)
{
    const std::weak_ptr<AppDelegate> weakSelf = weak_from_this();

    // 1.
    m_menuBarNotificationHandler = NotificationHandler::create(escalationRepository, state, m_environment.timers);
    wireEscalationClearing(*m_menuBarNotificationHandler);
    // Lets the handler ask whether the user can still get at a page. Either its desktop
    // notification or an open prompt in the panel is enough.
    m_menuBarNotificationHandler->isEscalationReachable = [weakSelf](const QString &id) {
        const auto self = weakSelf.lock();
        return self && self->isReachableFromMenuBar(id);
    };

    if (!m_environment.makeMenuBar) {
        m_log.error(u"No menu-bar surface in this build"_s);
        return;
    }
    // 2.
    MenuBarSurfaceParts parts;
    parts.incidentState = state;
    parts.incidentRepository = incidentRepository;
    parts.escalationRepository = escalationRepository;
    // These three calls are made for their side effect: the objects are created on first use and
    // must exist before the members are copied into the parts.
    appModel();
    authManager();
    integrationState();
    parts.appModel = m_appModel;
    parts.authManager = m_authManager;
    parts.integrationState = m_integrationStateSource;
    parts.warningManager = warningManager;
    parts.onSwitchToNotch = [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->toggleModeFromMenuBar();
    };
    parts.settingsScreens = SettingsScreens::menuBarScreens(settingsEnvironment());
    std::shared_ptr<MenuBarSurface> controller = m_environment.makeMenuBar(std::move(parts));
    // 3-4.
    controller->setup();
    m_menuBarController = controller;

    // 5.
    MenuBarViewModel &viewModel = controller->viewModel();
    viewModel.onEscalationCleared = [weakSelf](const QString &id) {
        const auto self = weakSelf.lock();
        if (self && self->m_notificationCoordinator)
            self->m_notificationCoordinator->escalationCleared(id);
    };
    viewModel.onSendTestNotification = [weakSelf] { return testNotificationFor(weakSelf); };
    if (m_notificationCoordinator) {
        // Kept in a member because teardownAll() deregisters it by its address. The coordinator is
        // given this small object and not the controller itself.
        m_menuBarPromptObserver = std::make_shared<MenuBarPromptObserver>(controller);
        m_notificationCoordinator->addObserver(m_menuBarPromptObserver);
    }

    // 6. The scheduled opening holds the controller and outlives a teardown, as the panel's
    // own show() is harmless on a torn-down surface.
    if (autoShow) {
        // Written when the opening is scheduled and not when it happens, so a quit within the 500
        // ms delay still uses up the one automatic opening.
        Settings::write(kMenuBarFirstOpenComplete, true);
        m_environment.timers->singleShot(kPanelAutoOpenDelay, [controller] { controller->show(); });
    }
}

// Replaces any island that exists, then makes the handler, the window and the callbacks in that
// order. The delegate role, the suppression of notifications and the stored mode are left to the
// caller.
void AppDelegate::setupNotchMode(std::shared_ptr<IncidentState> state,
                                 std::shared_ptr<CLIIncidentRepository> incidentRepository,
                                 std::shared_ptr<EscalationRepository> escalationRepository,
                                 std::shared_ptr<AppWarningManager> warningManager)
{
    // 1-2.
    if (m_islandNotificationHandler)
        m_islandNotificationHandler->onEscalationCleared = nullptr;
    // The old handler's callback was cut just above, so a page cleared while this window closes is
    // not reported to the coordinator as over.
    if (m_islandWindowController) {
        m_islandWindowController->window()->close();
        m_islandWindowController.reset();
    }

    // 3.
    const std::optional<platform::ScreenInfo> screen = DisplayPreference::resolveScreen();
    // 4.
    m_islandNotificationHandler = NotificationHandler::create(escalationRepository, state, m_environment.timers);
    wireEscalationClearing(*m_islandNotificationHandler);
    // The handler already exists here but the window does not. Other methods must therefore test
    // m_islandWindowController itself and not take the handler as a sign of an island.
    if (!screen) {
        m_log.error(u"No screen for the island"_s);
        return;
    }

    // 5.
    appModel();
    authManager();
    integrationState();
    // The app model and the auth manager go in as raw pointers, so both must outlive the island.
    // The destructor meets this by resetting the island first.
    m_islandWindowController = std::make_unique<IslandWindowController>(
        *screen, m_appModel.get(), m_authManager.get(), state, incidentRepository, m_islandNotificationHandler,
        m_integrationStateSource, warningManager, m_environment.timers);
    const std::shared_ptr<TimerSource> pageTimers = m_environment.timers;
    m_islandWindowController->view()->setPageFactory([pageTimers](const ContentType &content) -> QWidget * {
        if (content.kind() == ContentType::Kind::welcome)
            return new WelcomeView(64, nullptr, pageTimers);
        return nullptr;
    });

    m_islandWindowController->view()->setSettingsPages(SettingsScreens::islandPages(settingsEnvironment()));

    // 6. Shown in front without activating the app.
    m_islandWindowController->window()->show();

    // 7.
    const std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    IslandViewModel &viewModel = *m_islandWindowController->viewModel();
    viewModel.onSwitchToMenuBar = [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->disableNotch();
    };
    viewModel.onSendTestNotification = [weakSelf] { return testNotificationFor(weakSelf); };
    viewModel.onClearTestBanner = [weakSelf] {
        const auto self = weakSelf.lock();
        if (self && self->m_systemNotificationService)
            self->m_systemNotificationService->clearTestBanner();
    };
}

// Used for both handlers. The coordinator is looked up when the callback fires, so a clearing goes
// to the one the delegate holds at that time and, through it, to the other surfaces.
void AppDelegate::wireEscalationClearing(NotificationHandler &handler)
{
    const std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    handler.onEscalationCleared = [weakSelf](const QString &id) {
        const auto self = weakSelf.lock();
        if (self && self->m_notificationCoordinator)
            self->m_notificationCoordinator->escalationCleared(id);
    };
}

bool AppDelegate::isReachableFromMenuBar(const QString &escalationId) const
{
    if (m_systemNotificationService && m_systemNotificationService->isEscalationReachable(escalationId))
        return true;
    return m_menuBarController && m_menuBarController->viewModel().isShowingEscalationPrompt(escalationId);
}

void AppDelegate::toggleModeFromMenuBar()
{
    if (UIModes::current() == UIMode::menuBar)
        enableNotch();
    else
        disableNotch();
}

// Moves the delegate role to the island on the existing store, scheduler and coordinator, so
// polling goes on. The menu bar lets go of its page first, then the island is built, the delegates
// change places and the mode is stored. The panel and its handler are kept for the way back.
void AppDelegate::enableNotch()
{
    // 1-2.
    const UIMode stored = UIModes::current();
    if (stored == UIMode::notch)
        return;
    // Without a built graph nothing changes, the stored mode included.
    if (!m_incidentState || !m_incidentRepository || !m_escalationRepository || !m_appWarningManager)
        return;
    // 3-4.
    m_log.info(u"Enabling notch mode"_s);
    m_log.track(UIModeChanged(UIModes::rawValue(stored), UIModes::rawValue(UIMode::notch)));
    // The page the menu bar holds leaves it with the delegate role: its notification is taken
    // down and the panel's prompt ends (nothing is answered), and the island shows the page at
    // the next poll. Left in place, the menu bar would hold it when it becomes the delegate again.
    // The page is not over: it stays admitted, so it takes no second place in the page limit
    // and a page the user has not seen goes before it.
    if (m_menuBarNotificationHandler) {
        if (const auto held = m_menuBarNotificationHandler->activeEscalation()) {
            const QString id = held->id;
            m_menuBarNotificationHandler->clearNotificationState();
            // The service is told directly and not through the coordinator, whose own record of
            // the page must stay as it is.
            if (m_systemNotificationService)
                m_systemNotificationService->escalationCleared(id);
            if (m_menuBarController)
                m_menuBarController->viewModel().endEscalationPrompt(id);
        }
    }
    // 5.
    setupNotchMode(m_incidentState, m_incidentRepository, m_escalationRepository, m_appWarningManager);
    // 6-7.
    if (m_notificationCoordinator) {
        // The island is added before the menu bar is removed, so the coordinator is not left
        // without a delegate during the swap.
        if (m_islandNotificationHandler)
            m_notificationCoordinator->addDelegate(m_islandNotificationHandler);
        if (m_menuBarNotificationHandler)
            m_notificationCoordinator->removeDelegate(m_menuBarNotificationHandler.get());
    }
    // 8-9.
    if (m_systemNotificationService)
        m_systemNotificationService->isSuppressed = true;
    UIModes::setCurrent(UIMode::notch);
    // 10.
    if (m_islandWindowController)
        m_islandWindowController->viewModel()->open();
    m_log.info(u"Notch mode enabled"_s);
}

// Not the mirror image of enableNotch(): the island and its handler are destroyed, while the menu
// bar has existed all along and only gets the delegate role back. Called in menu-bar mode it does
// nothing.
void AppDelegate::disableNotch()
{
    // 1.
    const UIMode stored = UIModes::current();
    if (stored == UIMode::menuBar)
        return;
    // 2-3.
    m_log.info(u"Disabling notch mode"_s);
    m_log.track(UIModeChanged(UIModes::rawValue(stored), UIModes::rawValue(UIMode::menuBar)));
    // 4-5.
    if (m_notificationCoordinator) {
        // Removed before its state is cleared and the handler dropped, so that no new page reaches
        // a handler on its way out.
        if (m_islandNotificationHandler)
            m_notificationCoordinator->removeDelegate(m_islandNotificationHandler.get());
        if (m_menuBarNotificationHandler)
            m_notificationCoordinator->addDelegate(m_menuBarNotificationHandler);
    }
    // 6. The prompt's timers end and nothing is recorded for a prompt that was showing.
    if (m_islandWindowController) {
        if (const auto &handler = m_islandWindowController->viewModel()->notificationHandler())
            handler->clearNotificationState();
        m_islandWindowController->window()->close();
        m_islandWindowController.reset();
    }
    // 7.
    if (m_islandNotificationHandler) {
        // Needed on its own for a handler without a window, which is what setupNotchMode() leaves
        // behind when it finds no screen.
        m_islandNotificationHandler->clearNotificationState();
        m_islandNotificationHandler.reset();
    }
    // 8-9.
    if (m_systemNotificationService)
        m_systemNotificationService->isSuppressed = false;
    UIModes::setCurrent(UIMode::menuBar);
    // 10.
    if (m_menuBarController)
        m_menuBarController->show();
    m_log.info(u"Notch mode disabled"_s);
}

// Removes the surfaces and their handlers. The store, the repositories, the coordinator and the
// stopped scheduler stay in their members until buildSurfaces() replaces them, and m_graphBuilt is
// not touched. The scheduler stops first, so that no new poll begins while the handlers are being
// taken away.
void AppDelegate::teardownAll()
{
    // 1.
    if (m_taskScheduler)
        m_taskScheduler->stop();
    m_freeMemory.reset(); // a release still waiting goes with what it was for
    // 2-4.
    if (m_notificationCoordinator) {
        // Delegates and observers are deregistered by address, so this has to come before the
        // handlers are reset at the end.
        if (m_islandNotificationHandler)
            m_notificationCoordinator->removeDelegate(m_islandNotificationHandler.get());
        if (m_menuBarNotificationHandler)
            m_notificationCoordinator->removeDelegate(m_menuBarNotificationHandler.get());
        if (m_systemNotificationService)
            m_notificationCoordinator->removeObserver(m_systemNotificationService.get());
        if (m_menuBarPromptObserver)
            m_notificationCoordinator->removeObserver(m_menuBarPromptObserver.get());
    }
    m_menuBarPromptObserver.reset();
    // 5.
    if (m_islandWindowController) {
        if (const auto &handler = m_islandWindowController->viewModel()->notificationHandler())
            handler->clearNotificationState();
        m_islandWindowController->window()->close();
        m_islandWindowController.reset();
    }
    // 6.
    if (m_menuBarController) {
        // Dropping the pointer might not end the panel, because the scheduled first opening can
        // hold the controller too. The explicit teardown() does not depend on who else owns it.
        m_menuBarController->teardown();
        m_menuBarController.reset();
    }
    // 7. Their timers end with them.
    for (std::shared_ptr<NotificationHandler> *handler : {&m_islandNotificationHandler, &m_menuBarNotificationHandler}) {
        if (*handler) {
            (*handler)->cancelActiveTimers();
            handler->reset();
        }
    }
}

bool AppDelegate::bringOwnWindowForward()
{
    // While the wizard, a sign-in window or the integrations window is open, it is what the user
    // is in the middle of: it comes forward, and no surface opens behind it.
    if (m_onboardingWindowController && m_onboardingWindowController->isOpen()) {
        m_onboardingWindowController->raise();
        return true;
    }
    // The member is read directly, because authCoordinator() would create a coordinator only to
    // ask whether it has a window. If there is nothing to raise, the integrations window is tried
    // next.
    if (m_authCoordinator && m_authCoordinator->authWindowPresenter()
        && m_authCoordinator->authWindowPresenter()->raise())
        return true;
    return IntegrationSetupWindow::bringToFront();
}

// Looks for something to show in a fixed order: a window the user is working in, then the island,
// then the panel. While an island exists the panel is not opened, even when the island is already
// open and nothing changes. A closed island with a pinned incident expands to that incident.
void AppDelegate::handleAppReopen()
{
    if (bringOwnWindowForward())
        return;
    if (m_islandWindowController) {
        IslandViewModel &viewModel = *m_islandWindowController->viewModel();
        if (viewModel.status() == IslandStatus::closed) {
            if (viewModel.contentType().kind() == ContentType::Kind::pinning)
                viewModel.expandPinnedIncident();
            else
                viewModel.open();
        }
        return;
    }
    if (m_menuBarController)
        m_menuBarController->show();
}

// MARK: - Routing of desktop-notification clicks

void AppDelegate::routeOpenIncident(const QString &incidentId)
{
    if (!m_menuBarController) {
        handleAppReopen();
        return;
    }
    m_menuBarController->show();
    // Only the pinned incident is compared with the id. For a different incident the panel opens
    // with no selection made here.
    if (m_incidentState && m_incidentState->pinnedIncident() && m_incidentState->pinnedIncident()->id == incidentId)
        m_menuBarController->viewModel().selectIncident(*m_incidentState->pinnedIncident());
}

// The page comes with the click, so the prompt can be shown without looking it up in the store.
// With no panel the click counts as a plain reopen.
void AppDelegate::routeOpenEscalation(const Escalation &escalation)
{
    if (!m_menuBarController) {
        handleAppReopen();
        return;
    }
    m_menuBarController->showPersistent();
    m_menuBarController->viewModel().showEscalationPrompt(escalation);
}

void AppDelegate::routeOpenHypothesisEvent(const Incident &incident, const Event &event)
{
    if (!m_menuBarController) {
        handleAppReopen();
        return;
    }
    m_menuBarController->showPersistent();
    m_menuBarController->viewModel().showHypothesisPrompt(incident, event);
}

void AppDelegate::routeTestDismissed()
{
    if (!m_islandWindowController)
        return;
    IslandViewModel &viewModel = *m_islandWindowController->viewModel();
    // The dismissal can arrive after the island has moved on to something else, which must then
    // stay as it is.
    if (viewModel.contentType().kind() == ContentType::Kind::testNotification)
        viewModel.dismissTestNotification();
}

// MARK: - Test notification

QCoro::Task<TestNotificationOutcome> AppDelegate::testNotificationOutcome()
{
    return testNotificationFor(weak_from_this());
}

// Checks the system's permission first, then lets the coordinator decide, then posts the banner.
// Only the service is held during the permission question, not the delegate. If the delegate or
// its coordinator has gone, the outcome is muted; a refused permission has an outcome of its own.
QCoro::Task<TestNotificationOutcome> AppDelegate::testNotificationFor(std::weak_ptr<AppDelegate> weakSelf)
{
    std::shared_ptr<SystemNotificationService> service;
    if (const auto self = weakSelf.lock())
        service = self->m_systemNotificationService;
    else
        co_return TestNotificationOutcome::notificationsMuted();
    // Without a service there is no permission to ask for, and the coordinator decides alone.
    if (service) {
        QCoro::Task<bool> asking = service->areNotificationsAuthorizedNow();
        const bool authorized = co_await asking;
        if (!authorized)
            co_return TestNotificationOutcome::systemNotificationsDenied();
    }
    // Locked afresh, because during the wait the delegate may have gone or a new launch may have
    // replaced the coordinator.
    const auto self = weakSelf.lock();
    if (!self || !self->m_notificationCoordinator)
        co_return TestNotificationOutcome::notificationsMuted();
    const TestNotificationOutcome outcome = self->m_notificationCoordinator->triggerTestNotification();
    // The banner is posted only when the outcome is sent and carries a notification. Other
    // outcomes go back to the caller unchanged.
    if (outcome.kind() == TestNotificationOutcome::Kind::sent && self->m_systemNotificationService && outcome.notification())
        self->m_systemNotificationService->postTestBanner(*outcome.notification());
    co_return outcome;
}

// MARK: - Onboarding

void AppDelegate::showOnboardingWizard()
{
    // 1.
    setActivationPolicy(ActivationPolicy::regular);
    if (!m_environment.makeOnboardingWindow) {
        m_log.error(u"No onboarding window in this build"_s);
        return;
    }
    const std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    // 2.
    std::unique_ptr<OnboardingWindow> window = m_environment.makeOnboardingWindow(authManager());
    // 3.
    m_onboardingDelegate = std::make_unique<OnboardingWindowDelegate>(weakSelf);
    // The window keeps this raw pointer in shouldClose, so m_onboardingDelegate must not be reset
    // or replaced while the window can still ask.
    OnboardingWindowDelegate *windowDelegate = m_onboardingDelegate.get();
    window->shouldClose = [windowDelegate] { return windowDelegate->windowShouldClose(); };
    window->willClose = [weakSelf] {
        if (const auto self = weakSelf.lock(); self && self->m_onboardingDelegate)
            self->m_onboardingDelegate->windowWillClose();
    };
    // 4.
    authManager()->onAuthCallbackReceived = [weakSelf] {
        const auto self = weakSelf.lock();
        if (self && self->m_onboardingWindowController)
            self->m_onboardingWindowController->raise();
    };
    // 5. The delegate lives until quit, so the hand-offs need not keep it alive.
    window->onAuthenticated = [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->onboardingAuthenticated();
    };
    window->onComplete = [weakSelf](UIMode mode) {
        if (const auto self = weakSelf.lock())
            self->onboardingCompleted(mode);
    };
    // 6.
    m_onboardingWindowController = std::move(window);
    // Shown only after it is stored, so that a callback which fires during show() finds the window
    // in its member.
    m_onboardingWindowController->show();
    activateApp();
}

// Launches as soon as the user has signed in, while the wizard is still open. m_hasLaunched makes
// a second sign-in harmless and tells onboardingCompleted() not to launch again.
void AppDelegate::onboardingAuthenticated()
{
    if (m_hasLaunched)
        return;
    m_hasLaunched = true;
    UIModes::setCurrent(UIMode::notch);
    // Setup counts as done from the sign-in on: after a quit during the remaining wizard steps,
    // the next start launches normally.
    Settings::write(kSetupCompleted, true);
    // False leaves the regular activation policy in place while the wizard is open.
    // onboardingCompleted() changes it to accessory.
    launchNormally(false);
}

void AppDelegate::onboardingCompleted(UIMode mode)
{
    // 1-3.
    UIModes::setCurrent(mode);
    Settings::write(kSetupCompleted, true);
    integrationState()->refresh();
    GoCommandRunner::sendPulse(u"onboarding_completed"_s, {{u"mode"_s, UIModes::rawValue(mode)}});
    // 4.
    if (m_onboardingWindowController) {
        // Cleared before close(), so that finishing the wizard does not run windowWillClose() as
        // if the user had closed it.
        m_onboardingWindowController->willClose = nullptr;
        m_onboardingWindowController->close();
        dropOnboardingWindow();
    }
    // 5-6.
    setActivationPolicy(ActivationPolicy::accessory);
    LaunchAtLoginManager::shared().setEnabled(true);
    // 7.
    if (m_hasLaunched) {
        scheduleWelcomeStep();
        return;
    }
    const std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    // The connection is shared with its own handler, which uses it to disconnect itself. Without
    // that, each later launch, such as one after a new sign-in, would schedule the welcome again.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &AppDelegate::normalLaunchFinished, this, [weakSelf, connection](bool) {
        QObject::disconnect(*connection);
        if (const auto self = weakSelf.lock())
            self->scheduleWelcomeStep();
    });
    // Comes after the connection is made, because a launch that does not have to wait could emit
    // the signal before this call returns.
    launchNormally(true);
}

void AppDelegate::scheduleWelcomeStep()
{
    const std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    m_environment.timers->singleShot(kWelcomeDelay, [weakSelf] {
        const auto self = weakSelf.lock();
        // In menu-bar mode, or when the launch ended at the sign-in check, there is no island and
        // the welcome is skipped.
        if (!self || !self->m_islandWindowController)
            return;
        // The island moves on to the incidents by itself 2.5 s later when it has any.
        self->m_islandWindowController->viewModel()->showWelcome();
    });
}

void AppDelegate::dropOnboardingWindow()
{
    // The window object goes on a later turn: this runs inside the window's own callbacks.
    if (OnboardingWindow *window = m_onboardingWindowController.release()) {
        // The delegate no longer owns the window from here on, so the window must not call back
        // into it when it goes.
        window->willClose = nullptr;
        // Queued on the application object and not on the delegate, so the deletion does not
        // depend on the delegate still being there.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [window] { delete window; }, Qt::QueuedConnection);
    }
}

// MARK: - Reopen and quit

bool AppDelegate::applicationShouldHandleReopen()
{
    // Works once: the first reopen after an update's relaunch is swallowed and the flag cleared,
    // so the next one is handled. The result is false either way, because the reopen has been
    // dealt with here.
    if (m_launchedByUpdaterRelaunch) {
        m_launchedByUpdaterRelaunch = false;
        return false;
    }
    handleAppReopen();
    return false;
}

// The returned function holds a copy of the path and nothing else, so it can run without the
// delegate. In UI tests it is empty, and calling an empty std::function throws, so the caller has
// to test it first. It drops the reason for a failed removal, which applicationWillTerminate()
// logs.
std::function<void()> AppDelegate::cleanUpAtQuit() const
{
    if (UITestMode::isActive())
        return {};
    return [folder = investigationsFolder()] { removeInvestigations(folder); };
}

void AppDelegate::applicationWillTerminate()
{
    // The local clean-up first: the flush below can wait, and a quit by a signal is cut short a
    // second after the signal (the cut does this clean-up too, when it comes first).
    if (!UITestMode::isActive()) {
        if (const std::optional<QString> failure = removeInvestigations(investigationsFolder()))
            m_log.error(u"Failed to clean up investigations: "_s + *failure);
    }
    // Tracked before the flush, so that the last event goes out with it.
    m_log.track(AppTerminated());
    m_log.flush();
}

// MARK: - Links

void AppDelegate::handleLaunchArguments(const QStringList &arguments)
{
    // Without any link the later launch is a reopen request (the first one after an update's
    // relaunch is swallowed there).
    if (std::none_of(arguments.begin(), arguments.end(), &LinkAction::isLink)) {
        applicationShouldHandleReopen();
        return;
    }
    for (const LinkAction &action : LinkAction::forLinkArguments(arguments))
        dispatchLinkAction(action);
}

// Unlike handleLaunchArguments(), a start without links is not a reopen request here, and nothing
// happens.
void AppDelegate::handleFirstLaunchArguments(const QStringList &arguments)
{
    for (const LinkAction &action : LinkAction::forLinkArguments(arguments))
        dispatchLinkAction(action);
}

// An action that needs the store or the surfaces waits while there are none (a link that started
// the app arrives before the launch has read the keychain; after a session expiry the graph is
// gone until the next sign-in) and runs, in arrival order, once a launch has built them.
void AppDelegate::dispatchLinkAction(LinkAction action)
{
    if (action.kind == LinkAction::Kind::none)
        return;
    // Actions that need neither the store nor a surface run at once, even while the wizard or the
    // sign-in is open.
    if (action.needsLaunchedApp() && !m_graphBuilt) {
        // When the list is full the newest link is dropped, and those that came earlier keep their
        // places.
        if (m_heldLinkActions.size() >= kMaxHeldLinkActions) {
            m_log.info(u"Link dropped: too many links are waiting for the launch"_s);
            return;
        }
        m_heldLinkActions.append(std::move(action));
        return;
    }
    runLinkAction(weak_from_this(), std::move(action));
}

void AppDelegate::runHeldLinkActions()
{
    // The list is emptied before the first action runs, so an action that causes another link to
    // be held cannot change the list being walked, and none runs twice.
    const QList<LinkAction> held = std::exchange(m_heldLinkActions, {});
    for (const LinkAction &action : held)
        runLinkAction(weak_from_this(), action);
}

QCoro::Task<void> AppDelegate::runLinkAction(std::weak_ptr<AppDelegate> weakSelf, LinkAction action)
{
    // Held strongly until the action has finished, because the executor belongs to the delegate.
    // The action is passed by value, since the coroutine can outlive the caller's list.
    const auto self = weakSelf.lock();
    if (!self || !self->m_linkExecutor || action.kind == LinkAction::Kind::none)
        co_return;
    QCoro::Task<void> running = self->m_linkExecutor->execute(std::move(action));
    co_await running;
}

// Fetches the incident first and opens a surface only once it is there, so a failed fetch or an
// unknown incident leaves the screen as it was. The id is taken by value and the repository kept
// in a local variable, because a new launch may replace the member during the fetch.
QCoro::Task<void> AppDelegate::showIncident(QString incidentId)
{
    // 1.
    const std::shared_ptr<CLIIncidentRepository> repository = m_incidentRepository;
    if (!repository)
        co_return;
    const std::shared_ptr<AppDelegate> self = shared_from_this();
    // 2.
    std::optional<AppStateResponse> response;
    try {
        QCoro::Task<AppStateResponse> fetching = repository->fetchAppState(incidentId);
        response = co_await fetching;
    } catch (const std::exception &error) {
        m_log.error(u"Show incident error: "_s + QString::fromUtf8(error.what()));
        co_return;
    }
    // 3.
    if (!response->incident) {
        m_log.error(u"Expected incident "_s + incidentId + u" in app state but got nil"_s);
        co_return;
    }
    // 4.
    if (m_islandWindowController) {
        IslandViewModel &viewModel = *m_islandWindowController->viewModel();
        // An island that is already open keeps what it shows. The incident is selected only when
        // this call opens the island, and the panel is not used in its place.
        if (viewModel.status() == IslandStatus::closed) {
            viewModel.open();
            viewModel.selectIncident(*response->incident);
        }
        co_return;
    }
    // 5.
    if (m_menuBarController) {
        m_menuBarController->show();
        m_menuBarController->viewModel().selectIncident(*response->incident);
    }
}

void AppDelegate::showAuthWindow()
{
    authCoordinator()->showCLIAuthWindow();
}

// MARK: - Host services

void AppDelegate::stopTaskScheduler()
{
    if (m_taskScheduler)
        m_taskScheduler->stop();
    m_taskScheduler.reset();
    // From here links that need the graph are held again, until a later launch has rebuilt it.
    // teardownAll() does not do this by itself.
    m_graphBuilt = false;
}

void AppDelegate::setRegularActivationPolicy(bool regular)
{
    setActivationPolicy(regular ? ActivationPolicy::regular : ActivationPolicy::accessory);
}

void AppDelegate::setAccessoryPolicy()
{
    setActivationPolicy(ActivationPolicy::accessory);
}

// Both surfaces get their settings from here, so their screens work on the same auth manager and
// integration state. The accessors make these objects if nobody has asked for them yet.
SettingsEnvironment AppDelegate::settingsEnvironment()
{
    SettingsEnvironment settings;
    settings.authManager = authManager();
    settings.integrationState = integrationState();
    // Without an opener in the environment the setting stays unset. The opener is copied into the
    // callback, which therefore works without the delegate, and the empty second argument means
    // that nothing follows the dismissal.
    if (const auto open = m_environment.openIntegrationsWindow)
        settings.openIntegrationsWindow = [open](IntegrationState *state) { open(state, {}); };
    const std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    // Once confirmed, the reset runs (off the main thread for its files) until the app quits;
    // the polls stop at once, so that none meets the sign-in the reset removes.
    settings.showResetConfirmation = [weakSelf, confirm = m_environment.showResetConfirmation] {
        if (!confirm)
            return;
        confirm([weakSelf] {
            // The scheduler is looked up when the reset is confirmed, so it is the current one
            // even if a new launch has replaced the one that ran when the settings were made.
            if (const auto self = weakSelf.lock(); self && self->m_taskScheduler)
                self->m_taskScheduler->stop();
        });
    };
    settings.setPreReleaseUpdates = m_environment.setPreReleaseUpdates;
    settings.checkForUpdates = m_environment.checkForUpdates;
    settings.chooseDirectory = m_environment.chooseDirectory;
    settings.timers = m_environment.timers;
    settings.quit = [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->terminate();
    };
    return settings;
}

void AppDelegate::terminate()
{
    if (m_environment.terminate)
        m_environment.terminate();
}

std::unique_ptr<AuthWindow> AppDelegate::makeAuthWindow()
{
    // The caller owns the window and must expect null, which is the result when the environment
    // cannot make one.
    return m_environment.makeAuthWindow ? m_environment.makeAuthWindow() : nullptr;
}

void AppDelegate::activateApp()
{
    if (m_environment.activateApp)
        m_environment.activateApp();
}

void AppDelegate::bringOnboardingForward()
{
    if (m_onboardingWindowController)
        m_onboardingWindowController->raise();
}

} // namespace quellix
