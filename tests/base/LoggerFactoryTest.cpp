/*
 * Checks where the calls on an OLogger end up: in Qt's message log, in a crash reporter or in an
 * analytics service. The fixture replaces Qt's message handler with one that records lines in a
 * global list, and recording sinks are installed through a test seam for the two services. Each
 * test installs its sinks, logs through LoggerFactory and then compares what the recorders hold.
 * Handler and sinks are shared by the whole process, so the fixture puts the handler back and
 * removes the sinks after each test. The device name is tested apart from this, as a plain
 * function of two strings.
 */
#include "base/AnalyticsEvents.h"
#include "base/DebugLine.h"
#include "base/LoggerFactory.h"
#include "base/QuellixError.h"
#include "base/testing/TestSeams.h"

#include <QList>
#include <gtest/gtest.h>

#include <functional>

using namespace quellix;

namespace {

struct LogLine {
    QtMsgType type;
    QString category;
    QString message;
};
// Global because Qt takes the message handler as a plain function pointer, which cannot carry a
// reference to a fixture.
QList<LogLine> g_logLines;

void recordLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Lines of other categories, such as Qt's own warnings, are dropped here so that they cannot
    // upset the exact line counts in the tests.
    if (QByteArray(context.category).startsWith("com.quellix.desktop."))
        g_logLines.append({type, QString::fromUtf8(context.category), message});
}

struct Breadcrumb {
    QString message;
    QString category;
    BreadcrumbLevel level;
};

struct Capture {
    QString description;
    // Keeps "no context was passed" (nullopt) apart from "an empty context was passed".
    std::optional<QVariantMap> context;
};

class RecordingCrashReporter : public CrashReporterSink {
public:
    void addBreadcrumb(const QString &message, const QString &category, BreadcrumbLevel level) override
    {
        breadcrumbs.append({message, category, level});
    }
    void capture(const std::exception &error, const std::optional<QVariantMap> &context) override
    {
        // The error arrives as a reference, so its description is taken during the call and stored
        // as text.
        captures.append({describeException(error), context});
    }
    void setUser(const QString &userId) override { users.append(userId); }

    QList<Breadcrumb> breadcrumbs;
    QList<Capture> captures;
    QStringList users;
};

class RecordingAnalytics : public AnalyticsSink {
public:
    void track(const QString &event, const QVariantMap &properties) override { tracked.append({event, properties}); }
    void identify(const QString &userId, const QVariantMap &traits) override { identified.append({userId, traits}); }
    void flush() override { ++flushes; }

    QList<std::pair<QString, QVariantMap>> tracked;
    QList<std::pair<QString, QVariantMap>> identified;
    int flushes = 0;
};

class LoggerFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list outlives each fixture object and may still hold lines of an earlier test, so it
        // is emptied before recording starts.
        g_logLines.clear();
        // Installing returns the handler that was active before, which TearDown needs to restore
        // it.
        m_previousHandler = qInstallMessageHandler(&recordLogLine);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previousHandler);
        // Drops the factory's hold on this test's recorders, so later tests do not log into them.
        quellix::testing::installLoggerSinks(nullptr, nullptr);
    }

    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace

TEST_F(LoggerFactoryTest, EachLevelReachesTheSinksOfItsRow)
{
    // The lambdas in the rows capture these three values by reference and pass the error by
    // address, so they have to live as long as the table.
    const QuellixError failure(QStringLiteral("tool exited with status 3"));
    const QVariantMap context{{QStringLiteral("command"), QStringLiteral("app-state")}, {QStringLiteral("attempt"), 2}};
    const QString text = QStringLiteral("50%s done %d");  // format directives in the text stay text

    // One call and the traces it must leave. An empty logLine or breadcrumb means that none may
    // appear, while capturedContext is compared only when captured is true.
    struct Row {
        const char *operation;
        std::function<void(const OLogger &)> call;
        std::optional<QtMsgType> logLine;
        std::optional<BreadcrumbLevel> breadcrumb;
        bool captured;
        std::optional<QVariantMap> capturedContext;
        int tracked;
        int flushes;
    };
    // An error without an error value gives a log line and a breadcrumb but no capture, even when
    // a context is passed; adding the value adds the capture. The exception call is the reverse: a
    // capture alone, with neither log line nor breadcrumb. Debug stays out of the system log and
    // leaves just a breadcrumb.
    const Row rows[] = {
        {"debug", [&](const OLogger &l) { l.debug(text); }, std::nullopt, BreadcrumbLevel::debug, false, {}, 0, 0},
        {"info", [&](const OLogger &l) { l.info(text); }, QtInfoMsg, BreadcrumbLevel::info, false, {}, 0, 0},
        {"error", [&](const OLogger &l) { l.error(text); }, QtCriticalMsg, BreadcrumbLevel::error, false, {}, 0, 0},
        {"error with error value", [&](const OLogger &l) { l.error(text, &failure); }, QtCriticalMsg,
         BreadcrumbLevel::error, true, std::nullopt, 0, 0},
        {"error with context, no error value", [&](const OLogger &l) { l.error(text, nullptr, context); },
         QtCriticalMsg, BreadcrumbLevel::error, false, {}, 0, 0},
        {"error with error value and context", [&](const OLogger &l) { l.error(text, &failure, context); },
         QtCriticalMsg, BreadcrumbLevel::error, true, context, 0, 0},
        {"exception", [&](const OLogger &l) { l.exception(failure); }, std::nullopt, std::nullopt, true,
         std::nullopt, 0, 0},
        {"exception with context", [&](const OLogger &l) { l.exception(failure, context); }, std::nullopt,
         std::nullopt, true, context, 0, 0},
        {"track", [&](const OLogger &l) { l.track(AppTerminated()); }, std::nullopt, std::nullopt, false, {}, 1, 0},
        {"flush", [&](const OLogger &l) { l.flush(); }, std::nullopt, std::nullopt, false, {}, 0, 1},
    };

    for (const bool configured : {true, false}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.operation) + (configured ? " (sinks configured)" : " (no keys)"));
            auto crash = std::make_shared<RecordingCrashReporter>();
            auto analytics = std::make_shared<RecordingAnalytics>();
            // In the round without sinks the recorders are still created but not handed over, so
            // the checks below can read them and expect them empty.
            quellix::testing::installLoggerSinks(configured ? analytics : nullptr, configured ? crash : nullptr);
            g_logLines.clear();

            row.call(LoggerFactory::logger(QStringLiteral("escalation")));

            // The system-log line is written in every configuration.
            if (row.logLine) {
                // ASSERT rather than EXPECT, because indexing an empty list on the next lines
                // would abort the whole program.
                ASSERT_EQ(g_logLines.size(), 1);
                EXPECT_EQ(g_logLines[0].type, *row.logLine);
                EXPECT_EQ(g_logLines[0].category, QStringLiteral("com.quellix.desktop.escalation"));
                EXPECT_EQ(g_logLines[0].message, text);
            } else {
                EXPECT_TRUE(g_logLines.isEmpty());
            }
            if (!configured) {
                EXPECT_TRUE(crash->breadcrumbs.isEmpty() && crash->captures.isEmpty());
                EXPECT_TRUE(analytics->tracked.isEmpty());
                EXPECT_EQ(analytics->flushes, 0);
                // The rest of the row describes installed sinks, so those expectations do not
                // apply to this round.
                continue;
            }
            if (row.breadcrumb) {
                ASSERT_EQ(crash->breadcrumbs.size(), 1);
                EXPECT_EQ(crash->breadcrumbs[0].message, text);
                EXPECT_EQ(crash->breadcrumbs[0].category, QStringLiteral("escalation"));
                EXPECT_EQ(crash->breadcrumbs[0].level, *row.breadcrumb);
            } else {
                EXPECT_TRUE(crash->breadcrumbs.isEmpty());
            }
            if (row.captured) {
                ASSERT_EQ(crash->captures.size(), 1);
                EXPECT_EQ(crash->captures[0].description, failure.description());
                // Both sides are optionals: a row with nullopt demands that no context was passed,
                // not merely an empty one.
                EXPECT_EQ(crash->captures[0].context, row.capturedContext);
            } else {
                EXPECT_TRUE(crash->captures.isEmpty());
            }
            EXPECT_EQ(analytics->tracked.size(), row.tracked);
            EXPECT_EQ(analytics->flushes, row.flushes);
        }
    }
}

// Debug lines are only breadcrumbs: a line made on demand is made only when a crash reporter
// keeps it, and then reaches it like any other debug line.
TEST_F(LoggerFactoryTest, ADebugLineMadeOnDemandIsMadeOnlyWhereItIsKept)
{
    for (const bool configured : {true, false}) {
        SCOPED_TRACE(configured ? "crash reporter configured" : "no crash reporter");
        auto crash = std::make_shared<RecordingCrashReporter>();
        // Analytics stays uninstalled in both rounds, so the crash reporter alone decides whether
        // the line is made.
        quellix::testing::installLoggerSinks(nullptr, configured ? crash : nullptr);
        g_logLines.clear();
        int made = 0;
        const OLogger log = LoggerFactory::logger(QStringLiteral("scheduler"));
        // The callable counts its own runs, which shows whether the text was built at all and not
        // just whether it was delivered.
        debugLine(log, [&] {
            ++made;
            return QStringLiteral("[app-state-sync] Completed in ") + QString::number(0.25, 'f', 3) + QStringLiteral(" seconds");
        });
        EXPECT_EQ(made, configured ? 1 : 0);
        EXPECT_TRUE(g_logLines.isEmpty());
        ASSERT_EQ(crash->breadcrumbs.size(), configured ? 1 : 0);
        if (configured) {
            EXPECT_EQ(crash->breadcrumbs[0].message, QStringLiteral("[app-state-sync] Completed in 0.250 seconds"));
            EXPECT_EQ(crash->breadcrumbs[0].category, QStringLiteral("scheduler"));
            EXPECT_EQ(crash->breadcrumbs[0].level, BreadcrumbLevel::debug);
        }
    }
}

TEST_F(LoggerFactoryTest, LoggersOfOneCategoryShareItsSystemLogCategory)
{
    OLogger first = [] {
        const QString transient = QStringLiteral("notifications");
        return LoggerFactory::logger(transient);  // the category name must outlive this string
    }();
    const OLogger second = LoggerFactory::logger(QStringLiteral("notifications"));
    // Compares addresses, not names: both loggers must refer to one and the same category object.
    EXPECT_EQ(&first.logCategory(), &second.logCategory());
    EXPECT_STREQ(first.logCategory().categoryName(), "com.quellix.desktop.notifications");
    first.info(QStringLiteral("one"));
    second.error(QStringLiteral("two"));
    ASSERT_EQ(g_logLines.size(), 2);
    EXPECT_EQ(g_logLines[0].category, g_logLines[1].category);
}

TEST_F(LoggerFactoryTest, TrackStampsTheEnvelopeWithTheCurrentUser)
{
    auto analytics = std::make_shared<RecordingAnalytics>();
    auto crash = std::make_shared<RecordingCrashReporter>();
    quellix::testing::installLoggerSinks(analytics, crash);
    const LoggerFactory &factory = LoggerFactory::shared();
    const OLogger log = LoggerFactory::logger(QStringLiteral("app"));

    // The first event goes out before this test sets a user id and carries the placeholder
    // "unknown-user". The second, sent through the same logger object after setUserId, carries
    // "user-42", so the id is looked up when tracking and not when the logger is made.
    log.track(AppTerminated());
    LoggerFactory::setUserId(QStringLiteral("user-42"));
    log.track(IncidentPinned(QStringLiteral("INC-7")));

    ASSERT_EQ(analytics->tracked.size(), 2);
    EXPECT_EQ(analytics->tracked[0].first, QStringLiteral("desktop_app"));
    EXPECT_EQ(analytics->tracked[1].first, QStringLiteral("desktop_app"));
    const QVariantMap before{{QStringLiteral("event_name"), QStringLiteral("app.terminated")},
                             {QStringLiteral("type"), QStringLiteral("linux")},
                             {QStringLiteral("device_id"), factory.deviceId()},
                             {QStringLiteral("app_version"), factory.appVersion()},
                             {QStringLiteral("user_id"), QStringLiteral("unknown-user")}};
    // The whole map is compared, so an extra property fails the test just as a missing one does.
    EXPECT_EQ(analytics->tracked[0].second, before);
    // The second event differs from the first in three places: the event name and user id are
    // replaced, and incident_id is added by the event itself.
    QVariantMap after = before;
    after[QStringLiteral("event_name")] = QStringLiteral("incident.pinned");
    after[QStringLiteral("user_id")] = QStringLiteral("user-42");
    after[QStringLiteral("incident_id")] = QStringLiteral("INC-7");
    EXPECT_EQ(analytics->tracked[1].second, after);

    // Signing in identifies the user to both services.
    ASSERT_EQ(analytics->identified.size(), 1);
    EXPECT_EQ(analytics->identified[0].first, QStringLiteral("user-42"));
    EXPECT_EQ(analytics->identified[0].second,
              (QVariantMap{{QStringLiteral("device_id"), factory.deviceId()},
                           {QStringLiteral("app_version"), factory.appVersion()}}));
    // The crash reporter gets the bare id, once, without the traits that analytics receives.
    EXPECT_EQ(crash->users, QStringList{QStringLiteral("user-42")});
}

TEST_F(LoggerFactoryTest, WithoutSinksTheUserIdIsStillKept)
{
    quellix::testing::installLoggerSinks(nullptr, nullptr);
    LoggerFactory::setUserId(QStringLiteral("user-9"));
    // The id is read back from the factory, since no sink exists that could have recorded it.
    EXPECT_EQ(LoggerFactory::shared().userId(), QStringLiteral("user-9"));
}

TEST(LoggerFactoryDeviceNameTest, PrefersTheNameTheUserGaveThenHostNameThenLinux)
{
    struct Case {
        const char *machineInfo;
        const char *hostName;
        const char *expected;
    };
    // An empty PRETTY_HOSTNAME counts as not given and falls through to the host name, and an
    // empty host name falls through to "Linux". In the second row the file text is 'Work \"box\"'
    // in single quotes; the outer quotes go and each escaped quote becomes a plain one, giving
    // Work "box". The key is found on whichever line it stands.
    const Case cases[] = {
        {"PRETTY_HOSTNAME=\"Ann's Laptop\"\nCHASSIS=laptop\n", "ann-x1", "Ann's Laptop"},
        {"CHASSIS=laptop\nPRETTY_HOSTNAME='Work \\\"box\\\"'\n", "ann-x1", "Work \"box\""},
        {"PRETTY_HOSTNAME=Plain\n", "ann-x1", "Plain"},
        {"PRETTY_HOSTNAME=\"\"\n", "ann-x1", "ann-x1"},
        {"", "ann-x1", "ann-x1"},
        {"", "", "Linux"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LoggerFactory::deviceName(QString::fromUtf8(c.machineInfo), QString::fromUtf8(c.hostName)),
                  QString::fromUtf8(c.expected))
            << c.machineInfo;
}
