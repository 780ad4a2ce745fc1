/*
 * Tests how the coordinator moves between an expired session, a sign-in window and a finished or
 * abandoned sign-in. A fake host counts the calls it receives and hands out fake windows, each
 * writing to a shared record. The tests act as the user by calling the callbacks kept in that
 * record, then check the host's counts and the coordinator's state. Reports of an expired session
 * may take effect later, so tests that send them wait before they check.
 */
#include "support/KeychainTestSupport.h"
#include "account-ui/AuthCoordinator.h"
#include "account-ui/AuthCoordinatorHost.h"
#include "account/AuthManager.h"
#include "account-ui/AuthWindowPresenter.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"

#include <QtConcurrent/QtConcurrentRun>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace {

// A sign-in window that records what it was asked; the test plays the user.
class FakeAuthWindow final : public AuthWindow {
public:
    // Shared by the host and the window, so a test can still read what happened after the window
    // itself is destroyed.
    struct Record {
        AuthWindowConfig config;
        AuthWindowContent content;
        int raises = 0;
        bool open = false;
        std::function<void()> userCloses; // the user clicks the close button
    };
    explicit FakeAuthWindow(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
    // Destroying the window counts as closing it, so `open` turns false whether the owner calls
    // close() or just drops the window.
    ~FakeAuthWindow() override { m_record->open = false; }
    void show(const AuthWindowConfig &config, AuthWindowContent content) override
    {
        m_record->config = config;
        m_record->content = std::move(content);
        m_record->open = true;
        // Captures the window itself, so a test may call this only while that window exists.
        m_record->userCloses = [this] {
            if (shouldClose)
                shouldClose();
            m_record->open = false;
        };
    }
    void raise() override { ++m_record->raises; }
    void close() override { m_record->open = false; }
    bool isOpen() const override { return m_record->open; }

private:
    std::shared_ptr<Record> m_record;
};

class FakeHost final : public AuthCoordinatorHost {
public:
    AuthManager manager;
    bool hasScheduler = true;
    int schedulerStops = 0;
    int teardowns = 0;
    QList<bool> launches;
    QList<bool> activationPolicies; // true: regular
    int terminations = 0;
    QList<std::shared_ptr<FakeAuthWindow::Record>> windows;
    QList<FakeAuthWindow *> liveWindows;

    AuthManager *authManager() override { return &manager; }
    void stopTaskScheduler() override
    {
        // Counts a stop only while there is a scheduler; repeated calls add nothing until a test
        // sets hasScheduler to true again.
        if (hasScheduler)
            ++schedulerStops;
        hasScheduler = false;
    }
    void teardownAll() override { ++teardowns; }
    void launchNormally(bool setAccessoryPolicy) override { launches.append(setAccessoryPolicy); }
    void setRegularActivationPolicy(bool regular) override { activationPolicies.append(regular); }
    void terminate() override { ++terminations; }
    std::unique_ptr<AuthWindow> makeAuthWindow() override
    {
        // The newest record is last in the list, which is what lastWindow() relies on; calling
        // that before a window was made is not allowed.
        windows.append(std::make_shared<FakeAuthWindow::Record>());
        return std::make_unique<FakeAuthWindow>(windows.last());
    }
};

class AuthCoordinatorTest : public test::MemoryKeychainTest {
protected:
    // Must stay declared above the coordinator, whose initialiser uses it: members are initialised
    // in the order of declaration.
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    AuthCoordinator coordinator{host};

    FakeAuthWindow::Record &lastWindow() { return *host->windows.last(); }
    // The manager reports signed in (a profile is stored).
    static void signIn(AuthManager &manager)
    {
        KeychainProfileHelper::testing::resetCache();
        // A failed ASSERT returns from this helper only, and the calling test runs on.
        ASSERT_TRUE(test::awaitTask(KeychainProfileHelper::async::saveProfile(u"k"_s)).ok());
        ASSERT_TRUE(test::awaitTask(manager.loadAuthStatus()).ok());
        ASSERT_TRUE(manager.isAuthenticated());
    }
    // Plays the sign-in view: the manager reports signed in, the view calls onNext.
    void signInThroughTheView()
    {
        // The sign-in comes first, so the manager already reports signed in when the coordinator
        // handles onNext.
        signIn(host->manager);
        lastWindow().content.onNext();
    }
};

} // namespace

TEST_F(AuthCoordinatorTest, ExpiryReportsFromAnyThreadGiveOneTeardownAndOneWindow)
{
    const std::function<void()> report = coordinator.sessionExpiredCallback();
    auto a = QtConcurrent::run(report);
    auto b = QtConcurrent::run(report);
    a.waitForFinished();
    b.waitForFinished();
    // The reports may return before the teardown has run, so wait for it. The third report then
    // arrives while the window is already showing.
    ASSERT_TRUE(test::waitUntil([&] { return host->teardowns > 0; }));
    report();
    // The condition never holds, so this waits the full 50 ms and gives a wrongly repeated
    // teardown time to show up in the counts below.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(host->schedulerStops, 1);
    EXPECT_EQ(host->teardowns, 1);
    ASSERT_EQ(host->windows.size(), 1);
    EXPECT_TRUE(coordinator.isShowingAuth());
    EXPECT_FALSE(host->manager.isAuthenticated());
    EXPECT_EQ(lastWindow().config.width, 640);
    EXPECT_EQ(lastWindow().config.height, 640);
    EXPECT_EQ(lastWindow().config.title, QString());
    EXPECT_EQ(lastWindow().content.title, u"Session expired"_s);
    EXPECT_EQ(host->activationPolicies, QList<bool>{true});
    // The window's button starts a re-authentication.
    lastWindow().content.authCallback();
    EXPECT_TRUE(host->manager.isAuthenticating());
    host->manager.cancelAuthentication();
    // Lets the cancelled authentication wind down before the fixture is destroyed.
    test::waitUntil([&] { return !host->manager.isAuthenticating(); });
}

TEST_F(AuthCoordinatorTest, CompletingSignInRunsTheLaunchAgain)
{
    coordinator.handleExpiredSession();
    signInThroughTheView();
    EXPECT_FALSE(lastWindow().open);
    // One launch, asked to set the accessory policy, which takes back the regular policy that the
    // window needed.
    EXPECT_EQ(host->launches, QList<bool>{true});
    EXPECT_FALSE(coordinator.isShowingAuth());
    // A later expiry runs the whole flow again.
    host->hasScheduler = true;
    // The counts can reach 2 only if completing the sign-in ended the shown state; otherwise this
    // expiry would be ignored.
    coordinator.handleExpiredSession();
    EXPECT_EQ(host->teardowns, 2);
    EXPECT_EQ(host->schedulerStops, 2);
    EXPECT_EQ(host->windows.size(), 2);
}

TEST_F(AuthCoordinatorTest, ClosingTheWindowQuitsOnlyAnExpiredSessionSignedOut)
{
    struct Case {
        const char *name;
        bool expired; // the expired-session window, else the "authenticate" one
        bool signedIn;
        int terminations;
    };
    // Of these combinations only the expired session left signed out ends the app; the other two
    // each change one condition.
    const Case cases[] = {
        {"expired, signed out", true, false, 1},
        {"expired, signed in", true, true, 0},
        {"authenticate, signed out", false, false, 0},
    };
    for (const Case &c : cases) {
        test::LogCapture logs;
        // A fresh host and coordinator hide the fixture's own, so each case starts with its counts
        // at zero.
        auto host = std::make_shared<FakeHost>();
        AuthCoordinator coordinator(host);
        c.expired ? coordinator.handleExpiredSession() : coordinator.showCLIAuthWindow();
        if (c.signedIn)
            signIn(host->manager);
        ASSERT_TRUE(coordinator.authWindowPresenter()->isPresented()) << c.name;
        host->windows.last()->userCloses();
        EXPECT_EQ(host->terminations, c.terminations) << c.name;
        EXPECT_FALSE(coordinator.authWindowPresenter()->isPresented()) << c.name;
        EXPECT_TRUE(logs.contains(u"auth"_s, QtInfoMsg,
                                  u"[Auth] windowShouldClose called, quitOnClose=%1, isAuthenticated=%2"_s.arg(
                                      c.expired ? u"true"_s : u"false"_s, c.signedIn ? u"true"_s : u"false"_s)))
            << c.name;
        // Compares both ways: the message must appear when the app terminates and must be absent
        // when it doesn't.
        EXPECT_EQ(logs.contains(u"auth"_s, QtInfoMsg, u"[Auth] Terminating app - user closed auth window without authenticating"_s),
                  c.terminations == 1)
            << c.name;
        // Clears the profile that a signed-in case stored; otherwise the next case, which expects
        // a signed-out manager, would start with it.
        KeychainProfileHelper::testing::useItemStore(store);
        store->setData(std::nullopt);
    }
}

TEST_F(AuthCoordinatorTest, CallbackFromTheBrowserRaisesTheWindow)
{
    coordinator.handleExpiredSession();
    // Checks that the coordinator has installed its handler, since calling an empty std::function
    // throws.
    ASSERT_TRUE(host->manager.onAuthCallbackReceived);
    host->manager.onAuthCallbackReceived();
    EXPECT_EQ(lastWindow().raises, 1);
}

// A window the user closed no longer counts as shown: a later expiry or "authenticate"
// action opens a new one instead of being ignored for the rest of the process.
TEST_F(AuthCoordinatorTest, ClosedAuthenticateWindowDoesNotBlockLaterExpiries)
{
    coordinator.showCLIAuthWindow();
    ASSERT_EQ(host->windows.size(), 1);
    EXPECT_EQ(lastWindow().config.title, u"Quellix Authentication"_s);
    EXPECT_EQ(lastWindow().config.width, 400);
    EXPECT_EQ(lastWindow().config.height, 500);
    coordinator.showCLIAuthWindow();
    EXPECT_EQ(host->windows.size(), 1) << "a second action while it shows opens nothing";

    // An expiry report while it shows is ignored.
    coordinator.sessionExpiredCallback()();
    // Waits the whole 50 ms, so that a teardown started late by the ignored report would still be
    // caught.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(host->teardowns, 0);

    host->windows.last()->userCloses();
    EXPECT_EQ(host->terminations, 0);
    EXPECT_FALSE(coordinator.isShowingAuth());
    // The same report that was ignored above now goes through, because closing the window ended
    // the shown state.
    coordinator.sessionExpiredCallback()();
    ASSERT_TRUE(test::waitUntil([&] { return host->teardowns == 1; }));
    EXPECT_EQ(host->windows.size(), 2);
    EXPECT_EQ(lastWindow().content.title, u"Session expired"_s);
}

TEST_F(AuthCoordinatorTest, AuthenticateWindowCompletionRebuildsNothing)
{
    coordinator.showCLIAuthWindow();
    signInThroughTheView();
    EXPECT_FALSE(lastWindow().open);
    EXPECT_TRUE(host->launches.isEmpty());
    EXPECT_EQ(host->teardowns, 0);
    // Regular while the window shows, then back again on completion. Here the coordinator resets
    // the policy directly, as no relaunch follows to do it.
    EXPECT_EQ(host->activationPolicies, (QList<bool>{true, false}));
    EXPECT_FALSE(coordinator.isShowingAuth());
}
