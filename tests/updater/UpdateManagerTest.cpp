// The updater's own rules over a recording backend: the channel, the session-token gate of
// internal checks, the authorisation header of downloads, the abort filter, the staff and
// pre-release switches, the start guards and the install hand-over. The keychain item is held
// in memory and the tool is the stand-in.
#include "account/KeychainSessionTokenManager.h"
#include "base/Settings.h"
#include "base/UITestMode.h"
#include "updater/OnDemandUpdateBackend.h"
#include "updater/Relaunch.h"
#include "updater/UpdateCache.h"
#include "updater/UpdateManager.h"
#include "updater/UpdateTestSupport.h"

#include <QScopeGuard>
#include <QTemporaryFile>

using namespace quellix;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Every clock in these tests stands at 07:00 UTC. The token minted in SetUp expires at 08:00, so
// it has 3600 s left, well above the five-minute limit.
const QDateTime kNow = QDateTime(QDate(2027, 1, 15), QTime(7, 0), Qt::UTC);

// Stands in for the real backend: it counts what the manager asks for and does no work. Through
// `delegate` a test calls back into the manager as a backend would.
class RecordingBackend final : public UpdateBackend {
public:
    void setDelegate(UpdateBackendDelegate *d) override { delegate = d; }
    std::optional<UpdateError> start() override
    {
        // Counts failed starts too, so a test can see whether the manager tried again.
        ++starts;
        return startFailure;
    }
    void checkForUpdatesInBackground() override { ++backgroundChecks; }
    void checkForUpdates() override { ++userChecks; }

    UpdateBackendDelegate *delegate = nullptr;
    std::optional<UpdateError> startFailure;
    int starts = 0;
    int backgroundChecks = 0;
    int userChecks = 0;
};

class UpdateManagerTest : public test::UpdaterTest {
protected:
    void SetUp() override
    {
        test::UpdaterTest::SetUp();
        mintAnswer(u"st-minted"_s, u"2027-01-15T08:00:00Z"_s);
        auto owned = std::make_unique<RecordingBackend>();
        // The raw pointer is taken before ownership moves into the environment. It stays usable
        // only as long as `manager` lives.
        backend = owned.get();
        UpdateManager::Environment environment;
        environment.backend = std::move(owned);
        // The token store and the manager get the same fixed time, so "seconds left" means the
        // same to both and no test depends on the real clock.
        environment.sessionTokens = std::make_shared<KeychainSessionTokenManager>([] { return kNow; });
        environment.clock = [] { return kNow; };
        // Counts the calls and finishes at once. It is separate from the integration runs of the
        // tool, which waitForIntegrationRuns() counts from the log.
        environment.reconcileIntegrations = [this]() -> QCoro::Task<void> {
            ++reconciles;
            co_return;
        };
        manager = std::make_unique<UpdateManager>(std::move(environment));
    }
    void TearDown() override
    {
        // The manager goes first, while the base fixture it was built on still stands. `backend`
        // dangles from here on.
        manager.reset();
        // The mode outlives the fixture, so it is reset here even when a test stopped early at a
        // failed ASSERT.
        quellix::testing::setUITestMode(false);
        test::UpdaterTest::TearDown();
    }

    // Runs the queued main-thread work (reports, token refreshes).
    static void settle() { test::waitUntil([] { return false; }, 50ms); }

    // Waits until `count` of the tool's integration runs have ended (each logs its outcome),
    // so that none is still running when the test ends.
    bool waitForIntegrationRuns(qsizetype count) const
    {
        // Counts the outcome lines logged since the recorders were last cleared, so `count` is a
        // total and not the number of further runs. Successful, skipped and failed runs all count
        // as ended.
        return test::waitUntil([&] {
            qsizetype ended = 0;
            for (const QString &line : m_recorders->lines(u"integrations"_s)) {
                if (line.startsWith(u"integration: updated"_s) || line.startsWith(u"integration: already up to date"_s)
                    || line.startsWith(u"integration: skipped ("_s) || line.startsWith(u"Failed to reconcile integration"_s))
                    ++ended;
            }
            return ended >= count;
        });
    }

    // Without a level, lines of all levels are returned.
    QStringList updateLines(std::optional<BreadcrumbLevel> level = std::nullopt) const
    {
        return m_recorders->lines(u"update"_s, level);
    }

    RecordingBackend *backend = nullptr;
    std::unique_ptr<UpdateManager> manager;
    int reconciles = 0;
};

} // namespace

TEST_F(UpdateManagerTest, TheFeedFollowsStaffStatusAndThePreReleaseSwitch)
{
    // The internal feed needs two things: the stored staff id equals the signed-in user, and
    // "PublicReleasesOnly" is not true. A switch that was never touched therefore counts as
    // pre-releases on.
    struct Case {
        const char *name;
        std::optional<QString> staffUser;       // "InternalBuildStaffUserID"
        std::optional<bool> publicReleasesOnly; // "PublicReleasesOnly"
        QString signedInUser;
        QString feed;
    };
    const Case cases[] = {
        {"staff, switch never touched", u"user-1"_s, std::nullopt, u"user-1"_s, u"appcast-internal.xml"_s},
        {"staff, pre-releases on", u"user-1"_s, false, u"user-1"_s, u"appcast-internal.xml"_s},
        {"staff, public releases only", u"user-1"_s, true, u"user-1"_s, u"appcast.xml"_s},
        {"staff id of another user", u"user-2"_s, std::nullopt, u"user-1"_s, u"appcast.xml"_s},
        {"nobody is staff", std::nullopt, std::nullopt, u"user-1"_s, u"appcast.xml"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(c.signedInUser);
        // The settings carry over from row to row, so an absent value has to be removed and not
        // just left unwritten.
        if (c.staffUser)
            Settings::write(u"InternalBuildStaffUserID"_s, *c.staffUser);
        else
            Settings::remove(u"InternalBuildStaffUserID"_s);
        if (c.publicReleasesOnly)
            Settings::write(u"PublicReleasesOnly"_s, *c.publicReleasesOnly);
        else
            Settings::remove(u"PublicReleasesOnly"_s);
        // One manager serves all rows: the feed is worked out from the current settings at each
        // call, so a switch takes effect without a restart.
        const QUrl feed = backend->delegate->feedURL();
        EXPECT_EQ(feed.fileName(), c.feed);
        EXPECT_EQ(feed.scheme(), u"https"_s);
        EXPECT_EQ(feed, manager->appcastURL());
    }
}

TEST_F(UpdateManagerTest, BothFeedsLiveInTheFolderASettingMayName)
{
    // Read before any setting is written; the refused rows below must fall back to this value.
    const QUrl standard = UpdateManager::feedFolder();
    EXPECT_EQ(standard.scheme(), u"https"_s);
    struct Case {
        QString stored;
        QUrl folder;
    };
    // The trailing slash matters: "appcast.xml" resolved against ".../feeds" replaces the last
    // segment and gives "/appcast.xml", against ".../feeds/" it gives "/feeds/appcast.xml". The
    // first row checks that a missing slash is added.
    const Case cases[] = {
        {u"https://localhost:8443/feeds"_s, QUrl(u"https://localhost:8443/feeds/"_s)},
        {u"https://localhost:8443/feeds/"_s, QUrl(u"https://localhost:8443/feeds/"_s)},
        {u"http://localhost:8080/feeds/"_s, standard}, // never over plain HTTP
        {u"not a url"_s, standard},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        Settings::write(UpdateManager::feedFolderKey(), c.stored);
        EXPECT_EQ(UpdateManager::feedFolder(), c.folder);
        // No staff id is stored in this test, so the manager picks the public feed's name in every
        // row.
        EXPECT_EQ(manager->appcastURL(), c.folder.resolved(QUrl(u"appcast.xml"_s)));
    }
}

TEST_F(UpdateManagerTest, TheStaffFlagIsStoredOnceAndOnlyForTheSignedInUser)
{
    signIn(u"user-1"_s);

    manager->setInternalBuild(true);
    // The second call finds the id already stored, so it must add neither a log line nor another
    // run of the tool.
    manager->setInternalBuild(true);
    EXPECT_EQ(Settings::readString(u"InternalBuildStaffUserID"_s), u"user-1"_s);
    EXPECT_EQ(updateLines(BreadcrumbLevel::info).count(u"Internal build enabled by feature access"_s), 1);
    // The tool runs in the background; its calls are counted once the run has ended.
    ASSERT_TRUE(waitForIntegrationRuns(1));
    EXPECT_EQ(m_scenario.calls(u"integrations-json"_s).size(), 1);
    EXPECT_EQ(m_scenario.calls(u"integrations-json"_s).first().args.value(1), u"reconcile"_s);

    manager->setInternalBuild(false);
    EXPECT_FALSE(Settings::contains(u"InternalBuildStaffUserID"_s));
    EXPECT_EQ(updateLines(BreadcrumbLevel::info).count(u"Internal build disabled by feature access"_s), 1);

    // Nothing stored and nothing to store: no line, no reconcile.
    m_recorders->clear();
    manager->setInternalBuild(false);
    EXPECT_TRUE(updateLines().isEmpty());

    // An enabled call without an identity removes the key, logging "enabled".
    Settings::write(u"InternalBuildStaffUserID"_s, u"user-9"_s);
    // Without a profile there is no user id to store, so the old id of "user-9" must not survive.
    m_identity.source().setProfile(std::nullopt);
    manager->setInternalBuild(true);
    EXPECT_FALSE(Settings::contains(u"InternalBuildStaffUserID"_s));
    EXPECT_TRUE(updateLines(BreadcrumbLevel::info).contains(u"Internal build enabled by feature access"_s));
}

TEST_F(UpdateManagerTest, SwitchesStorePreferencesBeforeTheStartAndRequestChecksOnlyAfterIt)
{
    signIn(u"user-1"_s);
    manager->setPreReleaseUpdates(false);
    EXPECT_EQ(Settings::readBool(u"PublicReleasesOnly"_s), true);
    EXPECT_TRUE(updateLines(BreadcrumbLevel::info).contains(u"Pre-release updates disabled"_s));
    manager->setInternalBuild(true);
    settle();
    // Both switches together have led to one reconcile through the environment. Preferences and
    // reconciling do not wait for the start; background checks do.
    EXPECT_EQ(reconciles, 1);
    EXPECT_EQ(backend->backgroundChecks, 0);

    manager->startUpdater();
    EXPECT_EQ(backend->starts, 1);
    EXPECT_EQ(backend->backgroundChecks, 1); // the check at start
    manager->setPreReleaseUpdates(true);
    EXPECT_EQ(Settings::readBool(u"PublicReleasesOnly"_s), false);
    manager->setInternalBuild(false);
    settle();
    EXPECT_EQ(reconciles, 2);
    // One check from the start and one from each of the two switches after it.
    EXPECT_EQ(backend->backgroundChecks, 3);
    ASSERT_TRUE(waitForIntegrationRuns(1)); // the staff user's reconcile, through the tool
}

TEST_F(UpdateManagerTest, TheUpdaterStartsOncePerProcessAndNeverInUITestMode)
{
    // A start refused in UI test mode does not use up the single start: the same manager starts
    // normally once the mode is off.
    quellix::testing::setUITestMode(true);
    manager->startUpdater();
    EXPECT_EQ(backend->starts, 0);
    quellix::testing::setUITestMode(false);

    manager->startUpdater();
    manager->startUpdater();
    EXPECT_EQ(backend->starts, 1);
    EXPECT_EQ(backend->backgroundChecks, 1);
    EXPECT_TRUE(manager->hasStarted());
}

TEST_F(UpdateManagerTest, AFailedStartIsLoggedAndNotRetried)
{
    // The failure is set before the first start. The second call must not reach the backend
    // although the first one failed, so `starts` stays at 1 and the check at start is left out.
    backend->startFailure = UpdateError(UpdateError::backendDomain(), UpdateBackendError::notStarted, u"no key"_s);
    manager->startUpdater();
    manager->startUpdater();
    EXPECT_EQ(backend->starts, 1);
    EXPECT_EQ(backend->backgroundChecks, 0);
    EXPECT_TRUE(updateLines(BreadcrumbLevel::error).contains(u"Failed to start updater: no key"_s));
    manager->setPreReleaseUpdates(false); // counts as started: the backend is asked (and ignores it)
    EXPECT_EQ(backend->backgroundChecks, 1);
}

TEST_F(UpdateManagerTest, TheStartRemovesDownloadsThatNoRunningUpdateHolds)
{
    // Archives of updates whose process ended between download and installation (each up to
    // 512 MiB) go at the next start; one a running download holds stays, and so does
    // anything that is not a download.
    const QString cache = UpdateCache::folder(); // under the test's own XDG cache folder
    // Runs on every way out, including a failed ASSERT, so no archive is left for the next test.
    const auto cleanUp = qScopeGuard([&] { QDir(cache).removeRecursively(); });
    // Two names of the download form, which the sweep must remove, and one other file, which it
    // must keep.
    for (const QString &name : {u"update-Ab12Cd.archive"_s, u"update-Ef34Gh.archive"_s, u"notes.txt"_s})
        writeBytes(cache + u'/' + name, "bytes");
    writeBytes(home() + u"/elsewhere.archive"_s, "not ours");
    // A link with a download's name: the sweep must neither remove it nor follow it to the file
    // outside the cache folder.
    ASSERT_TRUE(QFile::link(home() + u"/elsewhere.archive"_s, cache + u"/update-Link00.archive"_s));
    // As the backend opens and holds its download.
    std::optional<QTemporaryFile> running(std::in_place, UpdateCache::archiveTemplate(cache));
    ASSERT_TRUE(running->open());
    // The hold is taken on the open file handle. It is what tells this download from the two stale
    // ones, whose names have the same form.
    ASSERT_TRUE(UpdateCache::hold(running->handle()));
    const QString runningName = QFileInfo(running->fileName()).fileName();

    manager->startUpdater();
    // Lists hidden and special entries too, so an unexpected leftover of any kind makes the
    // comparison fail.
    QStringList left = QDir(cache).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    QStringList expected{u"notes.txt"_s, u"update-Link00.archive"_s, runningName};
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(readBytes(home() + u"/elsewhere.archive"_s), "not ours");
    // The two are the plain files; the link and the held download are not counted.
    EXPECT_TRUE(updateLines(BreadcrumbLevel::info).contains(u"Removed 2 update download(s) left by an earlier run"_s));

    // Once its process has ended without removing it, the next start's sweep takes it.
    running->setAutoRemove(false);
    // With auto-remove off, the reset closes the handle and so gives up the hold but leaves the
    // file on disk, as a process that was killed would.
    running.reset();
    const UpdateCache::Sweep later = UpdateCache::removeStaleArchives(cache);
    EXPECT_EQ(later.removed, QStringList{runningName});
    EXPECT_TRUE(later.failures.isEmpty());
    // No folder yet: nothing to do.
    EXPECT_EQ(UpdateCache::removeStaleArchives(cache + u"/missing"_s).removed, QStringList());
}

TEST_F(UpdateManagerTest, WithoutASigningKeyTheStartSaysSoOnceAndOnlyTheUsersCheckLoadsTheMachinery)
{
    // The production backend of an installation built without an update signing key.
    auto owned = std::make_unique<OnDemandUpdateBackend>(false);
    // Kept so that the test can ask the backend what it has loaded after ownership has moved to
    // the manager.
    const OnDemandUpdateBackend *onDemand = owned.get();
    UpdateManager::Environment environment;
    environment.backend = std::move(owned);
    environment.sessionTokens = std::make_shared<KeychainSessionTokenManager>([] { return kNow; });
    environment.clock = [] { return kNow; };
    environment.reconcileIntegrations = []() -> QCoro::Task<void> { co_return; };
    UpdateManager keyless(std::move(environment));
    // Drops what the setup has logged, so the exact comparisons below see only the lines of this
    // manager.
    m_recorders->clear();

    // A choice of the build, not a failure: an info line, no error line, no crash report.
    keyless.startUpdater();
    EXPECT_EQ(updateLines(BreadcrumbLevel::info),
              QStringList{u"Updater not started: This installation has no update signing key, so it cannot install updates"_s});
    EXPECT_TRUE(updateLines(BreadcrumbLevel::error).isEmpty()) << updateLines(BreadcrumbLevel::error).join(u"\n"_s).toStdString();
    EXPECT_TRUE(m_recorders->captures().isEmpty()) << m_recorders->captures().join(u"\n"_s).toStdString();

    // Feature access marks the user staff, the pre-release switch goes off and on: each asks for
    // a background check, which a keyless installation never runs, so nothing is loaded.
    signIn(u"user-1"_s);
    keyless.setInternalBuild(true);
    keyless.setPreReleaseUpdates(false);
    keyless.setPreReleaseUpdates(true);
    ASSERT_TRUE(waitForIntegrationRuns(1));
    // Gives queued checks the time to run; without it the next line could pass just because
    // nothing had happened yet.
    settle();
    EXPECT_FALSE(onDemand->hasLoadedMachinery());

    // The user's own check loads it (and, with the feed unreachable, says so).
    Settings::write(UpdateManager::feedFolderKey(), u"https://127.0.0.1:1/feeds/"_s);
    keyless.checkForUpdates();
    ASSERT_TRUE(test::waitUntil([&] { return !m_dialogs.shown.isEmpty(); }, 30s));
    EXPECT_TRUE(onDemand->hasLoadedMachinery());
    EXPECT_EQ(m_dialogs.shown.first().title, u"Update error"_s);
    EXPECT_TRUE(m_recorders->captures().isEmpty()) << m_recorders->captures().join(u"\n"_s).toStdString();
}

TEST_F(UpdateManagerTest, ScheduledInternalChecksWaitForATokenWithMoreThanFiveMinutesLeft)
{
    // Staff with the internal feed: only there does a background check depend on the session
    // token.
    makeStaff();
    manager->startUpdater();
    ASSERT_EQ(backend->backgroundChecks, 1);

    // 400 s left: the check runs at once, no token is minted.
    storeSessionToken(kNow.addSecs(400));
    // No value means the check may go ahead. 400 s is above the limit of 300 s.
    EXPECT_FALSE(backend->delegate->mayPerformCheck(UpdateCheckKind::background).has_value());
    settle();
    EXPECT_EQ(mints(), 0);

    // 200 s left: refused with the deferral, a token is minted and one more check requested.
    storeSessionToken(kNow.addSecs(200));
    const std::optional<UpdateError> refusal = backend->delegate->mayPerformCheck(UpdateCheckKind::background);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->domain(), u"io.quellix.desktop.update"_s);
    EXPECT_EQ(refusal->code(), 1);
    EXPECT_EQ(refusal->description(), u"Deferred update check while refreshing session token"_s);
    // The refused check is not lost: when the new token is there, the manager itself asks the
    // backend again, which makes the second check after the one at start.
    ASSERT_TRUE(test::waitUntil([&] { return backend->backgroundChecks == 2; }));
    EXPECT_EQ(mints(), 1);
    // The minted token runs until 08:00, 3600 s after the fixed clock, so the repeated check will
    // not be deferred again.
    EXPECT_TRUE(manager->hasFreshSessionToken());

    // The refusal itself is filtered out of the abort reports.
    backend->delegate->didAbort(*refusal);
    settle();
    EXPECT_TRUE(updateLines(BreadcrumbLevel::error).isEmpty());
    EXPECT_TRUE(m_recorders->events(u"update.check_failed"_s).isEmpty());

    // User-initiated checks and the public feed are never held back.
    storeSessionToken(std::nullopt);
    // With no token at all, the user's own check still passes this gate; its token is taken care
    // of earlier, in checkForUpdates().
    EXPECT_FALSE(backend->delegate->mayPerformCheck(UpdateCheckKind::userInitiated).has_value());
    Settings::write(u"PublicReleasesOnly"_s, true);
    EXPECT_FALSE(backend->delegate->mayPerformCheck(UpdateCheckKind::background).has_value());
}

TEST_F(UpdateManagerTest, AFailedTokenRefreshLeavesTheCheckToTheNextSchedule)
{
    makeStaff();
    manager->startUpdater();
    storeSessionToken(std::nullopt);
    // The tool exits with 1, so no token can be minted.
    m_scenario.set(u"issue-session-token-json"_s, {.stderrBytes = "boom", .exitStatus = 1});
    ASSERT_TRUE(backend->delegate->mayPerformCheck(UpdateCheckKind::background).has_value());
    ASSERT_TRUE(test::waitUntil([&] {
        return updateLines(BreadcrumbLevel::error)
            .contains(u"Session token refresh failed; internal update check waits for the next schedule"_s);
    }));
    // Still only the check from the start: a failed refresh must not ask for another one, which
    // would be refused again and could go round in a loop.
    EXPECT_EQ(backend->backgroundChecks, 1);
}

TEST_F(UpdateManagerTest, AUserInitiatedInternalCheckAlwaysMintsAFreshTokenFirst)
{
    makeStaff();
    // Five hours left would be plenty for a background check. The user's check replaces the token
    // all the same, as the stored value below shows.
    storeSessionToken(kNow.addSecs(5 * 3600), u"st-hours-left"_s);
    manager->checkForUpdates();
    // The check follows the minting, which runs asynchronously, so it has to be waited for.
    ASSERT_TRUE(test::waitUntil([&] { return backend->userChecks == 1; }));
    EXPECT_EQ(mints(), 1);
    EXPECT_EQ(KeychainProfileHelper::readSessionToken()->token, u"st-minted"_s);

    // Public feed: no token work at all.
    Settings::write(u"PublicReleasesOnly"_s, true);
    manager->checkForUpdates();
    // No wait here: on the public feed the backend is asked within the call itself.
    EXPECT_EQ(backend->userChecks, 2);
    EXPECT_EQ(mints(), 1);
}

TEST_F(UpdateManagerTest, AUserInitiatedInternalCheckWithoutATokenShowsTheErrorAndDoesNotCheck)
{
    makeStaff();
    // A token with an hour left is stored, yet the failed refresh alone stops the check; the old
    // token is not used as a fallback.
    storeSessionToken(kNow.addSecs(3600));
    m_scenario.set(u"issue-session-token-json"_s, {.stderrBytes = "boom", .exitStatus = 1});
    manager->checkForUpdates();
    ASSERT_TRUE(test::waitUntil([&] { return !m_dialogs.shown.isEmpty(); }));
    const platform::AlertRequest &alert = m_dialogs.shown.first();
    EXPECT_EQ(alert.title, u"Couldn't check for updates"_s);
    EXPECT_EQ(alert.message, u"Your sign-in couldn't be refreshed. Choose Re-authenticate in settings, then try again."_s);
    EXPECT_TRUE(alert.alwaysOnTop);
    EXPECT_EQ(backend->userChecks, 0);
}

TEST_F(UpdateManagerTest, DownloadsCarryTheTokenOnlyToTheInternalFeedsOwnHost)
{
    // The host of this folder decides where the token may go, so the rows below are compared with
    // updates.quellix.test on the default HTTPS port.
    Settings::write(UpdateManager::feedFolderKey(), u"https://updates.quellix.test/desktop/"_s);
    makeStaff();
    storeSessionToken(kNow.addSecs(3600), u"st-secret"_s);
    const UpdateItem item{u"2.0.0"_s, u"2.0.0"_s, {}, -1, {}};
    struct Case {
        const char *name;
        QString url;
        bool publicOnly;
        bool authorised;
    };
    // Scheme, host and port must all match the feed's, and the internal feed must be in use. Each
    // refused row breaks just one of these, so a failure points to the rule that was lost.
    const Case cases[] = {
        {"feed host over HTTPS", u"https://updates.quellix.test/desktop/a.tar.gz"_s, false, true},
        {"another host", u"https://cdn.example.test/a.tar.gz"_s, false, false},
        {"feed host, another port", u"https://updates.quellix.test:8443/a.tar.gz"_s, false, false},
        {"feed host over plain HTTP", u"http://updates.quellix.test/desktop/a.tar.gz"_s, false, false},
        {"public feed", u"https://updates.quellix.test/desktop/a.tar.gz"_s, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings::write(u"PublicReleasesOnly"_s, c.publicOnly);
        const auto headers = backend->delegate->willDownloadUpdate(item, QUrl(c.url));
        using Headers = QList<std::pair<QByteArray, QByteArray>>;
        const Headers expected = c.authorised ? Headers{{"Authorization", "Bearer st-secret"}} : Headers{};
        EXPECT_EQ(headers, expected);
    }

    // Internal feed without any stored token: logged, the download goes ahead without the header.
    Settings::write(u"PublicReleasesOnly"_s, false);
    // A missing token does not stop the download: the header list is just empty, and the log line
    // tells why the server may refuse it.
    storeSessionToken(std::nullopt);
    EXPECT_TRUE(backend->delegate->willDownloadUpdate(item, QUrl(u"https://updates.quellix.test/desktop/a.tar.gz"_s)).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] {
        return updateLines(BreadcrumbLevel::error).contains(u"Internal update download has no session token; sign in and retry"_s);
    }));
}

TEST_F(UpdateManagerTest, AbortsArePassedOnUnlessNoUpdateCancelledDeferredOrPassingNetworkTrouble)
{
    const auto network = [](int code) {
        return std::make_shared<const UpdateError>(UpdateError::networkDomain(), code, u"network"_s);
    };
    // Puts an error inside another one, so that a row can hide the network cause two levels down.
    const auto wrapped = [](std::shared_ptr<const UpdateError> inner) {
        return std::make_shared<const UpdateError>(UpdateError::backendDomain(), UpdateBackendError::downloadFailed,
                                                   u"middle"_s, std::move(inner));
    };
    struct Case {
        const char *name;
        UpdateError error;
        bool reported;
    };
    // The filter looks through the whole chain of causes. In the twice-wrapped row it passes
    // feedFailed and downloadFailed before it finds timedOut. A bad server answer is in the
    // network domain too but is reported, so the code decides and not the domain alone.
    const Case cases[] = {
        {"no update found", {UpdateError::backendDomain(), UpdateBackendError::noUpdateFound, u"x"_s}, false},
        {"installation cancelled", {UpdateError::backendDomain(), UpdateBackendError::installationCanceled, u"x"_s}, false},
        {"the app's own deferral", UpdateManager::deferredForTokenRefresh(), false},
        {"timed out, wrapped twice",
         {UpdateError::backendDomain(), UpdateBackendError::feedFailed, u"outer"_s, wrapped(network(NetworkErrorCode::timedOut))},
         false},
        {"offline", {UpdateError::networkDomain(), NetworkErrorCode::notConnectedToInternet, u"x"_s}, false},
        {"connection lost", {UpdateError::backendDomain(), 1, u"x"_s, network(NetworkErrorCode::networkConnectionLost)}, false},
        {"host refused", {UpdateError::backendDomain(), 1, u"x"_s, network(NetworkErrorCode::cannotConnectToHost)}, false},
        {"host unknown", {UpdateError::backendDomain(), 1, u"x"_s, network(NetworkErrorCode::cannotFindHost)}, false},
        {"bad server answer", {UpdateError::backendDomain(), UpdateBackendError::feedFailed, u"feed said 500"_s,
                               network(NetworkErrorCode::badServerResponse)}, true},
        {"signature refused", {UpdateError::backendDomain(), UpdateBackendError::signatureRejected, u"bad signature"_s}, true},
        {"no network error inside", {UpdateError::backendDomain(), UpdateBackendError::archiveRejected, u"escapes"_s}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with empty recorders, so the counts below belong to this error alone.
        m_recorders->clear();
        backend->delegate->didAbort(c.error);
        // Reports are queued to the main thread. Without this turn the rows that expect silence
        // would pass even if the filter let the error through.
        settle();
        const QStringList errors = updateLines(BreadcrumbLevel::error);
        const QList<test::TrackedEvent> events = m_recorders->events(u"update.check_failed"_s);
        if (c.reported) {
            // The outermost error gives the text: for the bad server answer that is "feed said
            // 500" and not the inner "network".
            EXPECT_EQ(errors, QStringList{u"Update check aborted: "_s + c.error.description()});
            ASSERT_EQ(events.size(), 1);
            EXPECT_EQ(events.first().properties.value(u"error"_s), c.error.description());
        } else {
            EXPECT_TRUE(errors.isEmpty());
            EXPECT_TRUE(events.isEmpty());
        }
    }
}

TEST_F(UpdateManagerTest, FoundAndNotFoundAreLoggedAndTracked)
{
    // The two versions of the item differ on purpose: the log and the event must carry the display
    // text "2.0 (812)", not "2.0.0".
    backend->delegate->didFindValidUpdate(UpdateItem{u"2.0.0"_s, u"2.0 (812)"_s, {}, -1, {}});
    backend->delegate->didNotFindUpdate();
    // Reported on a later turn of the main thread.
    EXPECT_TRUE(m_recorders->events(u"update.available"_s).isEmpty());
    settle();
    EXPECT_EQ(updateLines(BreadcrumbLevel::info).filter(u"Update available"_s),
              QStringList{u"Update available: 2.0 (812)"_s});
    EXPECT_TRUE(updateLines(BreadcrumbLevel::info).contains(u"No update available"_s));
    ASSERT_EQ(m_recorders->events(u"update.available"_s).size(), 1);
    EXPECT_EQ(m_recorders->events(u"update.available"_s).first().properties.value(u"to_version"_s), u"2.0 (812)"_s);
    EXPECT_EQ(m_recorders->events(u"update.not_available"_s).size(), 1);
}

TEST_F(UpdateManagerTest, AVerifiedUpdateIsInstalledAtOnce)
{
    const UpdateItem item{u"2.0.0"_s, u"2.0.0"_s, {}, -1, {}};
    int installs = 0;
    // Starts as true, so the check below also fails if the install callback never runs.
    bool markerAtInstall = true;
    // The manager is expected to call this before willInstallUpdateOnQuit returns, so the counts
    // can be read right after it without a wait.
    const bool handled = backend->delegate->willInstallUpdateOnQuit(item, [&] {
        ++installs;
        markerAtInstall = Settings::contains(Relaunch::markerKey());
        return true;
    });
    EXPECT_TRUE(handled);
    EXPECT_EQ(installs, 1);
    // The installation sets the relaunch marker itself, once the new build is in place: a
    // process killed during the exchange must leave none.
    EXPECT_FALSE(markerAtInstall);
    EXPECT_FALSE(Settings::contains(Relaunch::markerKey()));
    EXPECT_TRUE(updateLines(BreadcrumbLevel::info).contains(u"Auto-installing update 2.0.0, restarting app"_s));
    ASSERT_EQ(m_recorders->events(u"update.installing"_s).size(), 1);
    EXPECT_EQ(m_recorders->events(u"update.installing"_s).first().properties.value(u"to_version"_s), u"2.0.0"_s);
}

TEST(BuildVersionComparatorTest, OrdersReleasesAbovePreReleasesOfTheSameNumbers)
{
    using Order = BuildVersionComparator::Order;
    struct Case {
        const char *a;
        const char *b;
        Order order; // of a relative to b
    };
    // A version becomes a list of its whole numbers, compared place by place. One without a hyphen
    // gets the largest 64-bit value at its end as the release piece: "1.4.0" is 1, 4, 0, max and
    // beats "1.4.0-beta.3" with 1, 4, 0, 3. For "1.2" against "1.2.0" the third place compares max
    // with 0.
    const Case cases[] = {
        {"1.4.0", "1.4.0-beta.3", Order::descending},
        {"1.4.0-beta.3", "1.4.0-beta.2", Order::descending},
        {"1.4.0-rc1", "1.4.0", Order::ascending},  // "rc1" is dropped, no release piece
        {"2.0.1", "2.0-1", Order::descending},     // 2, 0, 1 without the release piece
        {"1.2", "1.2.0", Order::descending},       // the release piece takes the third place of the first
        {"1.10.0", "1.9.0", Order::descending},    // numbers, not text
        {"1.4.0", "1.4.0", Order::same},
        {"1.4.0-beta", "1.4.0-alpha", Order::same}, // only numbers count
        {"2.0.0", "10.0.0", Order::ascending},
        {"99999999999999999999.1", "1", Order::same},   // a piece beyond 64 bits is dropped
        {"1. 2", "1.2", Order::descending},         // " 2" is not a whole number
    };
    const BuildVersionComparator comparator;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(comparator.compareVersion(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order);
        // Each pair is also compared the other way round and must give the mirrored result, so an
        // order that favours its first argument cannot pass.
        const Order reverse = c.order == Order::same ? Order::same
                                                     : (c.order == Order::ascending ? Order::descending : Order::ascending);
        EXPECT_EQ(comparator.compareVersion(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), reverse);
    }
    // The hyphen separates pieces like a dot does, and its presence keeps the release piece away.
    EXPECT_EQ(BuildVersionComparator::normalize(u"2.0-1"_s), (QList<qint64>{2, 0, 1}));
    EXPECT_EQ(BuildVersionComparator::normalize(u"1.2"_s), (QList<qint64>{1, 2, std::numeric_limits<qint64>::max()}));
    // The empty pieces between the separators are dropped, "+3" is read as 3, and the hyphen is a
    // separator and not a minus sign, so the last piece is 4.
    EXPECT_EQ(BuildVersionComparator::normalize(u"+3..-4"_s), (QList<qint64>{3, 4}));
}
