// The updater end to end against a local HTTPS feed with a throw-away certificate: the channel's
// feed, the session-token gate, the bearer header (only to the feed's own host, also across
// redirects), the abort filter, versions, signatures, what an archive may hold, installations
// that cannot be replaced, and a complete update with its relaunch (quit and relaunch recorded).
#include "account/KeychainSessionTokenManager.h"
#include "base/Settings.h"
#include "support/FolderSnapshot.h"
#include "support/ManualTimerSource.h"
#include "support/ShownAlerts.h"
#include "updater/ondemand/LinuxUpdateBackend.h"
#include "updater/Relaunch.h"
#include "updater/UpdateCache.h"
#include "updater/UpdateFixtures.h"
#include "updater/UpdateManager.h"
#include "updater/UpdateTestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace quellix;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using T = test::ArchiveEntry::Type;

namespace {

class LinuxUpdateBackendTest : public test::UpdaterTest {
protected:
    void SetUp() override
    {
        test::UpdaterTest::SetUp();
        ASSERT_TRUE(server.isListening()) << server.setupError().toStdString();
        installation = root.filePath(u"opt/quellix-desktop"_s);
        test::writeTree(installation, test::installationEntries(u"1.0.0"_s, key.publicKeyBase64()));
        Settings::write(UpdateManager::feedFolderKey(), server.url(u"/feeds/"_s).toString());
        mintAnswer(u"st-minted"_s, u"2099-01-01T00:00:00Z"_s);
    }
    void TearDown() override
    {
        manager.reset();
        ::chmod(QFile::encodeName(root.filePath(u"opt"_s)).constData(), 0755);
        test::UpdaterTest::TearDown();
    }

    LinuxUpdateBackend::Config config()
    {
        LinuxUpdateBackend::Config c;
        c.runningVersion = u"1.0.0"_s;
        c.installationFolder = installation;
        c.publicKey = key.publicKeyBase64();
        c.cacheFolder = root.filePath(u"cache/quellix-desktop/updates"_s);
        c.architecture = u"x86_64"_s;
        c.timers = timers;
        c.extraCaCertificates = {server.certificate()};
        c.quit = [this] { ++quits; };
        c.relaunch = [this](const QString &executable) -> std::optional<QString> {
            relaunched.append(executable);
            return std::nullopt;
        };
        return c;
    }
    void makeUpdater(LinuxUpdateBackend::Config c)
    {
        const QString cacheFolder = c.cacheFolder;
        auto owned = std::make_unique<LinuxUpdateBackend>(std::move(c));
        backend = owned.get();
        finished = std::make_unique<QSignalSpy>(backend, &LinuxUpdateBackend::checkFinished);
        UpdateManager::Environment environment;
        environment.backend = std::move(owned);
        environment.sessionTokens = std::make_shared<KeychainSessionTokenManager>();
        environment.reconcileIntegrations = []() -> QCoro::Task<void> { co_return; };
        environment.cacheFolder = cacheFolder;
        manager = std::make_unique<UpdateManager>(std::move(environment));
    }
    void makeUpdater() { makeUpdater(config()); }
    // The updater of config(), trusting `slow` as well.
    void makeUpdaterTrusting(const test::StallingHttpsServer &slow, std::optional<std::chrono::milliseconds> transferTimeout = {})
    {
        LinuxUpdateBackend::Config c = config();
        c.extraCaCertificates.append(slow.certificate());
        if (transferTimeout)
            c.transferTimeout = *transferTimeout;
        makeUpdater(std::move(c));
    }

    // Serves the archive of `entries` under /files/<name> and a feed naming it at `version`.
    QByteArray publish(const QString &version, const QList<test::ArchiveEntry> &entries, const QString &feed = u"appcast.xml"_s,
                       std::optional<QString> signature = std::nullopt, const QString &name = {})
    {
        const QByteArray archive = test::tarArchive(entries);
        const QString path = u"/files/"_s + (name.isEmpty() ? version + u".tar.gz"_s : name);
        server.serve(path, {200, archive, {}});
        server.serve(u"/feeds/"_s + feed,
                     {200, test::feedDocument({{version, path, signature.value_or(key.sign(archive)), archive.size()}}), {}});
        return archive;
    }
    QByteArray publishRelease(const QString &version, const QString &feed = u"appcast.xml"_s)
    {
        return publish(version, test::installationEntries(version, key.publicKeyBase64()), feed);
    }

    // Starts the updater (its first check is a background check) and waits for that check.
    bool startAndWait()
    {
        manager->startUpdater();
        return waitForChecks(1);
    }
    bool waitForChecks(qsizetype count)
    {
        return test::waitUntil([&] { return finished->count() >= count; }, 2min);
    }
    QStringList aborts() const { return m_recorders->lines(u"update"_s, BreadcrumbLevel::error); }
    QStringList siblings() const
    {
        return QDir(root.filePath(u"opt"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    test::FolderSnapshot installed() const { return test::FolderSnapshot::of(installation); }
    test::FolderSnapshot treeOf(const QString &version) const
    {
        QTemporaryDir tree;
        test::writeTree(tree.path(), test::installationEntries(version, key.publicKeyBase64()));
        return test::FolderSnapshot::of(tree.path());
    }
    void expectNothingInstalled(const test::FolderSnapshot &before)
    {
        EXPECT_EQ(installed(), before) << installed().differencesFrom(before).join(u", "_s).toStdString();
        EXPECT_EQ(siblings(), QStringList{u"quellix-desktop"_s});
        EXPECT_EQ(quits, 0);
        EXPECT_TRUE(relaunched.isEmpty());
        EXPECT_FALSE(Settings::contains(Relaunch::markerKey()));
        EXPECT_TRUE(QDir(root.filePath(u"cache/quellix-desktop/updates"_s)).isEmpty());
    }

    QTemporaryDir root;
    QString installation;
    test::LocalHttpsServer server;
    test::SigningKey key = test::SigningKey::generate();
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    LinuxUpdateBackend *backend = nullptr;
    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<UpdateManager> manager;
    int quits = 0;
    QStringList relaunched;
};

} // namespace

TEST_F(LinuxUpdateBackendTest, APublicUpdateIsDownloadedVerifiedInstalledAndRelaunched)
{
    signIn();
    publishRelease(u"2.0.0"_s);
    makeUpdater();
    ASSERT_TRUE(startAndWait());

    ASSERT_EQ(m_dialogs.shown.size(), 1); // the offer, accepted
    EXPECT_EQ(m_dialogs.shown.first().buttons, (QStringList{u"Install and Relaunch"_s, u"Later"_s}));
    EXPECT_EQ(installed(), treeOf(u"2.0.0"_s)) << installed().differencesFrom(treeOf(u"2.0.0"_s)).join(u", "_s).toStdString();
    EXPECT_EQ(siblings(), QStringList{u"quellix-desktop"_s});
    EXPECT_EQ(relaunched, QStringList{QFileInfo(installation).canonicalFilePath() + u"/bin/quellix-desktop"_s});
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(Settings::readBool(Relaunch::markerKey()), true);
    EXPECT_TRUE(QDir(root.filePath(u"cache/quellix-desktop/updates"_s)).isEmpty());

    const QList<test::LocalHttpsServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, u"/feeds/appcast.xml"_s);
    EXPECT_EQ(requests[1].path, u"/files/2.0.0.tar.gz"_s);
    EXPECT_TRUE(requests[1].authorization.isEmpty());
    EXPECT_TRUE(m_recorders->lines(u"update"_s).contains(u"Auto-installing update 2.0.0, restarting app"_s));
    EXPECT_TRUE(aborts().isEmpty()) << aborts().join(u"\n"_s).toStdString();
}

TEST_F(LinuxUpdateBackendTest, ALargeUpdateIsCheckedAndUnpackedWhileTheMainThreadGoesOn)
{
    // A small signed archive that unpacks to hundreds of megabytes: checking and unpacking it
    // takes seconds, during which the main thread's timers (polls, pages) keep firing.
    constexpr qint64 large = qint64(384) << 20;
    QList<test::ArchiveEntry> entries = test::installationEntries(u"2.0.0"_s, key.publicKeyBase64());
    entries.append({"lib/quellix-desktop/large.bin", T::file, "x", 0644, large});
    publish(u"2.0.0"_s, entries);
    makeUpdater();

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(5ms);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    ticker.start();
    ASSERT_TRUE(startAndWait());
    const qint64 checkTook = clock.elapsed();
    ticker.stop();

    EXPECT_EQ(quits, 1);
    EXPECT_EQ(QFileInfo(installation + u"/lib/quellix-desktop/large.bin"_s).size(), large + 1);
    EXPECT_TRUE(aborts().isEmpty()) << aborts().join(u"\n"_s).toStdString();
    // The main thread never stops for long, however long the unpacking takes: its longest
    // stall is a small part of the check (unpacked on the main thread, it is nearly all of it).
    // A share rather than a fixed bound, as a loaded machine slows both alike.
    EXPECT_LT(longestStall * 5, checkTook) << "longest stall " << longestStall << " ms";
}

TEST_F(LinuxUpdateBackendTest, StaffDownloadFromTheInternalFeedWithTheTokenOnlyOnTheFeedsHost)
{
    makeStaff();
    storeSessionToken(QDateTime::currentDateTimeUtc().addSecs(3600), u"st-secret"_s);
    const QByteArray archive = test::tarArchive(test::installationEntries(u"2.1.0-beta.1"_s, key.publicKeyBase64()));
    // Same origin, then the same server under another host name.
    server.serve(u"/files/moved"_s, {302, {}, "/files/moved-again"});
    server.serve(u"/files/moved-again"_s, {302, {}, server.url(u"/files/final.tar.gz"_s, u"127.0.0.1"_s).toEncoded()});
    server.serve(u"/files/final.tar.gz"_s, {200, archive, {}});
    server.serve(u"/feeds/appcast-internal.xml"_s,
                 {200, test::feedDocument({{u"2.1.0-beta.1"_s, u"/files/moved"_s, key.sign(archive), archive.size()}}), {}});
    publishRelease(u"2.0.0"_s); // the public feed, which staff do not read
    makeUpdater();
    ASSERT_TRUE(startAndWait());

    EXPECT_TRUE(server.requests(u"/feeds/appcast.xml"_s).isEmpty());
    ASSERT_EQ(server.requests(u"/feeds/appcast-internal.xml"_s).size(), 1);
    EXPECT_TRUE(server.requests(u"/feeds/appcast-internal.xml"_s).first().authorization.isEmpty());
    const QList<test::LocalHttpsServer::Request> hops = server.requests().mid(1);
    ASSERT_EQ(hops.size(), 3);
    EXPECT_EQ(hops[0].host, u"localhost"_s);
    EXPECT_EQ(hops[0].authorization, "Bearer st-secret");
    EXPECT_EQ(hops[1].path, u"/files/moved-again"_s);
    EXPECT_EQ(hops[1].authorization, "Bearer st-secret");
    EXPECT_EQ(hops[2].host, u"127.0.0.1"_s);
    EXPECT_EQ(hops[2].path, u"/files/final.tar.gz"_s);
    EXPECT_TRUE(hops[2].authorization.isEmpty());
    EXPECT_EQ(installed(), treeOf(u"2.1.0-beta.1"_s));
    EXPECT_EQ(quits, 1);
}

// The offer opens without holding the check up in a loop of its own: answered later it is
// carried out; answered after the updater is gone it does nothing (no download, no install).
TEST_F(LinuxUpdateBackendTest, TheOfferIsCarriedOutWhenAnsweredAndDropsWithTheUpdaterGone)
{
    signIn();
    publishRelease(u"2.0.0"_s);
    m_dialogs.holdAnswers = true;
    makeUpdater();
    manager->startUpdater();
    ASSERT_TRUE(test::waitUntil([&] { return m_dialogs.openAlerts.size() == 1; }, 30s));
    EXPECT_EQ(finished->count(), 0) << "the check ended with its offer still open";
    ASSERT_TRUE(m_dialogs.answerAlert(0)); // "Install and Relaunch"
    ASSERT_TRUE(waitForChecks(1));
    EXPECT_EQ(installed(), treeOf(u"2.0.0"_s));
    EXPECT_EQ(quits, 1);

    // Another installation, offered the same release, goes away while its offer is open.
    test::writeTree(installation, test::installationEntries(u"1.0.0"_s, key.publicKeyBase64()));
    const test::FolderSnapshot before = installed();
    quits = 0;
    relaunched.clear();
    Settings::remove(Relaunch::markerKey());
    manager.reset();
    makeUpdater();
    manager->startUpdater();
    ASSERT_TRUE(test::waitUntil([&] { return m_dialogs.openAlerts.size() == 1; }, 30s));
    const qsizetype downloads = server.requests(u"/files/2.0.0.tar.gz"_s).size();
    manager.reset();
    ASSERT_TRUE(m_dialogs.answerAlert(0));
    test::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(server.requests(u"/files/2.0.0.tar.gz"_s).size(), downloads);
    EXPECT_EQ(installed(), before);
    EXPECT_EQ(quits, 0);
}

TEST_F(LinuxUpdateBackendTest, AScheduledInternalCheckWaitsForAFreshToken)
{
    makeStaff();
    storeSessionToken(QDateTime::currentDateTimeUtc().addSecs(200));
    publishRelease(u"2.0.0"_s, u"appcast-internal.xml"_s);
    m_dialogs.answers = {1, 1}; // "Later"
    makeUpdater();
    ASSERT_TRUE(startAndWait()); // refused at once, for the token
    EXPECT_TRUE(server.requests().isEmpty());
    ASSERT_TRUE(waitForChecks(2)); // the one requested after the mint
    EXPECT_EQ(mints(), 1);
    EXPECT_EQ(server.requests(u"/feeds/appcast-internal.xml"_s).size(), 1);
    EXPECT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_TRUE(aborts().isEmpty());

    // The schedule runs the next background check a day later; the token is fresh now.
    timers->advance(24h);
    ASSERT_TRUE(waitForChecks(3));
    EXPECT_EQ(server.requests(u"/feeds/appcast-internal.xml"_s).size(), 2);
    EXPECT_EQ(mints(), 1);
}

TEST_F(LinuxUpdateBackendTest, OnlyAStrictlyNewerReleaseIsOffered)
{
    struct Case {
        QStringList versions;
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {{u"1.0.0"_s}, std::nullopt},
        {{u"0.9.0"_s, u"1.0.0-rc1"_s, u"1.0.0-beta.9"_s}, std::nullopt},
        {{u"1.5.0"_s, u"2.0.0-beta.1"_s, u"2.0.0"_s, u"1.9.9"_s}, u"2.0.0"_s},
    };
    makeUpdater();
    m_dialogs.answers = {1, 1, 1}; // "Later" to any offer
    for (const Case &c : cases) {
        SCOPED_TRACE(c.versions.join(u' ').toStdString());
        QList<test::FeedRelease> releases;
        for (const QString &version : c.versions)
            releases.append({version, u"/files/"_s + version, key.sign("x"), 1});
        server.serve(u"/feeds/appcast.xml"_s, {200, test::feedDocument(releases), {}});
        m_dialogs.shown.clear();
        m_recorders->clear();
        manager->checkForUpdates();
        ASSERT_TRUE(waitForChecks(finished->count() + 1));
        ASSERT_EQ(m_dialogs.shown.size(), 1);
        if (c.chosen) {
            EXPECT_TRUE(m_dialogs.shown.first().message.startsWith(u"Quellix "_s + *c.chosen + u" is available"_s));
        } else {
            EXPECT_EQ(m_dialogs.shown.first().title, u"You're up to date"_s);
            test::waitUntil([&] { return !m_recorders->events(u"update.not_available"_s).isEmpty(); });
            EXPECT_EQ(m_recorders->events(u"update.not_available"_s).size(), 1);
        }
    }
}

TEST_F(LinuxUpdateBackendTest, UnsignedBadlySignedNotNewerOrForeignUpdatesAreRefusedAndNothingChanges)
{
    const test::SigningKey otherKey = test::SigningKey::generate();
    const QList<test::ArchiveEntry> release = test::installationEntries(u"2.0.0"_s, key.publicKeyBase64());
    QList<test::ArchiveEntry> escaping = release;
    escaping.append({"../escaped", T::file, "x"});
    QList<test::ArchiveEntry> foreign = release;
    foreign.append({"etc", T::folder, {}, 0755});
    QList<test::ArchiveEntry> noExecutable = release;
    noExecutable.removeAt(1);
    struct Case {
        const char *name;
        QList<test::ArchiveEntry> entries;
        std::function<QString(const QByteArray &archive)> signature;
        QString reason;
    };
    const QList<Case> cases = {
        {"no signature", release, [](const QByteArray &) { return QString(); }, u"has no signature"_s},
        {"signed with another key", release, [&](const QByteArray &a) { return otherKey.sign(a); }, u"does not match"_s},
        {"signature of other bytes", release, [&](const QByteArray &) { return key.sign("other"); }, u"does not match"_s},
        {"not a signature", release, [](const QByteArray &) { return u"bm90IGEgc2lnbmF0dXJl"_s; }, u"is not a signature"_s},
        {"the archive's own build is older than the feed says",
         test::installationEntries(u"0.9.0"_s, key.publicKeyBase64()), [&](const QByteArray &a) { return key.sign(a); },
         u"build 0.9.0 is not newer than the running 1.0.0"_s},
        {"an entry outside the folder", escaping, [&](const QByteArray &a) { return key.sign(a); }, u"outside its folder"_s},
        {"a tree with more than the app", foreign, [&](const QByteArray &a) { return key.sign(a); }, u"not part of the app"_s},
        {"a tree without the executable", noExecutable, [&](const QByteArray &a) { return key.sign(a); },
         u"no executable bin/quellix-desktop"_s},
    };
    makeUpdater();
    const test::FolderSnapshot before = installed();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_recorders->clear();
        const QByteArray archive = test::tarArchive(c.entries);
        server.serve(u"/files/2.0.0.tar.gz"_s, {200, archive, {}});
        server.serve(u"/feeds/appcast.xml"_s,
                     {200, test::feedDocument({{u"2.0.0"_s, u"/files/2.0.0.tar.gz"_s, c.signature(archive), archive.size()}}), {}});
        backend->checkForUpdates();
        ASSERT_TRUE(waitForChecks(finished->count() + 1));
        ASSERT_TRUE(test::waitUntil([&] { return !aborts().isEmpty(); }));
        EXPECT_TRUE(aborts().first().startsWith(u"Update check aborted: Refused update 2.0.0: "_s)) << aborts().first().toStdString();
        EXPECT_TRUE(aborts().first().contains(c.reason)) << aborts().first().toStdString();
        EXPECT_EQ(m_recorders->events(u"update.check_failed"_s).size(), 1);
        EXPECT_EQ(m_dialogs.shown.last().title, u"Update error"_s); // a check the user asked for says so
        expectNothingInstalled(before);
        EXPECT_FALSE(QFileInfo::exists(root.filePath(u"opt/escaped"_s)));
    }
}

TEST_F(LinuxUpdateBackendTest, AbortsOfTheFeedAreReportedUnlessTheNetworkIsPassinglyAway)
{
    makeUpdater();
    server.serve(u"/feeds/appcast.xml"_s, {500, "down", {}});
    ASSERT_TRUE(startAndWait());
    ASSERT_TRUE(test::waitUntil([&] { return !aborts().isEmpty(); }));
    EXPECT_TRUE(aborts().first().startsWith(u"Update check aborted: Could not read the update feed: The server answered 500"_s))
        << aborts().first().toStdString();

    // Nobody listens at the feed's address: passing trouble, neither logged nor tracked.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    Settings::write(UpdateManager::feedFolderKey(), u"https://127.0.0.1:%1/feeds/"_s.arg(port));
    m_recorders->clear();
    backend->checkForUpdatesInBackground();
    ASSERT_TRUE(waitForChecks(2));
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(aborts().isEmpty()) << aborts().join(u"\n"_s).toStdString();
    EXPECT_TRUE(m_recorders->events(u"update.check_failed"_s).isEmpty());
}

TEST_F(LinuxUpdateBackendTest, AnInstallationThisUserCannotReplaceChecksAndReportsButNeverInstalls)
{
    publishRelease(u"2.0.0"_s);
    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    const QString opt = root.filePath(u"opt"_s);
    const QString shared = installation + u"/include"_s;
    const QList<Case> cases = {
        {"a folder shared with other programs", [&] { QDir().mkpath(shared); }, [&] { QDir(shared).removeRecursively(); }},
        {"a folder this user cannot write",
         [&] {
             // As root every folder is writable, but not one that belongs to someone else.
             if (::geteuid() == 0)
                 ASSERT_EQ(::chown(QFile::encodeName(installation).constData(), 65534, 65534), 0);
             else
                 ASSERT_EQ(::chmod(QFile::encodeName(opt).constData(), 0555), 0);
         },
         [&] {
             if (::geteuid() == 0)
                 ASSERT_EQ(::chown(QFile::encodeName(installation).constData(), 0, 0), 0);
             else
                 ::chmod(QFile::encodeName(opt).constData(), 0755);
         }},
    };
    makeUpdater();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const test::FolderSnapshot before = installed();
        m_dialogs.shown.clear();
        m_recorders->clear();
        backend->checkForUpdates();
        ASSERT_TRUE(waitForChecks(finished->count() + 1));
        ASSERT_EQ(m_dialogs.shown.size(), 1);
        EXPECT_EQ(m_dialogs.shown.first().title, u"A new version of Quellix is available"_s);
        EXPECT_TRUE(m_dialogs.shown.first().message.contains(u"does not update itself"_s)) << m_dialogs.shown.first().message.toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return !m_recorders->events(u"update.available"_s).isEmpty(); }));
        EXPECT_TRUE(server.requests(u"/files/2.0.0.tar.gz"_s).isEmpty());
        EXPECT_EQ(installed(), before);
        EXPECT_EQ(quits, 0);
        c.undo();
    }
}

TEST_F(LinuxUpdateBackendTest, WithoutASigningKeyTheScheduleNeverStarts)
{
    LinuxUpdateBackend::Config c = config();
    c.publicKey.clear();
    makeUpdater(c);
    publishRelease(u"2.0.0"_s);
    manager->startUpdater();
    timers->advance(48h);
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(server.requests().isEmpty());
    // A build without a key is made not to update itself: an info line, neither an error line
    // nor a crash report at every launch.
    EXPECT_TRUE(m_recorders->lines(u"update"_s, BreadcrumbLevel::info)
                    .contains(u"Updater not started: This installation has no update signing key, so it cannot install updates"_s));
    EXPECT_TRUE(aborts().isEmpty()) << aborts().join(u"\n"_s).toStdString();
    EXPECT_TRUE(m_recorders->captures().isEmpty());
}

TEST_F(LinuxUpdateBackendTest, AFeedsVersionTextIsShownAsPlainTextInTheOffer)
{
    // The feed is not signed: whoever serves or alters it must not put a link or formatting
    // into the app's own alert. The offer is looked at as the user sees it (the real alert).
    const QString rich = u"<b>URGENT</b> 2.0 <a href=\"https://phish.example/\">Click here to update manually</a>"_s;
    server.serve(u"/feeds/appcast.xml"_s,
                 {200,
                  "<releases><release version=\"2.0.0\" display-version=\"" + rich.toHtmlEscaped().toUtf8()
                      + "\"><archive architecture=\"x86_64\" url=\"/files/2.0.0.tar.gz\" signature=\"c2ln\"/></release></releases>",
                  {}});
    makeUpdater();
    test::ShownAlerts alerts;
    alerts.answers = {1}; // "Later"
    manager->checkForUpdates();
    ASSERT_TRUE(waitForChecks(1));

    ASSERT_EQ(alerts.shown.size(), 1);
    const test::ShownAlerts::Alert &offer = alerts.shown.first();
    EXPECT_EQ(offer.title, u"A new version of Quellix is available"_s);
    EXPECT_EQ(offer.buttons, (QStringList{u"Install and Relaunch"_s, u"Later"_s}));
    EXPECT_EQ(offer.message, u"Quellix "_s + rich + u" is available (you have 1.0.0). It is installed in a moment, and Quellix restarts."_s);
    EXPECT_EQ(offer.messageFormat, Qt::PlainText);
    EXPECT_EQ(offer.titleFormat, Qt::PlainText);
    EXPECT_FALSE(offer.messageOpensLinks);
    EXPECT_TRUE(server.requests(u"/files/2.0.0.tar.gz"_s).isEmpty());
}

TEST_F(LinuxUpdateBackendTest, AnOfferWithAVeryLongVersionStaysOnTheScreenAndEscapeMeansLater)
{
    // A feed's display version of thousands of characters, in one piece and in words: the offer
    // is cut to the screen with its buttons on it, and Escape answers "Later".
    const QString word = u"2.0.0-"_s + QString(6000, u'x');
    QString words = u"2.0.0"_s;
    for (int i = 0; i < 3000; ++i) // taller than any screen
        words += u" build"_s;
    for (const QString &version : {word, words}) {
        SCOPED_TRACE(version.contains(u' ') ? "words" : "one piece");
        const QByteArray archive = publishRelease(u"2.0.0"_s);
        server.serve(u"/feeds/appcast.xml"_s,
                     {200,
                      "<releases><release version=\"2.0.0\" display-version=\"" + version.toUtf8()
                          + "\"><archive architecture=\"x86_64\" url=\"/files/2.0.0.tar.gz\" length=\""
                          + QByteArray::number(archive.size()) + "\" signature=\"" + key.sign(archive).toUtf8()
                          + "\"/></release></releases>",
                      {}});
        makeUpdater();
        const test::FolderSnapshot before = installed();
        test::ShownAlerts alerts;
        alerts.answers = {test::ShownAlerts::escape};
        manager->checkForUpdates();
        ASSERT_TRUE(waitForChecks(1));

        ASSERT_EQ(alerts.shown.size(), 1);
        const test::ShownAlerts::Alert &offer = alerts.shown.first();
        EXPECT_EQ(offer.buttons, (QStringList{u"Install and Relaunch"_s, u"Later"_s}));
        ASSERT_FALSE(offer.available.isEmpty());
        EXPECT_TRUE(offer.available.contains(offer.frame)) << offer.frame << " in " << offer.available;
        for (const QRect &button : offer.buttonFrames)
            EXPECT_TRUE(offer.available.contains(button)) << button << " in " << offer.available;
        // Cut in the middle of the version: the app's own words around it stay.
        EXPECT_TRUE(offer.message.startsWith(u"Quellix 2.0.0"_s));
        EXPECT_TRUE(offer.message.contains(QChar(0x2026)));
        EXPECT_TRUE(offer.message.endsWith(u" is available (you have 1.0.0). It is installed in a moment, and Quellix restarts."_s))
            << offer.message.right(120).toStdString();
        // "Later": nothing downloaded, nothing installed.
        EXPECT_TRUE(server.requests(u"/files/2.0.0.tar.gz"_s).isEmpty());
        expectNothingInstalled(before);
        manager.reset();
    }
}

TEST_F(LinuxUpdateBackendTest, ATricklingFeedEndsAtItsDeadlineAndTheUsersCheckTakesTheStuckOnesPlace)
{
    test::StallingHttpsServer slow(test::StallingHttpsServer::Mode::trickle, 20ms);
    ASSERT_TRUE(slow.isListening()) << slow.setupError().toStdString();
    makeUpdaterTrusting(slow);
    Settings::write(UpdateManager::feedFolderKey(), slow.url(u"/feeds/"_s).toString());

    // A background check whose feed keeps arriving, a byte at a time: Qt's time-out for a
    // stalled transfer never fires, the check's own deadline (60 s) ends it.
    manager->startUpdater();
    ASSERT_TRUE(test::waitUntil([&] { return slow.bytesSent() >= 5; }, 2min));
    timers->advance(59s);
    const qint64 sent = slow.bytesSent();
    ASSERT_TRUE(test::waitUntil([&] { return slow.bytesSent() >= sent + 3; }, 2min));
    EXPECT_TRUE(backend->isChecking());
    EXPECT_EQ(finished->count(), 0);
    timers->advance(1s);
    ASSERT_TRUE(waitForChecks(1));
    EXPECT_FALSE(backend->isChecking());
    test::waitUntil([] { return false; }, 100ms);
    // Timed out: passing trouble, neither logged nor tracked, and a background check shows nothing.
    EXPECT_TRUE(aborts().isEmpty()) << aborts().join(u"\n"_s).toStdString();
    EXPECT_TRUE(m_recorders->events(u"update.check_failed"_s).isEmpty());
    EXPECT_TRUE(m_dialogs.shown.isEmpty());

    // Stuck once more; meanwhile the feed is answered again and the user asks for a check: the
    // stuck check gives way (silently) and the user's runs and says what it found.
    backend->checkForUpdatesInBackground();
    ASSERT_TRUE(test::waitUntil([&] { return slow.requests() == 2 && slow.bytesSent() >= sent + 8; }, 2min));
    server.serve(u"/feeds/appcast.xml"_s, {200, test::feedDocument({{u"1.0.0"_s, u"/files/1.0.0"_s, key.sign("x"), 1}}), {}});
    Settings::write(UpdateManager::feedFolderKey(), server.url(u"/feeds/"_s).toString());
    manager->checkForUpdates();
    ASSERT_TRUE(waitForChecks(3));
    ASSERT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_EQ(m_dialogs.shown.first().title, u"You're up to date"_s);
    EXPECT_EQ(server.requests(u"/feeds/appcast.xml"_s).size(), 1);
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(aborts().isEmpty()) << aborts().join(u"\n"_s).toStdString();
    EXPECT_TRUE(m_recorders->events(u"update.check_failed"_s).isEmpty());
    EXPECT_FALSE(backend->isChecking());
    // No deadline is left behind: only the schedule's next check waits.
    EXPECT_EQ(timers->pendingCount(), 1);
}

TEST_F(LinuxUpdateBackendTest, ATricklingDownloadEndsAtItsDeadlineAndAUserCheckMeanwhileIsToldSo)
{
    test::StallingHttpsServer slow(test::StallingHttpsServer::Mode::trickle, 20ms);
    ASSERT_TRUE(slow.isListening()) << slow.setupError().toStdString();
    makeUpdaterTrusting(slow);
    server.serve(u"/feeds/appcast.xml"_s,
                 {200, test::feedDocument({{u"2.0.0"_s, slow.url(u"/files/2.0.0.tar.gz"_s).toString(), key.sign("x"), 1000000}}), {}});
    const test::FolderSnapshot before = installed();
    // The file locks this process holds.
    const auto flockCount = [] {
        QFile locks(u"/proc/locks"_s);
        if (!locks.open(QIODevice::ReadOnly))
            return -1;
        int count = 0;
        for (const QByteArray &line : locks.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 4 && fields.at(1) == "FLOCK" && fields.at(4) == QByteArray::number(::getpid()))
                ++count;
        }
        return count;
    };
    const int locksBefore = flockCount();
    ASSERT_GE(locksBefore, 0);

    // A background check finds 2.0.0, the offer is accepted, the download trickles.
    manager->startUpdater();
    ASSERT_TRUE(test::waitUntil([&] { return slow.bytesSent() >= 5; }, 2min));
    ASSERT_EQ(m_dialogs.shown.size(), 1);
    manager->checkForUpdates();
    ASSERT_EQ(m_dialogs.shown.size(), 2);
    EXPECT_EQ(m_dialogs.shown[1].title, u"Update in progress"_s);
    EXPECT_EQ(m_dialogs.shown[1].message,
              u"Quellix 2.0.0 is being downloaded and installed. Quellix restarts when it is in place."_s);
    EXPECT_EQ(server.requests(u"/feeds/appcast.xml"_s).size(), 1);
    EXPECT_EQ(finished->count(), 0);
    // The archive being written is held (so that a sweep for downloads left by ended runs
    // passes it by, once it has a name): one lock more than before the check.
    EXPECT_EQ(flockCount(), locksBefore + 1);

    timers->advance(30min - 1s);
    EXPECT_TRUE(backend->isChecking());
    timers->advance(1s);
    ASSERT_TRUE(waitForChecks(1));
    // The user chose to install: the end of the update is shown, though a background check found it.
    ASSERT_EQ(m_dialogs.shown.size(), 3);
    EXPECT_EQ(m_dialogs.shown[2].title, u"Update error"_s);
    EXPECT_EQ(m_dialogs.shown[2].message, u"Could not download the update: The download took longer than 30 minutes"_s);
    expectNothingInstalled(before);
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(aborts().isEmpty()) << aborts().join(u"\n"_s).toStdString();
    EXPECT_TRUE(m_recorders->events(u"update.check_failed"_s).isEmpty());
}

TEST_F(LinuxUpdateBackendTest, AFeedThatStopsAnsweringTimesOutWithoutAReport)
{
    using Mode = test::StallingHttpsServer::Mode;
    struct Case {
        const char *name;
        Mode mode;
        bool userAsked;
    };
    const Case cases[] = {
        {"silent before its headers, background", Mode::silent, false},
        {"silent after its headers, background", Mode::headersOnly, false},
        {"silent before its headers, asked by the user", Mode::silent, true},
        {"silent after its headers, asked by the user", Mode::headersOnly, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::StallingHttpsServer slow(c.mode);
        ASSERT_TRUE(slow.isListening()) << slow.setupError().toStdString();
        makeUpdaterTrusting(slow, 1500ms); // Qt's time-out for a transfer that receives nothing (room for the handshake)
        Settings::write(UpdateManager::feedFolderKey(), slow.url(u"/feeds/"_s).toString());
        m_recorders->clear();
        m_dialogs.shown.clear();
        if (c.userAsked)
            manager->checkForUpdates();
        else
            manager->startUpdater();
        ASSERT_TRUE(waitForChecks(1));
        test::waitUntil([] { return false; }, 100ms);
        EXPECT_EQ(slow.requests(), 1);
        // Timed out is passing network trouble: no error line, no event.
        EXPECT_TRUE(aborts().isEmpty()) << aborts().join(u"\n"_s).toStdString();
        EXPECT_TRUE(m_recorders->events(u"update.check_failed"_s).isEmpty());
        if (c.userAsked) {
            ASSERT_EQ(m_dialogs.shown.size(), 1);
            EXPECT_EQ(m_dialogs.shown.first().title, u"Update error"_s);
            EXPECT_EQ(m_dialogs.shown.first().message, u"Could not read the update feed: Nothing arrived for 1.5 seconds"_s);
        } else {
            EXPECT_TRUE(m_dialogs.shown.isEmpty());
        }
    }
}

TEST_F(LinuxUpdateBackendTest, TheRelaunchMarkerIsSetOnlyWhileTheRelaunchIsHandedOver)
{
    publishRelease(u"2.0.0"_s);
    LinuxUpdateBackend::Config c = config();
    std::optional<bool> markerAtRelaunch;
    c.relaunch = [&](const QString &) -> std::optional<QString> {
        markerAtRelaunch = Settings::readBool(Relaunch::markerKey()).value_or(false);
        return u"no such program"_s;
    };
    makeUpdater(c);
    ASSERT_TRUE(startAndWait());
    EXPECT_EQ(installed(), treeOf(u"2.0.0"_s));
    EXPECT_EQ(markerAtRelaunch, true);
    // The relaunch did not start and the app keeps running: its next start is an ordinary one.
    EXPECT_FALSE(Settings::contains(Relaunch::markerKey()));
    EXPECT_EQ(quits, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !aborts().isEmpty(); }));
    EXPECT_EQ(aborts(), QStringList{u"The update is installed but the app could not be started again: no such program"_s});
}
