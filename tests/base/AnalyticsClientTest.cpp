/*
 * Runs the analytics client against a collector on the loopback interface and judges it mainly by
 * the requests that arrive. Events enter through the logger or directly through track() and
 * identify(), wait in the client's queue, and leave as a JSON batch when twenty are waiting, when
 * the interval has passed or when a flush is asked for. The collector answers from the test
 * thread's event loop, so a test lets that loop run before it reads the recorded requests. Later
 * tests cover a helper process that quits, the version kept between runs, and the settings under
 * which a client is made at all.
 */
#include "LoopbackCollector.h"

#include "base/AnalyticsClient.h"
#include "base/AnalyticsEvents.h"
#include "base/AppInfo.h"
#include "base/CrashReporter.h"
#include "base/testing/TestSeams.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <thread>

using namespace quellix;
using namespace std::chrono_literals;

namespace {

// Gives each test its own collector, so request indices start at 0, and a client whose batches
// leave by count or by an explicit flush unless the test passes a short interval.
class AnalyticsClientTest : public ::testing::Test {
protected:
    // The sinks belong to the process-wide logger, not to the fixture. Resetting them here, which
    // also happens after a failed ASSERT, keeps a client from one test from receiving the events
    // of the next. The collector still exists at this point, since members are destroyed after
    // TearDown.
    void TearDown() override { quellix::testing::installLoggerSinks(nullptr, nullptr); }

    // With the default of one hour the timer cannot fire during a test, so a request that arrives
    // was caused by the count or by a flush.
    std::shared_ptr<AnalyticsClient> makeClient(std::chrono::milliseconds interval = 1h)
    {
        AnalyticsClient::Config config;
        config.endpoint = {QUrl(collector.url()), QStringLiteral("write-key")};
        config.appVersion = QStringLiteral("1.2.3");
        config.flushInterval = interval;
        // Lifecycle events would join the queue and shift the counts and indices the tests rely
        // on.
        config.recordLifecycleEvents = false;
        return std::make_shared<AnalyticsClient>(config);
    }

    // The index must be that of a request already received, so callers wait for it first. A body
    // without a "batch" array gives an empty array, which then fails the caller's size check.
    QJsonArray batch(int request) const
    {
        return collector.requests.at(request).body.value(QLatin1String("batch")).toArray();
    }

    test::LoopbackCollector collector;
};

// Lets queued work on the main thread run without waiting for any timer.
void settle()
{
    // The second pass gives a turn to work that the first one queued.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(AnalyticsClientTest, TwentyTrackedEventsLeaveAsOneBatchWithTheEnvelope)
{
    auto client = makeClient();
    quellix::testing::installLoggerSinks(client, nullptr);
    const OLogger log = LoggerFactory::logger(QStringLiteral("analytics-test"));

    // Nineteen events stay one short of the batch size, so nothing may leave yet; the
    // AppTerminated below is the twentieth and sets off the send.
    for (int i = 0; i < 19; ++i)
        log.track(IncidentViewed(QStringLiteral("INC-%1").arg(i)));
    settle();
    EXPECT_TRUE(collector.requests.isEmpty());
    EXPECT_TRUE(client->isFlushScheduled()); // the 30 s timer runs while events wait

    log.track(AppTerminated());
    ASSERT_TRUE(collector.waitForRequests(1));
    // HTTP Basic credentials have the form "user:password". The write key is the user and the
    // password is empty, hence the trailing colon before encoding.
    EXPECT_EQ(collector.requests[0].authorization, "Basic " + QByteArray("write-key:").toBase64());
    const QJsonArray messages = batch(0);
    ASSERT_EQ(messages.size(), 20);
    for (const QJsonValue &m : messages) {
        const QJsonObject message = m.toObject();
        EXPECT_EQ(message.value(QLatin1String("type")).toString(), QStringLiteral("track"));
        EXPECT_EQ(message.value(QLatin1String("event")).toString(), QStringLiteral("desktop_app"));
        const QJsonObject properties = message.value(QLatin1String("properties")).toObject();
        // isString() fails for a missing property as well as for one of another type.
        for (const char *key : {"event_name", "type", "device_id", "app_version", "user_id"})
            EXPECT_TRUE(properties.value(QLatin1String(key)).isString()) << key;
        EXPECT_EQ(properties.value(QLatin1String("type")).toString(), QStringLiteral("linux"));
    }
    // Comparing whole objects also catches a property too many. The event adds incident_id to the
    // five common properties, and user_id has its placeholder because nobody has been identified.
    EXPECT_EQ(messages[0].toObject().value(QLatin1String("properties")).toObject(),
              (QJsonObject{{QStringLiteral("event_name"), QStringLiteral("incident.viewed")},
                           {QStringLiteral("incident_id"), QStringLiteral("INC-0")},
                           {QStringLiteral("type"), QStringLiteral("linux")},
                           {QStringLiteral("device_id"), LoggerFactory::shared().deviceId()},
                           {QStringLiteral("app_version"), LoggerFactory::shared().appVersion()},
                           {QStringLiteral("user_id"), QStringLiteral("unknown-user")}}));
    // AppTerminated brings no properties of its own, so just the five common ones remain.
    EXPECT_EQ(messages[19].toObject().value(QLatin1String("properties")).toObject().keys().size(), 5);

    // Nothing is queued any more, so nothing keeps a timer running.
    settle();
    EXPECT_FALSE(client->isFlushScheduled());
    EXPECT_EQ(client->queuedCount(), 0);
}

TEST_F(AnalyticsClientTest, TheIntervalSendsWhatIsQueuedAndFlushSendsAtOnce)
{
    {
        // Both events are tracked before the wait lets the event loop run, so the interval is
        // expected to find them together and send one batch of two.
        auto client = makeClient(20ms);
        client->track(QStringLiteral("desktop_app"), {{QStringLiteral("n"), 1}});
        client->track(QStringLiteral("desktop_app"), {{QStringLiteral("n"), 2}});
        ASSERT_TRUE(collector.waitForRequests(1));
        EXPECT_EQ(batch(0).size(), 2);
    }
    {
        // The collector still holds the request from the first block, so this client's batch is
        // request index 1. With an hour as interval, its arrival within the wait must come from
        // flush().
        auto client = makeClient(1h);
        client->track(QStringLiteral("desktop_app"), {{QStringLiteral("flag"), true}});
        client->flush();
        ASSERT_TRUE(collector.waitForRequests(2, 2000));
        const QJsonObject properties = batch(1)[0].toObject().value(QLatin1String("properties")).toObject();
        EXPECT_EQ(properties.value(QLatin1String("flag")), QJsonValue(true)); // a boolean, not "true"
    }
}

TEST_F(AnalyticsClientTest, IdentifyCarriesTraitsAndNamesTheUserOfLaterEvents)
{
    auto client = makeClient();
    // Tracked before identify() on purpose: the event already in the queue must keep its anonymous
    // id and not gain the user id afterwards. The batch keeps the order of the calls, which the
    // indices 0 to 2 below depend on.
    client->track(QStringLiteral("desktop_app"), {});
    client->identify(QStringLiteral("user-42"), {{QStringLiteral("device_id"), QStringLiteral("box")}});
    client->track(QStringLiteral("desktop_app"), {});
    client->flush();
    ASSERT_TRUE(collector.waitForRequests(1));
    const QJsonArray messages = batch(0);
    ASSERT_EQ(messages.size(), 3);
    const QJsonObject before = messages[0].toObject();
    const QJsonObject identify = messages[1].toObject();
    const QJsonObject after = messages[2].toObject();
    EXPECT_FALSE(before.contains(QLatin1String("userId")));
    EXPECT_FALSE(before.value(QLatin1String("anonymousId")).toString().isEmpty());
    EXPECT_EQ(identify.value(QLatin1String("type")).toString(), QStringLiteral("identify"));
    EXPECT_EQ(identify.value(QLatin1String("userId")).toString(), QStringLiteral("user-42"));
    EXPECT_EQ(identify.value(QLatin1String("traits")).toObject(),
              (QJsonObject{{QStringLiteral("device_id"), QStringLiteral("box")}}));
    EXPECT_EQ(after.value(QLatin1String("userId")).toString(), QStringLiteral("user-42"));
}

TEST_F(AnalyticsClientTest, EventsTrackedFromManyThreadsAllArriveOnce)
{
    auto client = makeClient();
    std::vector<std::thread> threads;
    // Four threads with ten events each give 40 distinct ids, "0-0" to "3-9". That is twice the
    // batch size, so the count alone can send them all without the hourly timer.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&client, t] {
            for (int i = 0; i < 10; ++i)
                client->track(QStringLiteral("desktop_app"),
                              {{QStringLiteral("id"), QStringLiteral("%1-%2").arg(t).arg(i)}});
        });
    }
    // The main thread runs no events while it joins, so track() must not wait for the main thread,
    // or this would deadlock.
    for (std::thread &t : threads)
        t.join();
    // Sent as soon as 20 are queued, in as many batches as the timing gives.
    const auto received = [&] {
        // Collected anew from all requests on each call, because the number of batches and the
        // split between them vary.
        QStringList ids;
        for (const auto &request : collector.requests) {
            for (const QJsonValue &m : request.body.value(QLatin1String("batch")).toArray())
                ids << m.toObject().value(QLatin1String("properties")).toObject().value(QLatin1String("id")).toString();
        }
        return ids;
    };
    // Waits for at least 40, not exactly 40, so a duplicate ends the wait and shows up in the size
    // check instead of causing a timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received().size() >= 40; }, 120000));
    const QStringList all = received();
    EXPECT_EQ(all.size(), 40);
    // Forty entries and forty distinct values together mean that no event was lost and none came
    // twice.
    const QSet<QString> ids(all.cbegin(), all.cend());
    EXPECT_EQ(ids.size(), 40);
}

TEST_F(AnalyticsClientTest, ABatchRefusedForNowIsSentAgainLater)
{
    collector.status = 503;
    auto client = makeClient(20ms);
    client->track(QStringLiteral("desktop_app"), {{QStringLiteral("n"), 1}});
    ASSERT_TRUE(collector.waitForRequests(1));
    collector.status = 200;
    ASSERT_TRUE(collector.waitForRequests(2));
    // An unchanged messageId shows that the retry carries the same event, not a newly built one.
    const QString first = batch(0)[0].toObject().value(QLatin1String("messageId")).toString();
    EXPECT_EQ(batch(1)[0].toObject().value(QLatin1String("messageId")).toString(), first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client->isFlushScheduled(); }, 120000));
    EXPECT_EQ(client->queuedCount(), 0);

    // A refusal for good (4xx) is not retried.
    collector.status = 400;
    client->track(QStringLiteral("desktop_app"), {{QStringLiteral("n"), 2}});
    ASSERT_TRUE(collector.waitForRequests(3));
    // Five times the 20 ms interval, so a retry at the next interval would show up as a fourth
    // request.
    QTest::qWait(100);
    EXPECT_EQ(collector.requests.size(), 3);
    // Zero here means the refused batch was dropped, not put back in the queue.
    EXPECT_EQ(client->queuedCount(), 0);
}

TEST_F(AnalyticsClientTest, FlushAndWaitReturnsOnceTheBatchHasBeenAnswered)
{
    auto client = makeClient();
    settle();
    client->track(QStringLiteral("desktop_app"), {{QStringLiteral("n"), 1}});
    // The collector lives on this thread, so the call has to let events run while it waits. The
    // five seconds are the upper limit, not the expected time.
    client->flushAndWait(5s);
    ASSERT_EQ(collector.requests.size(), 1); // no further event processing needed
    EXPECT_EQ(batch(0).size(), 1);
}

TEST_F(AnalyticsClientTest, TheLastEventLeavesWhenTheApplicationQuits)
{
    QProcess helper;
    helper.start(QStringLiteral(QUELLIX_TELEMETRY_HELPER),
                 {QStringLiteral("quit"), collector.url(), QStringLiteral("write-key")});
    // The collector answers from this thread's event loop while the helper runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return helper.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    QStringList names;
    // The two events may arrive in one batch or in several, so all requests are read in order of
    // arrival.
    for (int r = 0; r < collector.requests.size(); ++r) {
        for (const QJsonValue &m : batch(r)) {
            const QJsonObject properties = m.toObject().value(QLatin1String("properties")).toObject();
            names << properties.value(QLatin1String("event_name")).toString();
        }
    }
    // Joined into one string, a missing, repeated or swapped event changes the result.
    EXPECT_EQ(names.join(u' ').toStdString(), "app.launched app.terminated");
}

TEST_F(AnalyticsClientTest, LifecycleEventsFollowTheVersionLastSeen)
{
    // Shared by the three runs below: the version one run leaves here is what the next one
    // compares with, so their order matters.
    QTemporaryDir state;
    // Stands for one start of the application: a new client on the same state directory, gone
    // again when the lambda returns.
    const auto runOnce = [&](const QString &version) {
        AnalyticsClient::Config config;
        config.endpoint = {QUrl(collector.url()), QStringLiteral("write-key")};
        config.appVersion = version;
        config.stateDirectory = state.path();
        AnalyticsClient client(config);
        settle();
        client.flushAndWait(5s);
        QStringList events;
        // The collector keeps the requests of earlier runs, so this run's batch is the last one.
        for (const QJsonValue &m : batch(int(collector.requests.size()) - 1))
            events << m.toObject().value(QLatin1String("event")).toString() + QLatin1Char(' ') +
                          QString::fromUtf8(QJsonDocument(m.toObject().value(QLatin1String("properties")).toObject())
                                                .toJson(QJsonDocument::Compact));
        return events;
    };
    // An empty state directory counts as a first installation. The same version again gives just
    // "Opened", and 1.1 after 1.0 gives "Updated" with the previous version. QJsonObject sorts its
    // keys, so previous_version comes before version in the text.
    EXPECT_EQ(runOnce(QStringLiteral("1.0")),
              (QStringList{QStringLiteral("Application Installed {\"version\":\"1.0\"}"),
                           QStringLiteral("Application Opened {\"version\":\"1.0\"}")}));
    EXPECT_EQ(runOnce(QStringLiteral("1.0")), QStringList{QStringLiteral("Application Opened {\"version\":\"1.0\"}")});
    EXPECT_EQ(runOnce(QStringLiteral("1.1")),
              (QStringList{QStringLiteral("Application Updated {\"previous_version\":\"1.0\",\"version\":\"1.1\"}"),
                           QStringLiteral("Application Opened {\"version\":\"1.1\"}")}));
}

TEST(TelemetryKeysTest, WithoutAKeyOrAUsableAddressNoClientIsMade)
{
    test::LoopbackCollector collector;
    struct Case {
        const char *what;
        AppInfo info;
        bool analytics;
        bool crashReporter;
    };
    const QString url = collector.url();
    // The AppInfo values are, in order, version, write key, endpoint and DSN. No case here expects
    // a crash reporter, and the last one alone expects analytics.
    const Case cases[] = {
        {"no keys at all", AppInfo{}, false, false},
        {"endpoint without write key", AppInfo{QStringLiteral("1.0"), QString(), url, QString()}, false, false},
        {"write key without endpoint", AppInfo{QStringLiteral("1.0"), QStringLiteral("k"), QString(), QString()}, false,
         false},
        {"write key, clear-text endpoint off this machine",
         AppInfo{QStringLiteral("1.0"), QStringLiteral("k"), QStringLiteral("http://example.com/ingest"), QString()},
         false, false},
        {"DSN without key", AppInfo{QStringLiteral("1.0"), QString(), QString(), url}, false, false},
        {"DSN that is no URL", AppInfo{QStringLiteral("1.0"), QString(), QString(), QStringLiteral("not a dsn")}, false,
         false},
        {"write key and loopback endpoint", AppInfo{QStringLiteral("1.0"), QStringLiteral("k"), url, QString()}, true,
         false},
    };
    // A report waiting from an earlier run stays where it is when no reporter is made.
    QDir().mkpath(CrashReporter::defaultReportDirectory());
    // This is the default report directory, not a temporary one, so the file has to be removed at
    // the end or a later reporter could find it.
    const QString waiting = CrashReporter::defaultReportDirectory() + QStringLiteral("/fatal-1-1.json");
    QFile file(waiting);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"kind":"fatal_signal","signal":{"number":11,"name":"SIGSEGV"}})");
    file.close();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto analytics = makeAnalyticsSink(c.info, QStringLiteral("1.0"));
        auto reporter = makeCrashReporterSink(c.info, QStringLiteral("1.0"));
        EXPECT_EQ(analytics != nullptr, c.analytics);
        EXPECT_EQ(reporter != nullptr, c.crashReporter);
        // The case that does make a client stands last in the table, so its requests cannot upset
        // this check for the others.
        if (!analytics) {
            QTest::qWait(50);
            EXPECT_TRUE(collector.requests.isEmpty());
        }
    }
    EXPECT_TRUE(QFile::exists(waiting));
    QFile::remove(waiting);
}

TEST_F(AnalyticsClientTest, TheTransportIsMadeByTheFirstSendOnlyAndWithoutItEventsDropQuietly)
{
    struct Case {
        const char *what;
        bool transport;
        int requests;
    };
    const Case cases[] = {{"transport at hand", true, 2}, {"transport cannot be had", false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases use the fixture's one collector, so the requests of the first must not count
        // for the second.
        collector.requests.clear();
        int made = 0;
        AnalyticsClient::Config config;
        config.endpoint = {QUrl(collector.url()), QStringLiteral("write-key")};
        config.appVersion = QStringLiteral("1.2.3");
        config.flushInterval = 1h;
        config.recordLifecycleEvents = false;
        // The lambda holds references to made and c; both are declared before the client and so
        // outlive it.
        config.makePoster = [&made, &c] {
            ++made;
            return c.transport ? JsonPoster::fromModule() : nullptr;
        };
        AnalyticsClient client(config);
        settle();
        client.track(QStringLiteral("desktop_app"), {{QStringLiteral("n"), 1}});
        settle();
        EXPECT_EQ(made, 0); // queued, waiting for the interval: nothing to send with yet

        client.flush();
        settle();
        // Twenty-five events pass the batch size, which prompts another send. With a transport
        // they are expected in one further request, making two with the flush above; without one
        // they are dropped.
        for (int i = 0; i < 25; ++i)
            client.track(QStringLiteral("desktop_app"), {{QStringLiteral("n"), i}});
        settle();
        if (c.transport)
            ASSERT_TRUE(collector.waitForRequests(c.requests));
        else
            QTest::qWait(100);
        // Still one after the second send: a transport is reused, and a failed attempt to get one
        // is not repeated.
        EXPECT_EQ(made, 1);
        QElapsedTimer waited;
        waited.start();
        client.flushAndWait(5s);
        // Far below the five seconds allowed, so a wait with nothing left to send, or nothing to
        // send it with, must end early instead of using up its limit.
        EXPECT_LT(waited.elapsed(), 2000);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(client.queuedCount(), 0);
        EXPECT_FALSE(client.isFlushScheduled());
        EXPECT_EQ(collector.requests.size(), c.requests);
    }
}
