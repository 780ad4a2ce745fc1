// The application delegate over the real store, scheduler, notification pipeline and island,
// the tool stand-in and an in-memory keychain item; the menu-bar surface, the sign-in and
// first-run windows are doubles that record what they are asked.
#include "support/KeychainTestSupport.h"
#include "app/AppDelegate.h"
#include "island/IslandView.h"
#include "design/WindowFrame.h"
#include "integrations/IntegrationState.h"
#include "integrations-ui/IntegrationSetupWindow.h"
#include "views/DebugInButton.h"
#include "views/DebugInButtonModel.h"
#include "onboarding/WelcomeView.h"
#include "account/AuthManager.h"
#include "app/AppEnvironment.h"
#include "app/MenuBarControllerSurface.h"
#include "reset/ResetManager.h"
#include "settings/TerminalSettingsView.h"
#include "updater/UpdateManager.h"
#include "base/Constants.h"
#include "base/LaunchAtLoginManager.h"
#include "base/LoggerFactory.h"
#include "base/Settings.h"
#include "base/TerminalApp.h"
#include "base/TerminalPreference.h"
#include "base/UIMode.h"
#include "base/testing/TestSeams.h"
#include "core/AnswerOnceEscalationRepository.h"
#include "core/EscalationService.h"
#include "core/GoCommandRunner.h"
#include "core/ProcessLauncher.h"
#include "design/AppIcon.h"
#include "integrations/AgentFileWorker.h"
#include "island/IslandViewModel.h"
#include "island/IslandWindowController.h"
#include "menubar/MenuBarAlertDialogs.h"
#include "menubar/MenuBarController.h"
#include "menubar/MenuBarViewModel.h"
#include "state/BackgroundTaskScheduler.h"
#include "state/FeatureAccessEffects.h"
#include "state/IncidentState.h"
#include "state/NotificationCoordinator.h"
#include "state/NotificationHandler.h"
#include "state/NotificationTestSupport.h"
#include "state/SystemNotificationService.h"
#include "support/AwaitTask.h"
#include "support/FakeSessionTokenManager.h"
#include "support/FakeStatusBar.h"
#include "support/FakeSystemNotifications.h"
#include "support/JsonFixtures.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"
#include "support/ShownAlerts.h"
#include "support/QtPrinters.h"
#include "support/StandinScenario.h"
#include "support/TestEnvironment.h"
#include "platform/LinuxDialogs.h"
#include "support/ModalWatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <future>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>

using namespace quellix;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The menu-bar surface: a real view model, and a record of what the delegate asked.
class FakeMenuBar final : public MenuBarSurface {
public:
    struct Record {
        int setups = 0;
        int shows = 0;
        int persistentShows = 0;
        int teardowns = 0;
        std::function<void()> onSwitchToNotch;
        // Set up as the desktop's does: the store's full refresh (identity, lists, and the
        // tool's pin loaded) starts.
        bool refreshesState = false;
    };
    FakeMenuBar(const MenuBarSurfaceParts &parts, std::shared_ptr<Record> record)
        : m_record(std::move(record)), m_state(parts.incidentState),
          m_viewModel(parts.incidentState, parts.incidentRepository, parts.escalationRepository, parts.warningManager)
    {
        m_record->onSwitchToNotch = parts.onSwitchToNotch;
    }
    void setup() override
    {
        ++m_record->setups;
        if (m_record->refreshesState)
            m_state->refreshAllState(); // runs on by itself
    }
    void show() override { ++m_record->shows; }
    void showPersistent() override { ++m_record->persistentShows; }
    void teardown() override { ++m_record->teardowns; }
    MenuBarViewModel &viewModel() override { return m_viewModel; }

private:
    std::shared_ptr<Record> m_record;
    std::shared_ptr<IncidentState> m_state;
    MenuBarViewModel m_viewModel;
};

class RecordingAuthWindow final : public AuthWindow {
public:
    explicit RecordingAuthWindow(int *shown, int *raised = nullptr) : m_shown(shown), m_raised(raised) {}
    void show(const AuthWindowConfig &, AuthWindowContent) override
    {
        ++*m_shown;
        m_open = true;
    }
    void raise() override
    {
        if (m_raised)
            ++*m_raised;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }

private:
    int *m_shown;
    int *m_raised;
    bool m_open = false;
};

class RecordingOnboardingWindow final : public OnboardingWindow {
public:
    explicit RecordingOnboardingWindow(OnboardingWindow **live) : m_live(live) { *m_live = this; }
    ~RecordingOnboardingWindow() override
    {
        if (*m_live == this)
            *m_live = nullptr;
    }
    void show() override { m_open = true; }
    void raise() override { ++raises; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    int raises = 0;

private:
    OnboardingWindow **m_live;
    bool m_open = false;
};

class AppLaunchTest : public test::MemoryKeychainTest {
protected:
    void SetUp() override
    {
        test::MemoryKeychainTest::SetUp();
        quellix::testing::installLoggerSinks(analytics, logs);
        screens.list = {test::FakeScreens::make(u"eDP-1"_s, u"S1"_s, QRect(0, 0, 1440, 900))};
        screens.main = screens.list.first();

        environment.timers = timers;
        environment.scheduler.timers = timers;
        environment.scheduler.randomDelay = [] { return 0ms; };
        environment.scheduler.hasModalWindow = [] { return false; };
        environment.probeTimers = timers;
        // Each offered page is an hour after the last, so the rate limits never refuse one.
        environment.notificationClock = [this] { return now = now.addSecs(3600); };
        environment.toolPath = test::StandinScenario::executable();
        environment.makeTokenManager = [] { return std::make_shared<test::FakeSessionTokenManager>(); };
        environment.makeMenuBar = [this](MenuBarSurfaceParts parts) -> std::shared_ptr<MenuBarSurface> {
            menuBars.append(std::make_shared<FakeMenuBar::Record>());
            menuBars.last()->refreshesState = menuBarsRefreshState;
            return std::make_shared<FakeMenuBar>(parts, menuBars.last());
        };
        environment.makeAuthWindow = [this] {
            return std::make_unique<RecordingAuthWindow>(&authWindowsShown, &authWindowsRaised);
        };
        environment.makeOnboardingWindow = [this](QPointer<AuthManager>) {
            return std::make_unique<RecordingOnboardingWindow>(&onboardingWindow);
        };
        environment.terminate = [this] { ++terminations; };
        environment.activateApp = [] {};
    }

    void TearDown() override
    {
        if (delegate)
            delegate->teardownAll();
        delegate.reset();
        // Background work of the launches ends before the scenario folder goes.
        waitForQuietTool();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GoCommandRunner::bootstrap(nullptr);
        FeatureAccessEffects::registerEffects(nullptr);
        quellix::testing::installLoggerSinks(nullptr, nullptr);
        test::MemoryKeychainTest::TearDown();
    }

    // No child for a while, with the event loop turning: a result already on its way to the
    // main thread is delivered, the task waiting for it finishes, and any run it starts next is
    // seen.
    static void waitForQuietTool()
    {
        QDeadlineTimer quiet(300ms);
        test::waitUntil(
            [&quiet] {
                if (ProcessLauncher::instance().liveChildren() != 0)
                    quiet.setRemainingTime(300ms);
                return quiet.hasExpired();
            },
            15s);
    }

    void storeProfile()
    {
        storeDocument({{u"profiles"_s, QJsonArray{QJsonObject{{u"name"_s, u"default"_s},
                                                              {u"api_key"_s, u"key"_s},
                                                              {u"user_id"_s, u"user-1"_s},
                                                              {u"organisation_id"_s, u"org-1"_s},
                                                              {u"organisation_slug"_s, u"acme"_s}}}}});
        KeychainProfileHelper::testing::resetCache();
    }

    // Starts the app as the process entry does and waits for the normal launch to end.
    bool startApp()
    {
        delegate = AppDelegate::create(environment);
        QObject::connect(delegate.get(), &AppDelegate::normalLaunchFinished, delegate.get(),
                         [this](bool completed) { launches.append(completed); });
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        return test::waitUntil([this] { return !launches.isEmpty(); });
    }

    // A first start with a profile but no finished setup: the wizard, and no launch yet.
    bool startAtTheWizard()
    {
        storeProfile();
        delegate = AppDelegate::create(environment);
        QObject::connect(delegate.get(), &AppDelegate::normalLaunchFinished, delegate.get(),
                         [this](bool completed) { launches.append(completed); });
        delegate->applicationDidFinishLaunching();
        return onboardingWindow != nullptr;
    }

    bool launchAgain()
    {
        const qsizetype before = launches.size();
        delegate->launchNormally(true);
        return test::waitUntil([&] { return launches.size() > before; });
    }

    // Offers an escalation through the coordinator, as the app-state sync does.
    void offerEscalation(const QString &id) { delegate->notificationCoordinator()->escalationFound(test::makeEscalation(id)); }

    std::shared_ptr<test::TrackedEvents> analytics = std::make_shared<test::TrackedEvents>();
    std::shared_ptr<test::LogRecorder> logs = std::make_shared<test::LogRecorder>();
    int linesWith(const QString &text) const { return int(logs->messagesContaining(text).size()); }
    test::ScopedTempHome home;
    test::StandinScenario scenario;
    test::FakeSystemNotifications notifications;
    test::FakePointerSource pointer;
    test::FakeScreens screens;
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    AppEnvironment environment;
    QList<std::shared_ptr<FakeMenuBar::Record>> menuBars;
    bool menuBarsRefreshState = false;
    int authWindowsShown = 0;
    int authWindowsRaised = 0;
    OnboardingWindow *onboardingWindow = nullptr;
    int terminations = 0;
    QList<bool> launches;
    std::shared_ptr<AppDelegate> delegate;
    QDateTime now = QDateTime::currentDateTimeUtc();
};

TEST_F(AppLaunchTest, FirstStartOpensTheWizardAndRunsNoLaunch)
{
    storeProfile();
    delegate = AppDelegate::create(environment);
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();

    ASSERT_NE(onboardingWindow, nullptr);
    EXPECT_TRUE(onboardingWindow->isOpen());
    EXPECT_EQ(delegate->activationPolicy(), ActivationPolicy::regular);
    EXPECT_FALSE(delegate->incidentState());
    EXPECT_FALSE(delegate->taskScheduler());
    EXPECT_TRUE(menuBars.isEmpty());
    EXPECT_EQ(Settings::readBool(u"NSQuitAlwaysKeepsWindows"_s), false);
}

TEST_F(AppLaunchTest, WithoutAProfileOnlyTheSignInWindowOpens)
{
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());

    EXPECT_EQ(launches, QList<bool>{false});
    EXPECT_EQ(authWindowsShown, 1);
    EXPECT_FALSE(delegate->incidentState());
    EXPECT_FALSE(delegate->taskScheduler());
    EXPECT_FALSE(delegate->notificationCoordinator());
    EXPECT_FALSE(delegate->islandWindowController());
    EXPECT_TRUE(menuBars.isEmpty());
    EXPECT_EQ(linesWith(u"[Auth] No keychain profile at launch, prompting sign-in"_s), 1);
}

TEST_F(AppLaunchTest, AKeychainThatWaitsForItsUnlockPromptLeavesTheTrayAndTheSurfaceShownMeanwhile)
{
    // A locked keyring holds the launch's read while its unlock prompt waits: past the grace the
    // tray and the island stand (nothing polls yet), and the answer decides what follows.
    struct Case {
        const char *name;
        std::optional<qint32> answer; // none: unlocked, the profile reads; else the failure
    };
    for (const Case &c : {Case{"unlocked", std::nullopt}, Case{"prompt dismissed", KeychainItemResult::deniedByUser}}) {
        SCOPED_TRACE(c.name);
        storeProfile();
        Settings::write(u"SetupCompleted"_s, true);
        store->setAnswer(test::MemoryItemStore::Answer::held);
        delegate = AppDelegate::create(environment);
        launches.clear();
        authWindowsShown = 0;
        menuBars.clear();
        QObject::connect(delegate.get(), &AppDelegate::normalLaunchFinished, delegate.get(),
                         [this](bool completed) { launches.append(completed); });
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(test::waitUntil([this] { return store->heldCalls() == 1; }));

        // Within the grace nothing shows; past it the tray and the island do.
        timers->advance(AppDelegate::keychainGrace - 1ms);
        EXPECT_TRUE(menuBars.isEmpty());
        timers->advance(1ms);
        ASSERT_EQ(menuBars.size(), 1);
        EXPECT_EQ(menuBars[0]->setups, 1);
        ASSERT_TRUE(delegate->islandWindowController());
        EXPECT_TRUE(delegate->islandWindowController()->window()->isVisible());
        EXPECT_FALSE(delegate->taskScheduler()->isRunning());
        EXPECT_TRUE(launches.isEmpty());
        EXPECT_EQ(authWindowsShown, 0);

        store->failReads(c.answer);
        store->release();
        ASSERT_TRUE(test::waitUntil([this] { return !launches.isEmpty(); }));
        if (!c.answer) {
            EXPECT_EQ(launches, QList<bool>{true});
            EXPECT_EQ(menuBars.size(), 1) << "the surfaces shown meanwhile are the launch's own";
            EXPECT_EQ(menuBars[0]->teardowns, 0);
            EXPECT_TRUE(delegate->taskScheduler()->isRunning());
            EXPECT_TRUE(delegate->islandWindowController()->window()->isVisible());
            EXPECT_EQ(authWindowsShown, 0);
        } else {
            EXPECT_EQ(launches, QList<bool>{false});
            EXPECT_EQ(menuBars[0]->teardowns, 1);
            EXPECT_FALSE(delegate->islandWindowController());
            EXPECT_FALSE(delegate->taskScheduler() && delegate->taskScheduler()->isRunning());
            EXPECT_EQ(authWindowsShown, 1);
        }
        EXPECT_TRUE(scenario.calls(u"app-state-json"_s).isEmpty());
        store->failReads(std::nullopt);
        delegate->teardownAll();
        delegate.reset();
        waitForQuietTool();
    }
}

TEST_F(AppLaunchTest, TheAppsIconIsEveryWindowsAndTheResetAlertCarriesIt)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());

    // The icon the desktop entry names, for every window without one of its own.
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(QSize(64, 64)).toImage(), AppIcon::icon().pixmap(QSize(64, 64)).toImage());

    // The factory reset's alert, as the user sees it, shows the app's icon, not a stock picture.
    test::ShownAlerts alerts;
    alerts.answers = {0}; // "Cancel"
    int quits = 0;
    ResetManager::showResetConfirmation([&] { ++quits; });
    ASSERT_TRUE(test::waitUntil([&] { return alerts.shown.size() == 1; }));
    const test::ShownAlerts::Alert &reset = alerts.shown.first();
    EXPECT_EQ(reset.title, u"Factory reset Quellix"_s);
    EXPECT_EQ(reset.buttons, (QStringList{u"Cancel"_s, u"Factory reset"_s}));
    ASSERT_FALSE(reset.icon.isNull());
    EXPECT_EQ(reset.icon, icon.pixmap(reset.icon.size()).toImage());
    EXPECT_EQ(quits, 0);
}

TEST_F(AppLaunchTest, NotchLaunchBuildsTheWholeGraph)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    Settings::write(u"UIMode"_s, u"sideways"_s); // unknown: notch
    Settings::write(AppDelegate::updaterRelaunchKey, true);
    ASSERT_TRUE(startApp());

    ASSERT_EQ(launches, QList<bool>{true});
    EXPECT_EQ(delegate->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_TRUE(delegate->launchedByUpdaterRelaunch());
    EXPECT_FALSE(Settings::contains(AppDelegate::updaterRelaunchKey));

    // The scheduler runs the four tasks, registered in order; none has run yet.
    ASSERT_TRUE(delegate->taskScheduler());
    EXPECT_TRUE(delegate->taskScheduler()->isRunning());
    const QStringList scheduled = delegate->taskScheduler()->scheduledTaskIds();
    EXPECT_EQ(QSet<QString>(scheduled.begin(), scheduled.end()),
              (QSet<QString>{u"app-state-sync"_s, u"user-state-sync"_s, u"feature-access-sync"_s, u"pin-state-check"_s}));
    EXPECT_EQ(logs->messagesContaining(u"Registered task: "_s),
              (QStringList{u"Registered task: app-state-sync (every 5.0s)"_s, u"Registered task: user-state-sync (every 86400.0s)"_s,
                           u"Registered task: feature-access-sync (every 900.0s)"_s,
                           u"Registered task: pin-state-check (every 3.0s)"_s}));
    EXPECT_TRUE(scenario.calls(u"app-state-json"_s).isEmpty());

    // Both surfaces, one delegate (the island's handler), two observers (the desktop
    // notifications and the panel's prompt), suppression on.
    ASSERT_EQ(menuBars.size(), 1);
    EXPECT_EQ(menuBars[0]->setups, 1);
    EXPECT_EQ(menuBars[0]->shows, 0);
    ASSERT_TRUE(delegate->islandWindowController());
    EXPECT_TRUE(delegate->islandWindowController()->window()->isVisible());
    EXPECT_EQ(delegate->notificationCoordinator()->delegateCount(), 1);
    EXPECT_EQ(delegate->notificationCoordinator()->observerCount(), 2);
    EXPECT_TRUE(delegate->systemNotificationService()->isSuppressed);
    offerEscalation(u"esc-1"_s);
    EXPECT_TRUE(delegate->islandNotificationHandler()->activeEscalation());
    EXPECT_FALSE(delegate->menuBarNotificationHandler()->activeEscalation());

    // The identity refresh reaches the keychain profile, then the launch is reported.
    scenario.waitForCalls(1);
    ASSERT_TRUE(test::waitUntil([this] { return analytics->names().contains(u"app.launched"_s); }));
    const QVariantMap launched = analytics->events.at(analytics->names().indexOf(u"app.launched"_s));
    EXPECT_EQ(launched.value(u"ui_mode"_s), u"notch"_s);
    ASSERT_TRUE(test::waitUntil([this] { return !scenario.calls(u"pulse"_s).isEmpty(); }));
    EXPECT_EQ(scenario.calls(u"pulse"_s).first().args.mid(1, 1), QStringList{u"app_launched"_s});
    EXPECT_TRUE(scenario.calls(u"pulse"_s).first().args.contains(u"launch_reason=update"_s));
}

TEST_F(AppLaunchTest, MenuBarLaunchOpensThePanelOnlyTheFirstTime)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    UIModes::setCurrent(UIMode::menuBar);
    ASSERT_TRUE(startApp());

    EXPECT_FALSE(delegate->islandWindowController());
    EXPECT_FALSE(delegate->systemNotificationService()->isSuppressed);
    EXPECT_EQ(Settings::readBool(u"MenuBarFirstOpenComplete"_s), true);
    EXPECT_EQ(menuBars.last()->shows, 0);
    timers->advance(500ms);
    EXPECT_EQ(menuBars.last()->shows, 1);

    ASSERT_TRUE(launchAgain());
    timers->advance(500ms);
    EXPECT_EQ(menuBars.last()->shows, 0);
    offerEscalation(u"esc-1"_s);
    EXPECT_TRUE(delegate->menuBarNotificationHandler()->activeEscalation());
}

TEST_F(AppLaunchTest, ALaterLaunchReplacesEverythingTheFirstBuilt)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());
    const std::weak_ptr<BackgroundTaskScheduler> firstScheduler = delegate->taskScheduler();
    const std::weak_ptr<NotificationHandler> firstIslandHandler = delegate->islandNotificationHandler();
    const std::weak_ptr<IncidentState> firstStore = delegate->incidentState();

    ASSERT_TRUE(launchAgain());

    if (const auto old = firstScheduler.lock()) {
        EXPECT_FALSE(old->isRunning());
        EXPECT_TRUE(old->scheduledTaskIds().isEmpty());
    }
    EXPECT_NE(delegate->taskScheduler(), firstScheduler.lock());
    EXPECT_EQ(delegate->taskScheduler()->scheduledTaskIds().size(), 4);
    EXPECT_NE(delegate->incidentState(), firstStore.lock());
    EXPECT_EQ(delegate->notificationCoordinator()->delegateCount(), 1);
    EXPECT_EQ(delegate->notificationCoordinator()->observerCount(), 2);
    EXPECT_NE(delegate->islandNotificationHandler(), firstIslandHandler.lock());
    ASSERT_EQ(menuBars.size(), 2);
    EXPECT_EQ(menuBars[0]->teardowns, 1);
    EXPECT_EQ(menuBars[1]->teardowns, 0);
}

// Which surface holds an escalation offered in each mode, and the other invariants of a mode.
void expectNotchInvariants(AppDelegate &delegate, bool notch)
{
    SCOPED_TRACE(notch ? "notch" : "menu bar");
    EXPECT_EQ(UIModes::current(), notch ? UIMode::notch : UIMode::menuBar);
    EXPECT_EQ(delegate.islandWindowController() != nullptr, notch);
    EXPECT_EQ(delegate.islandNotificationHandler() != nullptr, notch);
    EXPECT_TRUE(delegate.menuBarController());
    EXPECT_TRUE(delegate.menuBarNotificationHandler());
    EXPECT_EQ(delegate.systemNotificationService()->isSuppressed, notch);
    EXPECT_EQ(delegate.notificationCoordinator()->delegateCount(), 1);
    const QString id = notch ? u"esc-notch"_s : u"esc-menu"_s;
    delegate.notificationCoordinator()->escalationFound(test::makeEscalation(id));
    NotificationHandler &expected = notch ? *delegate.islandNotificationHandler() : *delegate.menuBarNotificationHandler();
    EXPECT_TRUE(expected.activeEscalation() && expected.activeEscalation()->id == id);
    if (!notch)
        EXPECT_FALSE(delegate.islandNotificationHandler());
    delegate.notificationCoordinator()->escalationCleared(id);
}

TEST_F(AppLaunchTest, SwitchingModesKeepsOneSurfaceForPages)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());
    expectNotchInvariants(*delegate, true);

    delegate->enableNotch(); // already notch: nothing
    EXPECT_EQ(linesWith(u"Enabling notch mode"_s), 0);
    EXPECT_FALSE(analytics->names().contains(u"ui_mode.changed"_s));

    delegate->islandWindowController()->viewModel()->onSwitchToMenuBar();
    expectNotchInvariants(*delegate, false);
    EXPECT_EQ(menuBars.last()->shows, 1);
    delegate->disableNotch(); // already the menu bar: nothing
    EXPECT_EQ(linesWith(u"Disabling notch mode"_s), 1);

    menuBars.last()->onSwitchToNotch(); // the panel's toggle
    EXPECT_EQ(delegate->islandWindowController()->viewModel()->status(), IslandStatus::opened);
    expectNotchInvariants(*delegate, true);
    menuBars.last()->onSwitchToNotch();
    expectNotchInvariants(*delegate, false);

    QList<QVariantMap> changes;
    for (const QVariantMap &event : analytics->events)
        if (event.value(u"event_name"_s) == u"ui_mode.changed"_s)
            changes.append(event);
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[0].value(u"from"_s), u"notch"_s);
    EXPECT_EQ(changes[0].value(u"to"_s), u"menuBar"_s);
    EXPECT_EQ(changes[1].value(u"to"_s), u"notch"_s);
    EXPECT_EQ(menuBars.size(), 1); // the menu-bar surface is never rebuilt by a switch
}

TEST_F(AppLaunchTest, SwitchingAwayClearsAShownPromptWithoutAnAnswer)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());
    offerEscalation(u"esc-1"_s);
    const std::shared_ptr<NotificationHandler> islandHandler = delegate->islandNotificationHandler();
    ASSERT_TRUE(islandHandler->activeEscalation());

    delegate->disableNotch();

    EXPECT_FALSE(islandHandler->activeEscalation());
    EXPECT_FALSE(islandHandler->notificationTimerRunning());
    timers->advance(301s); // the prompt's time-out is gone with it
    test::waitUntil([] { return ProcessLauncher::instance().liveChildren() == 0; }, 1s);
    EXPECT_TRUE(scenario.calls(u"escalation-action"_s).isEmpty());
    // Nothing is left holding the coordinator back: the next page reaches the menu bar.
    offerEscalation(u"esc-2"_s);
    EXPECT_EQ(delegate->menuBarNotificationHandler()->activeEscalation()->id, u"esc-2"_s);
}

TEST_F(AppLaunchTest, EveryClearReportReachesTheCoordinator)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    UIModes::setCurrent(UIMode::menuBar);
    ASSERT_TRUE(startApp());

    const QList<std::pair<const char *, std::function<void(const QString &)>>> reporters = {
        {"menu-bar handler", delegate->menuBarNotificationHandler()->onEscalationCleared},
        {"menu-bar view model", delegate->menuBarController()->viewModel().onEscalationCleared},
        {"system notifications", delegate->systemNotificationService()->onEscalationCleared},
    };
    int n = 0;
    for (const auto &[name, report] : reporters) {
        SCOPED_TRACE(name);
        const QString id = u"esc-"_s + QString::number(++n);
        offerEscalation(id);
        ASSERT_TRUE(delegate->menuBarNotificationHandler()->activeEscalation());
        ASSERT_TRUE(report);
        report(id);
        EXPECT_FALSE(delegate->menuBarNotificationHandler()->activeEscalation());
    }
    delegate->enableNotch();
    offerEscalation(u"esc-island"_s);
    ASSERT_TRUE(delegate->islandNotificationHandler()->activeEscalation());
    delegate->islandNotificationHandler()->onEscalationCleared(u"esc-island"_s);
    EXPECT_FALSE(delegate->islandNotificationHandler()->activeEscalation());
}

TEST_F(AppLaunchTest, TeardownLeavesNoSurfaceTimerOrMonitorAndRunsOnce)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());
    offerEscalation(u"esc-1"_s);
    ASSERT_GT(pointer.monitorCount(), 0);
    const std::shared_ptr<BackgroundTaskScheduler> scheduler = delegate->taskScheduler();

    delegate->teardownAll();

    EXPECT_FALSE(delegate->islandWindowController());
    EXPECT_FALSE(delegate->menuBarController());
    EXPECT_FALSE(delegate->islandNotificationHandler());
    EXPECT_FALSE(delegate->menuBarNotificationHandler());
    EXPECT_EQ(menuBars[0]->teardowns, 1);
    EXPECT_FALSE(scheduler->isRunning());
    EXPECT_TRUE(scheduler->scheduledTaskIds().isEmpty());
    EXPECT_EQ(delegate->notificationCoordinator()->delegateCount(), 0);
    EXPECT_EQ(delegate->notificationCoordinator()->observerCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pointer.monitorCount(), 0);
    EXPECT_EQ(timers->pendingCount(), 0);

    delegate->teardownAll();
    EXPECT_EQ(menuBars[0]->teardowns, 1);
}

TEST_F(AppLaunchTest, LinksReachTheStoreAndTheSurfaces)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    UIModes::setCurrent(UIMode::menuBar);
    ASSERT_TRUE(startApp());
    const QString id = u"01HINC0000000000000000MINI"_s;
    scenario.set(u"app-state-json"_s,
                 {.stdoutBytes = "{\"incident\":" + test::readFixture(u"incidents/incident-minimal.json"_s) + "}"});

    // "show" fetches the incident and opens it in the panel.
    delegate->handleLaunchArguments({u"zuvra://show?inc="_s + id});
    ASSERT_TRUE(test::waitUntil([this] { return menuBars.last()->shows == 1; }));
    EXPECT_EQ(scenario.calls(u"app-state-json"_s).last().args.mid(1), (QStringList{u"--incident-id"_s, id}));
    const ContentType shown = delegate->menuBarController()->viewModel().contentType();
    EXPECT_EQ(shown.kind(), ContentType::Kind::incidentDetailExpanded); // the panel shows details expanded
    EXPECT_EQ(shown.headerInfo().id, id);

    // "pin" pins through the store, then hides the taskbar entry and reopens.
    const int showsBefore = menuBars.last()->shows;
    delegate->handleLaunchArguments({u"quellix://pin?inc="_s + id});
    ASSERT_TRUE(test::waitUntil([&] { return menuBars.last()->shows > showsBefore; }));
    ASSERT_FALSE(scenario.calls(u"pin-incident-json"_s).isEmpty());
    EXPECT_EQ(scenario.calls(u"pin-incident-json"_s).first().args.mid(1), QStringList{id});
    EXPECT_EQ(delegate->activationPolicy(), ActivationPolicy::accessory);

    // A bad id starts no child at all.
    const qsizetype callsBefore = scenario.calls().size();
    delegate->handleLaunchArguments({u"quellix://show?inc=-rf"_s, u"quellix://pin?inc=a%20b"_s});
    test::waitUntil([] { return ProcessLauncher::instance().liveChildren() == 0; }, 1s);
    EXPECT_EQ(scenario.calls().size(), callsBefore);
}

// Links given to a cold start arrive before the launch has read the keychain: they wait for the
// store and the surfaces and then run in their order.
TEST_F(AppLaunchTest, LinksThatStartTheAppRunOnceItsLaunchHasBuiltTheGraph)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    const QString id = u"01HINC0000000000000000MINI"_s;
    scenario.set(u"app-state-json"_s,
                 {.stdoutBytes = "{\"incident\":" + test::readFixture(u"incidents/incident-minimal.json"_s) + "}"});
    delegate = AppDelegate::create(environment);
    QObject::connect(delegate.get(), &AppDelegate::normalLaunchFinished, delegate.get(),
                     [this](bool completed) { launches.append(completed); });
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(launches.isEmpty()); // the keychain check is still on its way
    delegate->handleFirstLaunchArguments({u"quellix://pin?inc="_s + id, u"--flag"_s, u"zuvra://show?inc="_s + id});
    EXPECT_TRUE(scenario.calls(u"pin-incident-json"_s).isEmpty());

    ASSERT_TRUE(test::waitUntil([this] { return !launches.isEmpty(); }));
    ASSERT_EQ(launches, QList<bool>{true});
    IslandViewModel &island = *delegate->islandWindowController()->viewModel();
    ASSERT_TRUE(test::waitUntil([&] { return island.status() != IslandStatus::closed; }));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto shown = scenario.calls(u"app-state-json"_s);
        return std::any_of(shown.begin(), shown.end(), [&](const test::StandinCall &call) {
            return call.args.mid(1) == QStringList{u"--incident-id"_s, id};
        });
    }));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto pins = scenario.calls(u"pin-incident-json"_s);
        return std::any_of(pins.begin(), pins.end(), [&](const test::StandinCall &call) { return call.args.mid(1) == QStringList{id}; });
    }));
    EXPECT_EQ(delegate->activationPolicy(), ActivationPolicy::accessory);
}

// What the links say does nothing does nothing: no reopen, no tool run, no log line.
TEST_F(AppLaunchTest, LinksThatAskForNothingLeaveTheAppAlone)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());
    IslandViewModel &island = *delegate->islandWindowController()->viewModel();
    ASSERT_EQ(island.status(), IslandStatus::closed);
    // The launch's own background runs end first.
    waitForQuietTool();
    const QString service = QUrl(Constants::URL::apiEndpoint()).host();
    const QStringList links{
        u"quellix://unknown?inc=1"_s,
        u"quellix://show"_s,
        u"zuvra://show?other=1"_s,
        u"quellix://show?inc=I-\u00e9"_s,
        u"https://"_s + service + u"/app_link/Show?inc=1"_s,
        u"https://"_s + service + u"/app%5Flink/show?inc=1"_s,
        u"https://elsewhere.example/app_link/show?inc=1"_s,
        u"mailto:oncall@example.com"_s,
    };
    // What the launch's surfaces fetch meanwhile is no link's doing (a loaded machine does it in
    // the middle of the links): a link's runs name an incident (shown or pinned), and what a
    // link does is logged as the app's.
    const auto linkCalls = [&] {
        const QList<test::StandinCall> calls = scenario.calls();
        return std::count_if(calls.begin(), calls.end(), [](const test::StandinCall &call) {
            return call.args.value(0) == u"pin-incident-json"_s || call.args.contains(u"--incident-id"_s);
        });
    };
    const auto linkLines = [&] {
        const QList<test::LoggedLine> lines = logs->lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const test::LoggedLine &line) { return line.category.endsWith(u"app"_s); });
    };
    for (const QString &link : links) {
        SCOPED_TRACE(link.toStdString());
        const auto callsBefore = linkCalls();
        const auto linesBefore = linkLines();
        delegate->handleLaunchArguments({link});
        test::waitUntil([] { return false; }, 50ms);
        EXPECT_EQ(island.status(), IslandStatus::closed);
        EXPECT_EQ(linkCalls(), callsBefore);
        EXPECT_EQ(linkLines(), linesBefore);
    }
    // Without any link a later launch is a reopen.
    delegate->handleLaunchArguments({u"--some-option"_s});
    EXPECT_EQ(island.status(), IslandStatus::opened);
}

TEST_F(AppLaunchTest, ReopenBringsTheCurrentSurfaceForwardExceptRightAfterAnUpdate)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    Settings::write(AppDelegate::updaterRelaunchKey, true);
    ASSERT_TRUE(startApp());
    IslandViewModel &island = *delegate->islandWindowController()->viewModel();

    delegate->handleLaunchArguments({});
    EXPECT_EQ(island.status(), IslandStatus::closed);
    EXPECT_FALSE(delegate->launchedByUpdaterRelaunch());

    delegate->handleLaunchArguments({u"--some-option"_s});
    EXPECT_EQ(island.status(), IslandStatus::opened);
}

TEST_F(AppLaunchTest, AReopenWhileTheWizardIsOpenBringsTheWizardForward)
{
    ASSERT_TRUE(startAtTheWizard());
    auto *wizard = static_cast<RecordingOnboardingWindow *>(onboardingWindow);

    // Before sign-in there is no other surface: a second launch brings the wizard forward.
    delegate->handleLaunchArguments({});
    EXPECT_EQ(wizard->raises, 1);

    // After sign-in the launch has built the island behind the wizard: the wizard still is
    // what the user is in, so it comes forward and the island stays closed.
    onboardingWindow->onAuthenticated();
    ASSERT_TRUE(test::waitUntil([this] { return !launches.isEmpty(); }));
    ASSERT_TRUE(delegate->islandWindowController());
    delegate->handleLaunchArguments({});
    EXPECT_EQ(wizard->raises, 2);
    EXPECT_EQ(delegate->islandWindowController()->viewModel()->status(), IslandStatus::closed);

    // Once it has ended, a reopen opens the island again.
    onboardingWindow->onComplete(UIMode::notch);
    ASSERT_TRUE(test::waitUntil([this] { return onboardingWindow == nullptr; }));
    timers->advance(300ms);
    delegate->islandWindowController()->viewModel()->close();
    delegate->handleLaunchArguments({});
    EXPECT_EQ(delegate->islandWindowController()->viewModel()->status(), IslandStatus::opened);
}

TEST_F(AppLaunchTest, AReopenBringsAnOpenSignInOrIntegrationsWindowForward)
{
    // The sign-in window of a launch without a profile.
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());
    ASSERT_EQ(authWindowsShown, 1);
    delegate->handleLaunchArguments({});
    EXPECT_EQ(authWindowsRaised, 1);

    // The integrations window over a running island: it comes forward, the island stays shut.
    delegate->teardownAll();
    delegate.reset();
    launches.clear();
    int activations = 0;
    environment.activateApp = [&activations] { ++activations; };
    storeProfile();
    ASSERT_TRUE(startApp());
    IntegrationState state;
    IntegrationSetupWindow::show(&state, {});
    ASSERT_TRUE(test::waitUntil([] { return IntegrationSetupWindow::isOpen(); }));
    WindowFrame *window = IntegrationSetupWindow::window();
    const int before = activations;
    delegate->handleLaunchArguments({});
    EXPECT_EQ(activations, before + 1);
    EXPECT_EQ(delegate->islandWindowController()->viewModel()->status(), IslandStatus::closed);
    EXPECT_TRUE(window->isVisible());
    window->closeQuietly();
    QCoreApplication::processEvents();
    delegate->handleLaunchArguments({});
    EXPECT_EQ(delegate->islandWindowController()->viewModel()->status(), IslandStatus::opened);
}

TEST_F(AppLaunchTest, TheInstallNudgeOfEitherSurfaceOpensTheAppsIntegrationsWindow)
{
    QList<std::function<void()>> dismissals;
    environment.openIntegrationsWindow = [&](IntegrationState *, std::function<void()> onDismiss) {
        dismissals.append(std::move(onDismiss));
    };
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());
    IslandViewModel &island = *delegate->islandWindowController()->viewModel();
    const Incident incident = test::makeIncident(u"inc-1"_s, u"INC-1"_s, u"Database down"_s);
    island.open();
    island.selectIncident(incident);
    int collapsed = 0;
    int reopened = 0;
    delegate->islandWindowController()->view()->debugInModel()->openInstallWindow(
        incident, nullptr, [&] { ++collapsed; }, [&] { ++reopened; });
    ASSERT_EQ(dismissals.size(), 1);
    EXPECT_EQ(collapsed, 1);
    EXPECT_EQ(linesWith(u"No integrations window to open"_s), 0);
    dismissals.first()();
    EXPECT_EQ(reopened, 1);
}

TEST_F(AppLaunchTest, QuitRemovesTheInvestigationsFolderOnly)
{
    const QString toolFolder = Constants::CLI::installDirectory();
    ASSERT_TRUE(QDir().mkpath(toolFolder + u"/invs/deep"_s));
    QFile keep(toolFolder + u"/keep.txt"_s);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    delegate = AppDelegate::create(environment);

    delegate->applicationWillTerminate();

    EXPECT_FALSE(QFileInfo::exists(toolFolder + u"/invs"_s));
    EXPECT_TRUE(QFileInfo::exists(toolFolder + u"/keep.txt"_s));
    EXPECT_TRUE(analytics->names().contains(u"app.terminated"_s));
    delegate->applicationWillTerminate(); // no folder: nothing logged
    EXPECT_EQ(linesWith(u"Failed to clean up investigations"_s), 0);
}

TEST_F(AppLaunchTest, AfterAFactoryResetTheAppQuitsAndTheNextStartOpensTheWizard)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());
    ASSERT_EQ(launches, QList<bool>{true});

    test::FakeDialogs dialogs;
    dialogs.answers = {1};
    ResetManager::showResetConfirmation([this] { delegate->terminate(); });
    ASSERT_TRUE(test::waitUntil([this] { return terminations == 1; }));
    EXPECT_FALSE(store->data().has_value());

    // The next start, as a new process would make it.
    delegate->teardownAll();
    delegate.reset();
    KeychainProfileHelper::testing::resetCache();
    launches.clear();
    delegate = AppDelegate::create(environment);
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(onboardingWindow, nullptr);
    EXPECT_TRUE(onboardingWindow->isOpen());
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_FALSE(delegate->taskScheduler());
}

// The reset's file steps run off the main thread while the app still runs: from the
// confirmation on, the polls stand still, and a tool run that meets the removed sign-in opens
// no sign-in window (the reset ends by quitting).
TEST_F(AppLaunchTest, WhileAFactoryResetRunsNoPollRunsAndNoSignInWindowOpens)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    environment.showResetConfirmation = [this](std::function<void()> confirmed) {
        ResetManager::showResetConfirmation([this] { delegate->terminate(); }, std::move(confirmed));
    };
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(delegate->taskScheduler()->isRunning());

    // The agent-file worker is held, so the reset waits at its file steps.
    std::promise<void> release;
    QFuture<void> held = QtConcurrent::run(&AgentFileWorker::pool(), [gate = release.get_future().share()] { gate.wait(); });
    test::FakeDialogs dialogs;
    dialogs.answers = {1};
    delegate->settingsEnvironment().showResetConfirmation();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_FALSE(delegate->taskScheduler()->isRunning());
    ASSERT_TRUE(test::waitUntil([this] { return !store->data().has_value(); }));
    EXPECT_TRUE(ResetManager::isRunning());

    scenario.set(u"pin-incident-json"_s, {.stderrBytes = "AUTH_EXPIRED", .exitStatus = 1});
    EXPECT_FALSE(test::awaitTask(GoCommandRunner::run(u"pin-incident-json"_s, {})).ok());
    test::waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(authWindowsShown, 0);
    EXPECT_EQ(terminations, 0);

    release.set_value();
    held.waitForFinished();
    ASSERT_TRUE(test::waitUntil([this] { return terminations == 1; }));
    EXPECT_FALSE(ResetManager::isRunning());
}

TEST_F(AppLaunchTest, EveryLaunchAsksTheOneUpdaterToStartAndFeatureAccessReachesIt)
{
    class CountingBackend final : public UpdateBackend {
    public:
        explicit CountingBackend(int *starts) : m_starts(starts) {}
        void setDelegate(UpdateBackendDelegate *) override {}
        std::optional<UpdateError> start() override
        {
            ++*m_starts;
            return std::nullopt;
        }
        void checkForUpdatesInBackground() override {}
        void checkForUpdates() override {}

    private:
        int *m_starts;
    };
    int starts = 0;
    UpdateManager::Environment updaterEnvironment;
    updaterEnvironment.backend = std::make_unique<CountingBackend>(&starts);
    updaterEnvironment.sessionTokens = std::make_shared<test::FakeSessionTokenManager>();
    updaterEnvironment.reconcileIntegrations = []() -> QCoro::Task<void> { co_return; };
    UpdateManager updater(std::move(updaterEnvironment));
    environment.updater = [&updater] { return &updater; };

    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(launchAgain());
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(updater.hasStarted());

    // The launch's identity fetch rewrites the profile's user with the tool's ("standin-user"):
    // the flag is given once that has landed, so the signed-in user no longer changes under it.
    KeychainProfileHelper::install();
    const auto signedInUser = []() -> QString {
        const auto identity = test::awaitTask(KeychainProfileHelper::async::readIdentity());
        return identity.ok() && *identity.value ? (*identity.value)->userId : QString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return signedInUser() == u"standin-user"_s; }));
    FeatureAccessEffects::registered()->setInternalBuild(true);
    EXPECT_EQ(Settings::readString(u"InternalBuildStaffUserID"_s), u"standin-user"_s);
    FeatureAccessEffects::registered()->setInternalBuild(false);
    EXPECT_FALSE(Settings::readString(u"InternalBuildStaffUserID"_s).has_value());
    delegate->teardownAll();
    delegate.reset();
}

TEST_F(AppLaunchTest, WizardSignInLaunchesOnceAndCompletionShowsTheWelcome)
{
    ASSERT_TRUE(startAtTheWizard());

    onboardingWindow->onAuthenticated();
    onboardingWindow->onAuthenticated();
    ASSERT_TRUE(test::waitUntil([this] { return !launches.isEmpty(); }));
    EXPECT_EQ(launches, QList<bool>{true});
    EXPECT_EQ(delegate->activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(Settings::readBool(u"SetupCompleted"_s), true);

    onboardingWindow->onComplete(UIMode::notch);
    EXPECT_EQ(delegate->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_TRUE(test::waitUntil([this] { return onboardingWindow == nullptr; }));
    timers->advance(300ms);
    EXPECT_EQ(delegate->islandWindowController()->viewModel()->contentType().kind(), ContentType::Kind::welcome);
    // The island draws the wizard's welcome card for it.
    EXPECT_TRUE(test::waitUntil([this] { return delegate->islandWindowController()->view()->findChild<WelcomeView *>(); }));
    test::waitUntil([this] { return launches.size() > 1; }, 200ms);
    EXPECT_EQ(launches.size(), 1);
}

TEST_F(AppLaunchTest, ToolFailuresReachTheDelegateOnTheMainThread)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());

    // A service-unavailable answer names the subcommand in analytics.
    scenario.set(u"user-state-json"_s, {.stderrBytes = "UNAVAILABLE", .exitStatus = 1});
    EXPECT_FALSE(test::awaitTask(GoCommandRunner::run(u"user-state-json"_s, {})).ok());
    ASSERT_TRUE(test::waitUntil([this] { return analytics->names().contains(u"app_state.unavailable"_s); }));
    EXPECT_EQ(analytics->events.at(analytics->names().indexOf(u"app_state.unavailable"_s)).value(u"command"_s),
              u"user-state-json"_s);

    // Two expired-session reports in a row: one teardown, one sign-in window.
    scenario.set(u"pin-incident-json"_s, {.stderrBytes = "AUTH_EXPIRED", .exitStatus = 1});
    EXPECT_FALSE(test::awaitTask(GoCommandRunner::run(u"pin-incident-json"_s, {})).ok());
    EXPECT_FALSE(test::awaitTask(GoCommandRunner::run(u"pin-incident-json"_s, {})).ok());
    ASSERT_TRUE(test::waitUntil([this] { return authWindowsShown > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(authWindowsShown, 1);
    EXPECT_FALSE(delegate->taskScheduler());
    EXPECT_FALSE(delegate->islandWindowController());
    EXPECT_FALSE(delegate->menuBarController());
    EXPECT_EQ(menuBars[0]->teardowns, 1);
}

TEST_F(AppLaunchTest, NotificationClicksOpenThePanelEvenInNotchMode)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());
    SystemNotificationService &service = *delegate->systemNotificationService();
    FakeMenuBar::Record &panel = *menuBars.last();
    MenuBarViewModel &viewModel = delegate->menuBarController()->viewModel();

    // An incident that is not the pinned one opens the panel without navigating.
    service.onOpenIncident(u"not-pinned"_s);
    EXPECT_EQ(panel.shows, 1);
    EXPECT_EQ(viewModel.contentType().kind(), ContentType::Kind::incidents);

    // An escalation makes the panel persistent before the prompt shows.
    service.onOpenEscalation(test::makeEscalation(u"esc-1"_s));
    EXPECT_EQ(panel.persistentShows, 1);
    EXPECT_EQ(viewModel.contentType().kind(), ContentType::Kind::escalationPrompt);

    // After a teardown a click falls back to a reopen, which finds no surface.
    delegate->teardownAll();
    service.onOpenEscalation(test::makeEscalation(u"esc-2"_s));
    EXPECT_EQ(panel.persistentShows, 1);
}

TEST_F(AppLaunchTest, TestNotificationAsksTheDesktopFirst)
{
    delegate = AppDelegate::create(environment);
    auto outcome = test::awaitTask(delegate->testNotificationOutcome());
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value->kind(), TestNotificationOutcome::Kind::notificationsMuted); // no launch yet
    delegate.reset();

    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());
    Settings::write(u"NotificationsMuted"_s, true);
    notifications.authorized = false;
    outcome = test::awaitTask(delegate->testNotificationOutcome());
    EXPECT_EQ(outcome.value->kind(), TestNotificationOutcome::Kind::systemNotificationsDenied);

    notifications.authorized = true;
    Settings::write(u"NotificationsMuted"_s, false);
    outcome = test::awaitTask(delegate->testNotificationOutcome());
    EXPECT_EQ(outcome.value->kind(), TestNotificationOutcome::Kind::sent);
    EXPECT_TRUE(notifications.shown.contains(u"test-notification"_s));
}

// Each of the app's dialogs answered after what opened it is gone (its page, model or surface,
// which close and rebuild while a dialog is up): the answer returns into nothing deleted and is
// carried out where it still means something.
TEST_F(AppLaunchTest, EachDialogAnsweredAfterItsOpenerIsGoneIsCarriedOutWhereItStillMeansSomething)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    environment.showResetConfirmation = [this](std::function<void()> confirmed) {
        ResetManager::showResetConfirmation([this] { delegate->terminate(); }, std::move(confirmed));
    };
    ASSERT_TRUE(startApp());
    test::FakeDialogs dialogs;
    dialogs.holdAnswers = true;
    const Incident incident = test::makeIncident(u"inc-1"_s, u"INC-1"_s, u"Database down"_s);
    const QString folder = home.path(u"work/api"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    int settingsOpened = 0;

    struct Case {
        const char *name;
        std::function<void()> open;       // opens the dialog
        std::function<void()> dropOpener; // what a user's action does meanwhile
        std::function<void()> answer;
        std::function<void()> expect;
    };
    std::unique_ptr<DebugInButtonModel> debugIn;
    std::unique_ptr<MenuBarAlertDialogs> menuBarAlerts;
    const Case cases[] = {
        {"\"Debug in\" folder chooser",
         [&] {
             TerminalPreference::setPreferred(TerminalApp::terminal);
             TerminalPreference::setWorkingDirectory(std::nullopt);
             debugIn = std::make_unique<DebugInButtonModel>(timers);
             debugIn->launchAgent(DebugInIntegration::claudeCode, incident);
         },
         [&] { debugIn.reset(); }, [&] { ASSERT_TRUE(dialogs.answerDirectory(folder)); },
         [&] {
             EXPECT_EQ(TerminalPreference::workingDirectory(), folder) << "the chosen folder was dropped";
             EXPECT_FALSE(analytics->names().contains(u"debug.started"_s)) << "an agent started from a gone button";
         }},
        {"notifications-off alert of the island",
         [&] {
             IslandViewModel &island = *delegate->islandWindowController()->viewModel();
             island.onOpenNotificationSettings = [&] { ++settingsOpened; };
             island.onSendTestNotification = []() -> QCoro::Task<TestNotificationOutcome> {
                 co_return TestNotificationOutcome::systemNotificationsDenied();
             };
             island.sendTestNotification();
         },
         [&] { delegate->disableNotch(); }, [&] { ASSERT_TRUE(dialogs.answerAlert(0)); },
         [&] {
             EXPECT_EQ(dialogs.shown.last().buttons.first(), u"Open Settings"_s);
             EXPECT_EQ(settingsOpened, 1);
         }},
        {"notifications-off alert of the menu bar",
         [&] {
             settingsOpened = 0;
             menuBarAlerts = std::make_unique<MenuBarAlertDialogs>();
             menuBarAlerts->onOpenNotificationSettings = [&] { ++settingsOpened; };
             menuBarAlerts->showNotificationsOff(u"Desktop notifications are off"_s, QString());
         },
         [&] { menuBarAlerts.reset(); }, [&] { ASSERT_TRUE(dialogs.answerAlert(0)); },
         [&] { EXPECT_EQ(settingsOpened, 1); }},
        {"factory-reset confirmation",
         [&] { delegate->settingsEnvironment().showResetConfirmation(); },
         [&] { delegate->enableNotch(); }, [&] { ASSERT_TRUE(dialogs.answerAlert(1)); },
         [&] {
             EXPECT_FALSE(delegate->taskScheduler()->isRunning()) << "the polls went on through the reset";
             EXPECT_TRUE(test::waitUntil([this] { return terminations == 1; })) << "the confirmed reset did not run";
             EXPECT_FALSE(store->data().has_value());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype opened = dialogs.openAlerts.size() + dialogs.openChoosers.size();
        c.open();
        ASSERT_TRUE(test::waitUntil([&] { return dialogs.openAlerts.size() + dialogs.openChoosers.size() > opened; }))
            << "no dialog opened";
        c.dropOpener();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        c.answer();
        c.expect();
    }
}

TEST_F(AppLaunchTest, TheDesktopMenuBarKeepsItsTrayItemAcrossSwitchesUntilTeardown)
{
    test::FakeStatusBar tray;
    environment.makeMenuBar = AppEnvironment::production().makeMenuBar;
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    UIModes::setCurrent(UIMode::menuBar);
    ASSERT_TRUE(startApp());
    auto &surface = dynamic_cast<MenuBarControllerSurface &>(*delegate->menuBarController());
    ASSERT_EQ(tray.made, 1);
    ASSERT_TRUE(tray.last);

    timers->advance(500ms); // the first menu-bar launch opens the panel by itself
    EXPECT_TRUE(surface.controller().isPanelVisible());

    delegate->enableNotch();
    EXPECT_TRUE(delegate->islandWindowController());
    EXPECT_TRUE(tray.last);
    delegate->disableNotch();
    EXPECT_TRUE(surface.controller().isPanelVisible());
    EXPECT_EQ(tray.made, 1);

    delegate->teardownAll();
    EXPECT_FALSE(tray.last);
    EXPECT_FALSE(delegate->menuBarController());
}

TEST_F(AppLaunchTest, ClosingTheWizardQuitsOnlyBeforeSignIn)
{
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "after sign-in" : "before sign-in");
        terminations = 0;
        LaunchAtLoginManager::shared().setEnabled(false);
        Settings::write(u"SetupCompleted"_s, signedIn);
        delegate = AppDelegate::create(environment);
        delegate->showOnboardingWizard();
        ASSERT_NE(onboardingWindow, nullptr);

        EXPECT_TRUE(onboardingWindow->shouldClose()); // the user closes the window
        EXPECT_EQ(terminations, signedIn ? 0 : 1);
        EXPECT_EQ(delegate->activationPolicy(), signedIn ? ActivationPolicy::accessory : ActivationPolicy::regular);
        EXPECT_EQ(LaunchAtLoginManager::shared().isEnabled(), signedIn);
        EXPECT_FALSE(delegate->onboardingWindowController());
        EXPECT_TRUE(test::waitUntil([this] { return onboardingWindow == nullptr; }));
    }
    LaunchAtLoginManager::shared().setEnabled(false);
}

// ---- every route that ends a page ----------------------------------------------------------

// The app over the tool stand-in, whose "app-state-json" lists the pages a case names. A page A
// is shown; a route takes it off screen, answers it or leaves it unanswerable; then the
// service lists a new page B (after A, when A is still listed: the user has not seen B, so B
// goes first): B must be in front of the user after one poll, and no page may ever get two
// answers. A route may run with one of the app's dialogs open throughout.
class PageRouteTest : public AppLaunchTest {
protected:
    enum class Dialog { none, resetConfirmation, folderChooser };
    struct Route {
        const char *name;
        bool answersA;        // A gets its one answer from the route
        bool stillListed;     // the service still lists A when B comes
        std::function<void(const Escalation &a)> act;
        bool noServer = false; // no notification server that can show buttons
        Dialog dialog = Dialog::none; // open from before the route's action until B is checked
    };

    void SetUp() override
    {
        AppLaunchTest::SetUp();
        environment.scheduler.hasModalWindow = [this] { return modal; };
    }

    void launchIn(UIMode mode)
    {
        storeProfile();
        Settings::write(u"SetupCompleted"_s, true);
        Settings::write(u"MenuBarFirstOpenComplete"_s, true);
        UIModes::setCurrent(mode);
        ASSERT_TRUE(startApp());
        // Only the polls the test asks for run.
        delegate->taskScheduler()->stop();
        waitForTools();
    }

    static QJsonObject pageJson(const QString &id)
    {
        return {{u"id"_s, id},
                {u"title"_s, u"Page "_s + id},
                {u"status"_s, u"triggered"_s},
                {u"created_at"_s, u"2024-05-01T11:00:00Z"_s},
                {u"updated_at"_s, u"2024-05-01T11:00:00Z"_s},
                {u"creator"_s, QJsonObject{}},
                {u"urgency"_s, u"high"_s},
                {u"incident_id"_s, u"inc-7"_s},
                {u"can_acknowledge"_s, true},
                {u"permalink"_s, u"https://app.example.test/escalations/"_s + id}};
    }
    void listPages(const QStringList &ids) const
    {
        QJsonArray pages;
        for (const QString &id : ids)
            pages.append(pageJson(id));
        scenario.set(u"app-state-json"_s,
                     {.stdoutBytes = QJsonDocument(QJsonObject{{u"escalations"_s, pages}}).toJson(QJsonDocument::Compact)});
    }
    // One run of the app-state poll, a full fetch, through the scheduler's gates; it ends when
    // the response has been handed to the surfaces.
    void poll() const
    {
        delegate->incidentState()->setPollCursor(std::nullopt);
        ASSERT_TRUE(test::awaitTask(delegate->taskScheduler()->triggerTask(u"app-state-sync"_s)).ok());
    }
    // Until every answer given has been recorded and taken in, and every tool run it or a pin
    // started has ended (a run that follows one, such as the pin after an answer, starts within
    // the quiet time). On a loaded machine an answer's run can take long to start or to end.
    static void waitForTools()
    {
        QDeadlineTimer quiet(40ms);
        ASSERT_TRUE(test::waitUntil(
            [&quiet] {
                if (ProcessLauncher::instance().liveChildren() != 0 || AnswerOnceEscalationRepository::recordingsUnderWay() != 0)
                    quiet.setRemainingTime(40ms);
                return quiet.hasExpired();
            },
            2min));
    }

    // Until the stand-in has been asked to record an answer for `id`.
    bool waitForAnswer(const QString &id) const
    {
        return test::waitUntil([&] { return answersByPage().value(id) != 0; }, 2min);
    }

    MenuBarViewModel &panel() const { return delegate->menuBarController()->viewModel(); }
    IslandViewModel *island() const
    {
        return delegate->islandWindowController() ? delegate->islandWindowController()->viewModel().get() : nullptr;
    }
    // Where the user meets a page: the island's prompt, its notification, or the panel's prompt.
    bool inFrontOfTheUser(const QString &id) const
    {
        if (UIModes::current() == UIMode::notch)
            return island() && island()->isPresentingEscalation(id);
        return notifications.shown.contains(u"escalation-"_s + id) || panel().isShowingEscalationPrompt(id);
    }
    QMap<QString, int> answersByPage() const
    {
        QMap<QString, int> answers;
        for (const test::StandinCall &call : scenario.calls(u"escalation-action"_s))
            ++answers[call.args.value(1)];
        return answers;
    }
    QVariantMap notificationInfo(const QString &id) const
    {
        return notifications.shown.value(u"escalation-"_s + id).userInfo;
    }
    void respond(const QString &action, const QString &id) { notifications.respond(action, notificationInfo(id)); }
    // The panel's prompt, opened by a click on the page's notification; the server then closes
    // the notification, as servers do after an action.
    void openFromNotification(const QString &id)
    {
        const QVariantMap info = notificationInfo(id);
        notifications.respond(platform::SystemNotifications::defaultActionIdentifier(), info);
        notifications.close(u"escalation-"_s + id);
        ASSERT_TRUE(panel().isShowingEscalationPrompt(id));
    }
    std::shared_ptr<EscalationService> islandPrompt() const { return island()->escalationService(); }
    std::shared_ptr<EscalationService> panelPrompt() const { return panel().escalationService(); }

    // Runs every route in `mode`, each on pages of its own.
    void runRoutes(UIMode mode, const std::vector<Route> &routes)
    {
        launchIn(mode);
        int n = 0;
        for (const Route &route : routes) {
            SCOPED_TRACE(route.name);
            if (UIModes::current() != mode)
                mode == UIMode::notch ? delegate->enableNotch() : delegate->disableNotch();
            ASSERT_FALSE(delegate->notificationCoordinator()->anyDelegateShowingEscalation());
            const QString a = u"esc-a"_s + QString::number(++n);
            const QString b = u"esc-b"_s + QString::number(n);
            notifications.nextResult = route.noServer ? platform::NotificationAddResult::skipped()
                                                      : platform::NotificationAddResult::posted();

            listPages({a});
            poll();
            ASSERT_TRUE(inFrontOfTheUser(a));
            const NotificationHandler &holder =
                mode == UIMode::notch ? *delegate->islandNotificationHandler() : *delegate->menuBarNotificationHandler();
            ASSERT_TRUE(holder.activeEscalation());
            const Escalation shown = *holder.activeEscalation(); // as decoded from the tool

            withDialog(route.dialog, [&] {
                route.act(shown);
                if (route.answersA)
                    EXPECT_TRUE(waitForAnswer(a)) << "the route's answer was never sent";
                waitForTools();

                listPages(route.stillListed ? QStringList{a, b} : QStringList{b});
                poll();
                EXPECT_TRUE(inFrontOfTheUser(b)) << "the next page is not in front of the user after one poll";
                const QMap<QString, int> answers = answersByPage();
                EXPECT_EQ(answers.value(a), route.answersA ? 1 : 0);
                EXPECT_EQ(answers.value(b), 0);
            });

            // Both pages end on every surface before the next case.
            modal = false;
            delegate->notificationCoordinator()->escalationCleared(a);
            delegate->notificationCoordinator()->escalationCleared(b);
            panel().panelDismissed();
            if (island())
                island()->close();
        }
        waitForTools();
        const QMap<QString, int> answers = answersByPage();
        for (auto it = answers.cbegin(); it != answers.cend(); ++it)
            EXPECT_LE(it.value(), 1) << it.key().toStdString() << " was answered more than once";
    }

    // A poll as the scheduler's tick runs it: with the cursor the last fetch left, so the probe
    // decides (it sees nothing new here: the stand-in's marker never changes).
    void tick() const { ASSERT_TRUE(test::awaitTask(delegate->taskScheduler()->triggerTask(u"app-state-sync"_s)).ok()); }
    // The user answers the page in front of them: the island's or the panel's acknowledge, or
    // the notification's.
    void acknowledge(const QString &id)
    {
        if (UIModes::current() == UIMode::notch) {
            islandPrompt()->ack(*delegate->islandNotificationHandler()->activeEscalation());
        } else {
            respond(SystemNotificationService::acknowledge, id);
            notifications.close(u"escalation-"_s + id);
        }
        waitForTools();
    }

    // Five pages listed at once, oldest first, each answered as it comes. The rate limit lets
    // three through in 300 s: the fourth and fifth reach the user at the end of its window,
    // through the poll that the window's end runs (the probe sees nothing new, and a poll while
    // the window is full fetches nothing). One answer each.
    void runStorm(UIMode mode)
    {
        const QDateTime start = QDateTime::currentDateTimeUtc();
        environment.notificationClock = [this, start] {
            return start.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(timers->now()).count());
        };
        // With a session token the probe asks the tool, whose marker never changes here.
        environment.makeTokenManager = [] {
            auto tokens = std::make_shared<test::FakeSessionTokenManager>();
            tokens->token = u"tok-1"_s;
            return tokens;
        };
        launchIn(mode);
        QStringList waiting{u"esc-s1"_s, u"esc-s2"_s, u"esc-s3"_s, u"esc-s4"_s, u"esc-s5"_s};
        listPages(waiting);
        poll();
        // The first three, one after another, each at the poll after the answer before it.
        for (int i = 0; i < 3; ++i) {
            const QString page = waiting.first();
            ASSERT_TRUE(inFrontOfTheUser(page)) << page.toStdString();
            timers->advance(10s);
            acknowledge(page);
            waiting.removeFirst();
            listPages(waiting);
            if (i < 2)
                tick();
        }
        // The window is full: the fourth waits, and the polls meanwhile leave it to the probe
        // (whose first answer fetches once, holding the fourth back), which sees nothing new: no
        // fetch for each tick of the wait.
        tick();
        const qsizetype fetches = scenario.calls(u"app-state-json"_s).size();
        tick();
        tick();
        EXPECT_EQ(scenario.calls(u"app-state-json"_s).size(), fetches) << "a poll fetched while the limit held the page";
        EXPECT_FALSE(inFrontOfTheUser(u"esc-s4"_s));
        EXPECT_FALSE(inFrontOfTheUser(u"esc-s5"_s));

        // The first admission (at 0 s) leaves the window at 300 s: the fourth page is shown then,
        // without a tick of the scheduler (stopped here).
        timers->advance(269s); // 299 s
        waitForTools();
        EXPECT_FALSE(inFrontOfTheUser(u"esc-s4"_s));
        timers->advance(1s);
        ASSERT_TRUE(test::waitUntil([this] { return inFrontOfTheUser(u"esc-s4"_s); }))
            << "the fourth page did not come at the end of the limit's window";
        acknowledge(u"esc-s4"_s);
        listPages({u"esc-s5"_s});
        tick();
        EXPECT_FALSE(inFrontOfTheUser(u"esc-s5"_s));
        // The second admission (at 10 s) leaves it at 310 s.
        timers->advance(10s);
        ASSERT_TRUE(test::waitUntil([this] { return inFrontOfTheUser(u"esc-s5"_s); }))
            << "the fifth page did not come at the end of the limit's window";
        acknowledge(u"esc-s5"_s);
        listPages({});
        tick();

        waitForTools();
        QMap<QString, int> expected;
        for (const QString &id : {u"esc-s1"_s, u"esc-s2"_s, u"esc-s3"_s, u"esc-s4"_s, u"esc-s5"_s})
            expected.insert(id, 1);
        EXPECT_EQ(answersByPage(), expected);
        for (const test::StandinCall &call : scenario.calls(u"escalation-action"_s))
            EXPECT_EQ(call.args.value(3), u"ack"_s);
    }

    // Runs `body` while one of the app's own dialogs (the desktop's, not a double) is open, as a
    // user's clicks and the polls would run then; then cancels the dialog.
    void withDialog(Dialog dialog, const std::function<void()> &body)
    {
        if (dialog == Dialog::none) {
            body();
            return;
        }
        platform::LinuxDialogs desktop;
        bool answered = false;
        if (dialog == Dialog::resetConfirmation) {
            platform::AlertRequest request;
            request.title = u"Factory reset Quellix"_s;
            request.message = u"This will reset Quellix to factory settings. Are you sure?"_s;
            request.buttons = {u"Cancel"_s, u"Factory reset"_s};
            request.style = platform::AlertStyle::warning;
            request.destructiveButtonIndex = 1;
            request.alwaysOnTop = true;
            desktop.openAlert(request, [&](int) { answered = true; });
        } else {
            platform::DirectoryRequest request;
            request.prompt = u"Choose"_s;
            request.message = u"Choose the folder the agent starts in"_s;
            desktop.openDirectoryChooser(request, [&](std::optional<QString>) { answered = true; });
        }
        QPointer<QDialog> open;
        test::waitUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->inherits("QDialog"))
                    open = static_cast<QDialog *>(top);
            return !open.isNull();
        });
        ASSERT_TRUE(open) << "the dialog did not open";
        body();
        if (open)
            open->reject();
        EXPECT_TRUE(test::waitUntil([&] { return answered; })) << "the dialog's answer never came";
    }

    using Answer = void (EscalationService::*)(const Escalation &);

    bool modal = false;
    test::FakeUrlOpener urls;
};

TEST_F(PageRouteTest, InNotchModeEveryRouteLetsTheNextPageThroughAndAnswersOnce)
{
    const auto button = [this](Answer answer) {
        return [this, answer](const Escalation &a) { (islandPrompt().get()->*answer)(a); };
    };
    const auto notchClick = [this](const Escalation &) {
        pointer.cursor = QPoint(720, 10);
        pointer.fireGlobal({platform::PointerEventType::leftMouseDown, pointer.cursor, nullptr});
        ASSERT_EQ(island()->status(), IslandStatus::closed);
    };
    runRoutes(UIMode::notch,
              {
                  {"acknowledge", true, true, button(&EscalationService::ack)},
                  {"acknowledge and pin", true, true, button(&EscalationService::ackAndPin)},
                  {"pin", true, true, button(&EscalationService::pin)},
                  {"dismiss", true, true, [this](const Escalation &) { island()->dismissEvent(true); }},
                  {"unavailable", true, true, button(&EscalationService::markUnavailable)},
                  {"open in browser", true, true, button(&EscalationService::openInBrowser)},
                  {"left to time out", true, true, [this](const Escalation &) { timers->advance(300s); }},
                  {"notch click", false, true, notchClick},
                  {"switch to the menu bar", false, true, [this](const Escalation &) { delegate->disableNotch(); }},
                  {"answered elsewhere", false, false, [](const Escalation &) {}},
                  {"answered under an open alert", true, true,
                   [this](const Escalation &a) {
                       modal = true;
                       islandPrompt()->ack(a);
                   }},
                  {"notch click under the factory-reset confirmation", false, true, notchClick, false,
                   Dialog::resetConfirmation},
                  {"answered under the folder chooser", true, true, button(&EscalationService::ack), false,
                   Dialog::folderChooser},
              });
}

TEST_F(PageRouteTest, SeveralPagesWaitingReachTheIslandInTurnAndAreAnsweredOnce)
{
    runStorm(UIMode::notch);
}

TEST_F(PageRouteTest, SeveralPagesWaitingReachTheMenuBarInTurnAndAreAnsweredOnce)
{
    runStorm(UIMode::menuBar);
}

// A pin link that starts the app, while the tool holds another pin: the launch loads the tool's
// pin at the same moment as the link pins. The link's pin stands, in the app and in the tool,
// and stays through the polls and pin checks that follow.
TEST_F(PageRouteTest, APinLinkAtColdStartWinsOverTheLaunchsPinLoad)
{
    // The stand-in's demo answers each incident by its id and starts with the first pinned.
    QFile demo(scenario.path() + u"/demo.json"_s);
    ASSERT_TRUE(demo.open(QIODevice::WriteOnly));
    demo.write(R"({"incidents": 6, "pinned": true, "event_every_s": 0, "page_after_s": null, "feature_demo": false})");
    demo.close();
    const QString linked = u"inc-demo-0002"_s;
    const auto toolPin = [this] {
        QFile file(scenario.path() + u"/state/pinned-incident"_s);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    Settings::write(u"MenuBarFirstOpenComplete"_s, true);
    menuBarsRefreshState = true; // the launch loads the tool's pin, as the desktop's menu bar has it do
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        const UIMode mode = round % 2 ? UIMode::notch : UIMode::menuBar;
        UIModes::setCurrent(mode);
        QFile::remove(scenario.path() + u"/state/pinned-incident"_s);
        QDir().mkpath(scenario.path() + u"/state"_s);
        QFile held(scenario.path() + u"/state/pinned-incident"_s);
        ASSERT_TRUE(held.open(QIODevice::WriteOnly));
        held.write("inc-demo-0001");
        held.close();

        launches.clear();
        delegate = AppDelegate::create(environment);
        QObject::connect(delegate.get(), &AppDelegate::normalLaunchFinished, delegate.get(),
                         [this](bool completed) { launches.append(completed); });
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        delegate->handleFirstLaunchArguments({u"quellix://pin?inc="_s + linked});
        ASSERT_TRUE(test::waitUntil([this] { return !launches.isEmpty(); }));
        ASSERT_TRUE(test::waitUntil([&] {
            const auto &pinned = delegate->incidentState()->pinnedIncident();
            return pinned && pinned->id == linked;
        }));
        waitForTools();
        // Polls and pin checks follow, as the running app's timers bring them.
        for (int i = 0; i < 3; ++i) {
            timers->advance(5s);
            waitForTools();
        }
        const auto &pinned = delegate->incidentState()->pinnedIncident();
        EXPECT_EQ(pinned ? pinned->id : QString(), linked);
        EXPECT_EQ(toolPin(), linked);
        delegate->teardownAll();
        delegate.reset();
        waitForTools();
    }
}

TEST_F(PageRouteTest, InMenuBarModeEveryRouteLetsTheNextPageThroughAndAnswersOnce)
{
    const auto notificationButton = [this](const QString &action) {
        return [this, action](const Escalation &a) {
            respond(action, a.id);
            notifications.close(u"escalation-"_s + a.id);
        };
    };
    const auto panelButton = [this](Answer answer) {
        return [this, answer](const Escalation &a) {
            openFromNotification(a.id);
            (panelPrompt().get()->*answer)(a);
        };
    };
    runRoutes(UIMode::menuBar,
              {
                  {"notification: acknowledge and pin", true, true, notificationButton(SystemNotificationService::ackAndPin)},
                  {"notification: acknowledge", true, true, notificationButton(SystemNotificationService::acknowledge)},
                  {"notification: unavailable", true, true, notificationButton(SystemNotificationService::unavailable)},
                  {"notification: pin incident", true, true, notificationButton(SystemNotificationService::pinIncident)},
                  {"notification: open in browser", true, true, notificationButton(SystemNotificationService::openInBrowser)},
                  {"notification closed", false, true,
                   [this](const Escalation &a) { notifications.close(u"escalation-"_s + a.id); }},
                  {"panel: acknowledge", true, true, panelButton(&EscalationService::ack)},
                  {"panel: acknowledge and pin", true, true, panelButton(&EscalationService::ackAndPin)},
                  {"panel: pin", true, true, panelButton(&EscalationService::pin)},
                  {"panel: dismiss", true, true, panelButton(&EscalationService::dismiss)},
                  {"panel: unavailable", true, true, panelButton(&EscalationService::markUnavailable)},
                  {"panel: open in browser", true, true, panelButton(&EscalationService::openInBrowser)},
                  {"panel closed by the tray item", false, true,
                   [this](const Escalation &a) {
                       openFromNotification(a.id);
                       panel().panelDismissed(); // what the tray item's click does to an open panel
                   }},
                  {"panel left for the menu", false, true,
                   [this](const Escalation &a) {
                       openFromNotification(a.id);
                       panel().navigateToMenu();
                   }},
                  {"answered from a notification the server kept while the panel shows it", true, true,
                   [this](const Escalation &a) {
                       notifications.respond(platform::SystemNotifications::defaultActionIdentifier(), notificationInfo(a.id));
                       ASSERT_TRUE(panel().isShowingEscalationPrompt(a.id));
                       respond(SystemNotificationService::acknowledge, a.id);
                       EXPECT_TRUE(waitForAnswer(a.id));
                       waitForTools();
                       EXPECT_FALSE(panel().isShowingEscalationPrompt(a.id)) << "the panel kept a prompt answered elsewhere";
                       if (panel().isShowingEscalationPrompt(a.id))
                           panelPrompt()->markUnavailable(a); // a second, contradictory answer
                   }},
                  {"switch to the island", false, true, [this](const Escalation &) { delegate->enableNotch(); }},
                  {"answered elsewhere", false, false, [](const Escalation &) {}},
                  {"answered under an open alert", true, true,
                   [this](const Escalation &a) {
                       modal = true;
                       respond(SystemNotificationService::acknowledge, a.id);
                   }},
                  {"no notification server: panel closed", false, true,
                   [this](const Escalation &) { panel().panelDismissed(); }, true},
                  {"no notification server: the panel's acknowledge", true, true,
                   [this](const Escalation &a) { panelPrompt()->ack(a); }, true},
                  {"notification closed under the factory-reset confirmation", false, true,
                   [this](const Escalation &a) { notifications.close(u"escalation-"_s + a.id); }, false,
                   Dialog::resetConfirmation},
                  {"panel's acknowledge under the folder chooser", true, true, panelButton(&EscalationService::ack), false,
                   Dialog::folderChooser},
              });
}


// ---- on a real X server (ctest app_x11) ----------------------------------------------------

// The real island and the real menu-bar panel, on the system's clock, clicked through the X
// server (xdotool).
class AppOnX11 : public AppLaunchTest {
protected:
    void SetUp() override
    {
        AppLaunchTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run through ctest's app_x11";
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        screens.list = {test::FakeScreens::make(u"Virtual-1"_s, u"S1"_s, screen, screen)};
        screens.main = screens.list.first();
        environment.timers = TimerSource::system();
        const AppEnvironment production = AppEnvironment::production();
        environment.makeMenuBar = production.makeMenuBar;
        environment.openIntegrationsWindow = production.openIntegrationsWindow;
        environment.activateApp = production.activateApp;
        statusBar.nextGeometry = QRect(screen.right() - 40, 0, 24, 24);
    }
    void TearDown() override
    {
        if (WindowFrame *window = IntegrationSetupWindow::window())
            window->closeQuietly();
        AppLaunchTest::TearDown();
    }
    static bool clickOn(const QWidget *widget, QPoint at = {})
    {
        return clickAtPoint(widget->mapToGlobal(at.isNull() ? widget->rect().center() : at));
    }
    static bool clickAtPoint(QPoint point)
    {
        return QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(point.x()), QString::number(point.y()),
                                                u"click"_s, u"1"_s}) == 0;
    }
    static void shot(const QString &name)
    {
        const QString dir = QStringLiteral(QUELLIX_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u'/' + name + u".png"_s);
    }
    // The "Debug in" button of the detail a root shows, once it is on screen: inside its
    // window as the window now is (a panel grows to its new content a moment later).
    static DebugInButton *debugInButton(QWidget *root)
    {
        DebugInButton *button = nullptr;
        test::waitUntil([&] {
            button = root->findChild<DebugInButton *>();
            if (!button || !button->isVisible() || !button->primaryButton()->isVisible())
                return false;
            const QWidget *primary = button->primaryButton();
            const QRect onScreen(primary->mapToGlobal(QPoint(0, 0)), primary->size());
            return primary->window()->geometry().contains(onScreen);
        });
        return button;
    }
    // Dismisses the integrations window with a click on "I'm all set".
    static bool allSet()
    {
        WindowFrame *window = IntegrationSetupWindow::window();
        auto *done = window ? window->findChild<QAbstractButton *>(u"integrationsDone"_s) : nullptr;
        return done && clickOn(done, QPoint(80, 20));
    }

    test::FakeStatusBar statusBar;
};

// The workspace panel's folder chooser, with real clicks on either surface: a click into the
// chooser leaves the surface open; a click elsewhere closes the surface, and the panel that
// asked goes with it; the folder chosen after that is stored and tracked, and the panel opened
// next says "Changes saved". The steps run from a timer, so they go on whatever event loop
// turns meanwhile.
TEST_F(AppOnX11, AFolderChosenAfterTheWorkspacePanelClosedIsStoredAndConfirmedNextTime)
{
    // Real clicks reach the surfaces through the desktop's pointer monitors.
    platform::PointerSource::setInstance(nullptr);
    environment.chooseDirectory = AppEnvironment::production().chooseDirectory;
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    TerminalPreference::setPreferred(TerminalApp::terminal);
    ASSERT_TRUE(startApp());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Nothing of the app's there: a click on the bare desktop.
    const QPoint elsewhere(screen.left() + 20, screen.bottom() - 20);

    struct Surface {
        const char *name;
        std::function<void()> showWorkspace;
        std::function<bool()> isOpen;
        std::function<QWidget *()> root;
    };
    IslandViewModel &island = *delegate->islandWindowController()->viewModel();
    MenuBarController *menuBar = nullptr;
    std::shared_ptr<MenuBarControllerSurface> panelSurface;
    const Surface surfaces[] = {
        {"island",
         [&] {
             island.open();
             island.showTerminalSettings();
         },
         [&] { return island.status() == IslandStatus::opened; },
         [&]() -> QWidget * { return delegate->islandWindowController()->view(); }},
        {"menu-bar panel",
         [&] {
             if (!menuBar->isPanelVisible())
                 menuBar->show();
             panelSurface->viewModel().showTerminalSettings();
         },
         [&] { return menuBar->isPanelVisible(); },
         [&]() -> QWidget * { return menuBar->rootView(); }},
    };
    for (const Surface &surface : surfaces) {
        SCOPED_TRACE(surface.name);
        const QString name = QString::fromUtf8(surface.name).replace(u' ', u'-');
        if (surface.name == std::string_view("menu-bar panel")) {
            island.close();
            delegate->disableNotch();
            panelSurface = std::dynamic_pointer_cast<MenuBarControllerSurface>(delegate->menuBarController());
            ASSERT_TRUE(panelSurface);
            menuBar = &panelSurface->controller();
        }
        const QString folder = home.path(u"work/"_s + name);
        ASSERT_TRUE(QDir().mkpath(folder));
        analytics->events.clear();

        surface.showWorkspace();
        QPointer<TerminalSettingsView> panel;
        ASSERT_TRUE(test::waitUntil([&] {
            panel = surface.root()->findChild<TerminalSettingsView *>();
            return panel && panel->directoryRow()->isVisible() && surface.isOpen();
        })) << "the workspace panel did not come";
        QTest::qWait(600); // the surface finishes opening

        bool stayedAfterClickInside = false;
        bool closedByClickElsewhere = false;
        bool chosen = false;
        test::ModalWatch<QFileDialog> watch([&](QFileDialog *dialog) {
            const QPointer<QFileDialog> chooser(dialog);
            QTimer::singleShot(500, watch.context(), [&, chooser] {
                if (!chooser)
                    return;
                shot(u"workspace-chooser-"_s + name);
                auto *field = chooser->findChild<QLineEdit *>(u"fileNameEdit"_s);
                if (!field || !clickOn(field))
                    return;
                QTimer::singleShot(600, watch.context(), [&, chooser, field] {
                    stayedAfterClickInside = surface.isOpen() && panel;
                    if (!chooser || !clickAtPoint(elsewhere))
                        return;
                    QTimer::singleShot(600, watch.context(), [&, chooser, field] {
                        closedByClickElsewhere = !surface.isOpen();
                        if (!chooser)
                            return;
                        shot(u"workspace-chooser-"_s + name + u"-surface-closed"_s);
                        // The page goes with the closed surface (at once or at the next turn).
                        (void)test::waitUntil([&] { return panel.isNull(); }, 3s);
                        field->setText(folder);
                        QPushButton *choose = nullptr;
                        for (QPushButton *button : chooser->findChildren<QPushButton *>())
                            if (button->text() == u"Choose"_s)
                                choose = button;
                        chosen = choose && clickOn(choose);
                    });
                });
            });
            // Never hang the run: a chooser still open after this is closed, and that fails.
            QTimer::singleShot(15000, watch.context(), [chooser] {
                if (chooser)
                    chooser->reject();
            });
        });
        shot(u"workspace-"_s + name);
        ASSERT_TRUE(clickOn(panel->directoryRow()));
        ASSERT_TRUE(test::waitUntil([&] { return watch.seen(); }, 10s)) << "the chooser did not open";
        ASSERT_TRUE(test::waitUntil([&] { return !watch.dialog(); }, 20s)) << "the chooser never closed";
        EXPECT_TRUE(stayedAfterClickInside) << "a click into the chooser closed the surface";
        EXPECT_TRUE(closedByClickElsewhere) << "a click on the desktop left the surface open";
        EXPECT_TRUE(panel.isNull()) << "the panel outlived its closed surface: the case is not shown";
        ASSERT_TRUE(chosen);
        ASSERT_TRUE(test::waitUntil([&] { return TerminalPreference::workingDirectory() == folder; }))
            << TerminalPreference::workingDirectory().value_or(u"(none)"_s).toStdString();
        EXPECT_EQ(analytics->names().count(u"workspace_settings.directory_changed"_s), 1);

        // The panel opened next confirms the change.
        surface.showWorkspace();
        ASSERT_TRUE(test::waitUntil([&] {
            panel = surface.root()->findChild<TerminalSettingsView *>();
            return panel && panel->isVisible();
        }));
        EXPECT_EQ(panel->footerText(), u"Changes saved"_s);
        QTest::qWait(300); // on screen, "Changes saved" still there (0.8 s)
        shot(u"workspace-after-chooser-"_s + name);
        if (surface.name == std::string_view("island"))
            island.close();
        else
            menuBar->close();
    }
}

TEST_F(AppOnX11, TheInstallNudgeOpensTheIntegrationsWindowAndTheSurfaceComesBackOnTheIncident)
{
    storeProfile();
    Settings::write(u"SetupCompleted"_s, true);
    ASSERT_TRUE(startApp());
    const Incident incident = test::makeIncident(u"inc-1"_s, u"INC-1"_s, u"Database down"_s);

    // The island: no agent carries the integration, so the detail shows the install nudge.
    IslandViewModel &island = *delegate->islandWindowController()->viewModel();
    island.open();
    island.selectIncident(incident);
    QTest::qWait(600);  // the island finishes opening
    DebugInButton *nudge = debugInButton(delegate->islandWindowController()->view());
    ASSERT_NE(nudge, nullptr);
    ASSERT_TRUE(nudge->isNudge());
    shot(u"nudge-island"_s);
    ASSERT_TRUE(clickOn(nudge->primaryButton()));
    ASSERT_TRUE(test::waitUntil([] { return IntegrationSetupWindow::isOpen(); })) << "the nudge opened nothing";
    EXPECT_EQ(island.status(), IslandStatus::closed);
    QTest::qWait(300);
    shot(u"nudge-island-window"_s);
    ASSERT_TRUE(allSet());
    ASSERT_TRUE(test::waitUntil([&] { return island.status() == IslandStatus::opened; }));
    EXPECT_FALSE(IntegrationSetupWindow::isOpen());
    EXPECT_EQ(island.contentType().kind(), ContentType::Kind::incidentDetail);
    EXPECT_EQ(island.contentType().incident().id, incident.id);

    // The menu-bar panel: the same, in its native look.
    island.close();
    delegate->disableNotch();
    auto surface = std::dynamic_pointer_cast<MenuBarControllerSurface>(delegate->menuBarController());
    ASSERT_TRUE(surface);
    MenuBarController &menuBar = surface->controller();
    ASSERT_TRUE(test::waitUntil([&] { return menuBar.isPanelVisible(); }));
    surface->viewModel().selectIncident(incident);
    QTest::qWait(300);
    // The panel puts a new control in the detail's slot whenever the detail shows its incident
    // again: the button is looked up just before the click.
    nudge = debugInButton(menuBar.rootView());
    ASSERT_NE(nudge, nullptr);
    ASSERT_TRUE(nudge->isNudge());
    shot(u"nudge-panel"_s);
    ASSERT_TRUE(clickOn(nudge->primaryButton()));
    ASSERT_TRUE(test::waitUntil([] { return IntegrationSetupWindow::isOpen(); })) << "the nudge opened nothing";
    EXPECT_FALSE(menuBar.isPanelVisible());
    QTest::qWait(300);
    ASSERT_TRUE(allSet());
    ASSERT_TRUE(test::waitUntil([&] { return menuBar.isPanelVisible(); }));
    // The panel shows an incident's detail in its expanded form.
    EXPECT_EQ(surface->viewModel().contentType().kind(), ContentType::Kind::incidentDetailExpanded);
    EXPECT_EQ(surface->viewModel().contentType().incident().id, incident.id);
}

} // namespace
