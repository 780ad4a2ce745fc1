#include "LoopbackCollector.h"

#include "base/CrashReporter.h"
#include "base/QuellixError.h"
#include "base/testing/TestSeams.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace quellix;
using namespace std::chrono_literals;

namespace {

class CrashReporterTest : public ::testing::Test {
protected:
    void TearDown() override { quellix::testing::installLoggerSinks(nullptr, nullptr); }

    CrashReporter::Config config() const
    {
        CrashReporter::Config c;
        c.endpoint = *TelemetryEndpoint::fromDsn(collector.url(QStringLiteral("public-key")));
        c.release = QStringLiteral("quellix-desktop@1.2.3");
        c.reportDirectory = reports.path();
        c.watchAppHangs = false;
        c.handleFatalSignals = false; // the process-wide handlers are tested in a child process
        return c;
    }

    QStringList storedReports() const
    {
        return QDir(reports.path()).entryList({QStringLiteral("*.json"), QStringLiteral("*.partial")}, QDir::Files);
    }

    QJsonObject report(int request) const { return collector.requests.at(request).body; }

    QStringList breadcrumbMessages(const QJsonObject &r) const
    {
        QStringList messages;
        for (const QJsonValue &b : r.value(QLatin1String("breadcrumbs")).toArray())
            messages << b.toObject().value(QLatin1String("message")).toString();
        return messages;
    }

    test::LoopbackCollector collector;
    QTemporaryDir reports;
};

} // namespace

TEST(TelemetryEndpointTest, ADsnNamesAnEncryptedOrLoopbackAddressAndAKey)
{
    struct Case {
        const char *dsn;
        const char *url; // nullptr: refused
        const char *key;
    };
    const Case cases[] = {
        {"https://pub@errors.example.com/api/7", "https://errors.example.com/api/7", "pub"},
        {"http://pub@127.0.0.1:8080/ingest", "http://127.0.0.1:8080/ingest", "pub"},
        {"http://pub@[::1]:8080/ingest", "http://[::1]:8080/ingest", "pub"},
        {"http://pub@localhost/ingest", "http://localhost/ingest", "pub"},
        {"http://pub@10.0.0.1/ingest", nullptr, nullptr},
        {"ftp://pub@errors.example.com/x", nullptr, nullptr},
        {"https://errors.example.com/x", nullptr, nullptr},
        {"https://pub:secret@errors.example.com/x", nullptr, nullptr},
        {"pub@errors.example.com", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const auto endpoint = TelemetryEndpoint::fromDsn(QString::fromUtf8(c.dsn));
        ASSERT_EQ(endpoint.has_value(), c.url != nullptr) << c.dsn;
        if (endpoint) {
            EXPECT_EQ(endpoint->url.toString(), QString::fromUtf8(c.url)) << c.dsn;
            EXPECT_EQ(endpoint->key, QString::fromUtf8(c.key)) << c.dsn;
        }
    }
}

TEST_F(CrashReporterTest, ACapturedErrorArrivesWithContextBreadcrumbsAndUser)
{
    auto reporter = std::make_shared<CrashReporter>(config());
    quellix::testing::installLoggerSinks(nullptr, reporter);
    const OLogger log = LoggerFactory::logger(QStringLiteral("cli"));

    log.info(QStringLiteral("running app-state"));
    log.debug(QStringLiteral("exit status 3"));
    LoggerFactory::setUserId(QStringLiteral("user-7"));
    log.exception(
        QuellixError(QStringLiteral("tool exited with status 3")),
        QVariantMap{{QStringLiteral("command"), QStringLiteral("app-state")}, {QStringLiteral("attempt"), 2}});

    ASSERT_TRUE(collector.waitForRequests(1));
    EXPECT_EQ(collector.requests[0].authorization, QByteArray("Bearer public-key"));
    const QJsonObject r = report(0);
    EXPECT_EQ(r.value(QLatin1String("kind")).toString(), QStringLiteral("error"));
    EXPECT_EQ(r.value(QLatin1String("release")).toString(), QStringLiteral("quellix-desktop@1.2.3"));
    EXPECT_EQ(r.value(QLatin1String("environment")).toString(), QStringLiteral("production"));
    EXPECT_EQ(r.value(QLatin1String("event_id")).toString().size(), 32);
    EXPECT_EQ(r.value(QLatin1String("exception")).toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("quellix::QuellixError")},
                           {QStringLiteral("value"), QStringLiteral("tool exited with status 3")}}));
    EXPECT_EQ(r.value(QLatin1String("extra")).toObject(),
              (QJsonObject{{QStringLiteral("command"), QStringLiteral("app-state")}, {QStringLiteral("attempt"), 2}}));
    EXPECT_EQ(r.value(QLatin1String("user")).toObject(),
              (QJsonObject{{QStringLiteral("id"), QStringLiteral("user-7")}}));
    const QJsonArray crumbs = r.value(QLatin1String("breadcrumbs")).toArray();
    ASSERT_EQ(crumbs.size(), 2);
    EXPECT_EQ(crumbs[0].toObject().value(QLatin1String("level")).toString(), QStringLiteral("info"));
    EXPECT_EQ(crumbs[0].toObject().value(QLatin1String("category")).toString(), QStringLiteral("cli"));
    EXPECT_EQ(crumbs[0].toObject().value(QLatin1String("message")).toString(), QStringLiteral("running app-state"));
    EXPECT_EQ(crumbs[1].toObject().value(QLatin1String("level")).toString(), QStringLiteral("debug"));

    // Without a context the report has no extra data; before any user, no user.
    auto anonymous = std::make_shared<CrashReporter>(config());
    anonymous->capture(std::runtime_error("plain"), std::nullopt);
    ASSERT_TRUE(collector.waitForRequests(2));
    EXPECT_FALSE(report(1).contains(QLatin1String("extra")));
    EXPECT_FALSE(report(1).contains(QLatin1String("user")));
    EXPECT_TRUE(storedReports().isEmpty());
}

TEST_F(CrashReporterTest, BreadcrumbsAreBoundedToTheMostRecent)
{
    CrashReporter::Config c = config();
    c.maxBreadcrumbs = 3;
    CrashReporter reporter(c);
    for (int i = 1; i <= 5; ++i)
        reporter.addBreadcrumb(QStringLiteral("step %1").arg(i), QStringLiteral("loop"), BreadcrumbLevel::info);
    reporter.capture(std::runtime_error("boom"), std::nullopt);
    ASSERT_TRUE(collector.waitForRequests(1));
    EXPECT_EQ(breadcrumbMessages(report(0)),
              (QStringList{QStringLiteral("step 3"), QStringLiteral("step 4"), QStringLiteral("step 5")}));
}

TEST_F(CrashReporterTest, AnUnansweredReportIsKeptForTheNextStart)
{
    collector.status = 503;
    {
        CrashReporter reporter(config());
        reporter.capture(std::runtime_error("while offline"), std::nullopt);
        ASSERT_TRUE(collector.waitForRequests(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return storedReports().size() == 1; }, 120000));
    }
    // Still refused at the next start: the file stays.
    {
        CrashReporter reporter(config());
        ASSERT_TRUE(collector.waitForRequests(2));
        QTest::qWait(50);
        EXPECT_EQ(storedReports().size(), 1);
    }
    // Accepted at the one after: sent with what it said, then deleted. A torn file is dropped unsent.
    QFile torn(reports.filePath(QStringLiteral("fatal-2-2.json")));
    ASSERT_TRUE(torn.open(QIODevice::WriteOnly));
    torn.write("{\"kind\":\"fatal_sig");
    torn.close();
    QFile partial(reports.filePath(QStringLiteral("fatal-3-3.json.partial")));
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.close();
    collector.status = 200;
    CrashReporter reporter(config());
    ASSERT_TRUE(collector.waitForRequests(3));
    EXPECT_EQ(report(2).value(QLatin1String("exception")).toObject().value(QLatin1String("value")).toString(),
              QStringLiteral("while offline"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedReports().isEmpty(); }, 120000))
        << storedReports().join(u' ').toStdString();
    QTest::qWait(50);
    EXPECT_EQ(collector.requests.size(), 3);
}

TEST_F(CrashReporterTest, AMainThreadHangIsReportedOnceAndIdleIsNot)
{
    CrashReporter::Config c = config();
    c.watchAppHangs = true;
    c.appHangTimeout = 100ms;
    CrashReporter reporter(c);
    reporter.setUser(QStringLiteral("user-3"));

    const auto runEventLoopFor = [](std::chrono::milliseconds duration) {
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // Idle in the event loop for three times the threshold: no hang.
    runEventLoopFor(300ms);
    EXPECT_TRUE(collector.requests.isEmpty());
    EXPECT_TRUE(storedReports().isEmpty());

    // Busy on the main thread for three times the threshold: one hang.
    QTimer::singleShot(0, [] { std::this_thread::sleep_for(300ms); });
    ASSERT_TRUE(collector.waitForRequests(1));
    const QJsonObject r = report(0);
    EXPECT_EQ(r.value(QLatin1String("kind")).toString(), QStringLiteral("app_hang"));
    EXPECT_EQ(r.value(QLatin1String("exception")).toObject().value(QLatin1String("type")).toString(),
              QStringLiteral("AppHang"));
    EXPECT_EQ(r.value(QLatin1String("user")).toObject().value(QLatin1String("id")).toString(),
              QStringLiteral("user-3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedReports().isEmpty(); }, 120000));
    runEventLoopFor(200ms);
    EXPECT_EQ(collector.requests.size(), 1);
}

TEST_F(CrashReporterTest, AFatalSignalLeavesAReportThatTheNextStartSends)
{
    struct Case {
        int signal;
        const char *name;
    };
    const Case cases[] = {
        {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QProcess helper;
        helper.start(QStringLiteral(QUELLIX_TELEMETRY_HELPER),
                     {QStringLiteral("crash"), dir.path(), QString::number(c.signal), QStringLiteral("user-\"5\"")});
        ASSERT_TRUE(helper.waitForFinished(120000));
        // The signal kept its default action: the process died of it.
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(helper.exitCode(), c.signal);

        const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*")}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
        ASSERT_TRUE(files[0].endsWith(QLatin1String(".json")));

        CrashReporter::Config nextStart = config();
        nextStart.reportDirectory = dir.path();
        const qsizetype before = collector.requests.size();
        CrashReporter reporter(nextStart);
        ASSERT_TRUE(collector.waitForRequests(int(before) + 1));
        const QJsonObject r = collector.requests.last().body;
        EXPECT_EQ(r.value(QLatin1String("kind")).toString(), QStringLiteral("fatal_signal"));
        EXPECT_EQ(r.value(QLatin1String("level")).toString(), QStringLiteral("fatal"));
        EXPECT_EQ(r.value(QLatin1String("release")).toString(), QStringLiteral("quellix-desktop@9.9.9"));
        EXPECT_EQ(r.value(QLatin1String("environment")).toString(), QStringLiteral("production"));
        EXPECT_EQ(
            r.value(QLatin1String("signal")).toObject(),
            (QJsonObject{{QStringLiteral("number"), c.signal}, {QStringLiteral("name"), QString::fromUtf8(c.name)}}));
        EXPECT_EQ(r.value(QLatin1String("exception")).toObject().value(QLatin1String("type")).toString(),
                  QString::fromUtf8(c.name));
        EXPECT_EQ(r.value(QLatin1String("user")).toObject().value(QLatin1String("id")).toString(),
                  QStringLiteral("user-\"5\""));
        EXPECT_EQ(r.value(QLatin1String("event_id")).toString().size(), 32);
        EXPECT_TRUE(QDateTime::fromString(r.value(QLatin1String("timestamp")).toString(), Qt::ISODateWithMs).isValid());
        // The latest breadcrumbs, oldest first, with text that needs escaping intact.
        const QStringList messages = breadcrumbMessages(r);
        ASSERT_EQ(messages.size(), 16);
        EXPECT_EQ(messages.first(), QStringLiteral("step 25"));
        EXPECT_EQ(messages.last(), QStringLiteral("quote \" backslash \\ newline \n tab \t caf\u00e9"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(dir.path()).isEmpty(); }, 120000));
    }
}

TEST_F(CrashReporterTest, WithoutATransportReportsWaitInTheFolderForALaterStart)
{
    int made = 0;
    CrashReporter::Config offline = config();
    offline.makePoster = [&made] {
        ++made;
        return std::unique_ptr<JsonPoster>();
    };
    {
        CrashReporter reporter(offline);
        QTest::qWait(20);
        EXPECT_EQ(made, 0); // nothing stored, nothing to send: no transport made at start
        reporter.capture(std::runtime_error("first"), std::nullopt);
        reporter.capture(std::runtime_error("second"), std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return storedReports().size() == 2; }, 120000));
        EXPECT_EQ(made, 1);
    }
    // A later start without transport keeps them; one with it sends them and clears the folder.
    {
        CrashReporter reporter(offline);
        QTest::qWait(50);
        EXPECT_EQ(storedReports().size(), 2);
    }
    EXPECT_TRUE(collector.requests.isEmpty());
    CrashReporter reporter(config());
    ASSERT_TRUE(collector.waitForRequests(2));
    QStringList values;
    for (const auto &request : collector.requests)
        values << request.body.value(QLatin1String("exception")).toObject().value(QLatin1String("value")).toString();
    values.sort();
    EXPECT_EQ(values, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedReports().isEmpty(); }, 120000));
}
