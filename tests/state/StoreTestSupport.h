/*
 * Lets a test script the tool's answers and then read back what the store made of them. The same
 * JSON builders feed the scripted output and the decoded values that tests expect, so both sides
 * pass through JSON decoding and can be compared whole. The fixture puts the command runner and
 * the log sinks in place before it creates the store, and takes them down in the reverse order. A
 * test has to call configure() before the store can use the repository.
 */
#pragma once

// Shared by the store's tests: records as the tool prints them, a store wired to the tool
// stand-in through the real repository, and recorders for analytics and log lines.

#include "core/CLIIncidentRepository.h"
#include "core/CoreTestSupport.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "model/JsonDecode.h"
#include "state/FeatureAccessEffects.h"
#include "state/IncidentState.h"
#include "support/AwaitTask.h"
#include "support/InMemoryIdentitySource.h"
#include "support/QtPrinters.h"
#include "support/StandinScenario.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quellix::test {

// ---- records as the tool prints them --------------------------------------------------------

inline QJsonObject statusJson(const QString &id, const QString &category, std::optional<qint64> rank = std::nullopt)
{
    QJsonObject status{{"id", id}, {"name", id}, {"category", category}};
    // Without a rank the key is left out, not written as null.
    if (rank)
        status.insert("rank", *rank);
    return status;
}

inline QJsonObject incidentJson(const QString &id, const QString &statusId = QStringLiteral("st-active"),
                                const QString &name = QStringLiteral("Database down"))
{
    // The external id is 7 in every record, so records differ by id. The reference is built from
    // the id: inc-1 gives "INC-inc-1", the form that log lines show.
    return QJsonObject{{"id", id},
                       {"external_id", 7},
                       {"name", name},
                       {"reference", QStringLiteral("INC-") + id},
                       {"visibility", "public"},
                       {"status_category", "active"},
                       {"incident_status", statusJson(statusId, "active", 1)}};
}

inline QJsonObject eventJson(const QString &id, const QString &message = QStringLiteral("hello"))
{
    // Events share one timestamp, so they cannot be told apart or ordered by time.
    return QJsonObject{{"id", id},
                       {"type", "slack_message"},
                       {"occurred_at", "2024-05-01T12:00:00Z"},
                       {"content", QJsonObject{{"slack_message", QJsonObject{{"text", message}}}}},
                       {"associated_users", QJsonObject{}}};
}

inline QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

inline Incident decodedIncident(const QString &id, const QString &name = QStringLiteral("Database down"))
{
    return json::decodeValue<Incident>(incidentJson(id, QStringLiteral("st-active"), name));
}

inline Event decodedEvent(const QString &id, const QString &message = QStringLiteral("hello"))
{
    return json::decodeValue<Event>(QJsonValue(eventJson(id, message)));
}

// What "app-state-json" prints for a pinned incident and its events.
inline QByteArray appStateOutput(const std::optional<QString> &incidentId, const QStringList &eventIds = {})
{
    QJsonArray events;
    for (const QString &id : eventIds)
        events.append(eventJson(id));
    // The events key is present even when the list is empty, whereas a missing incident leaves its
    // key out. Tests use that for a pin the app state does not know.
    QJsonObject out{{"escalations", QJsonArray{}}, {"has_content", true}, {"events", events}};
    if (incidentId)
        out.insert("incident", incidentJson(*incidentId));
    return bytes(out);
}

inline QByteArray featureAccessOutput(bool investigations, bool demo = false)
{
    return bytes(QJsonObject{{"feature_access", QJsonObject{{"investigations", investigations}, {"demo", demo}}}});
}

// ---- recorders ----------------------------------------------------------------------------------

// Records every analytics event by its "event_name".
class AnalyticsRecorder : public AnalyticsSink {
public:
    // The first argument is ignored; events() looks up the name among the properties.
    void track(const QString &, const QVariantMap &properties) override
    {
        QMutexLocker lock(&m_mutex);
        m_events.append(properties);
    }
    void identify(const QString &, const QVariantMap &) override {}
    void flush() override {}

    QList<QVariantMap> events(const QString &name) const
    {
        QMutexLocker lock(&m_mutex);
        // Returns copies, so the caller can read them after the lock is released.
        QList<QVariantMap> out;
        for (const QVariantMap &e : m_events) {
            if (e.value("event_name").toString() == name)
                out.append(e);
        }
        return out;
    }

private:
    // Mutable so that the const events() can lock it.
    mutable QMutex m_mutex;
    QList<QVariantMap> m_events;
};

// A store configured with the real repository over the stand-in tool, with analytics and log
// lines recorded and the keychain identity held in memory.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(StandinScenario::executable()));
        quellix::testing::installLoggerSinks(analytics, log);
        // The lambda reads this fixture's clock, so the store must not be used once the fixture is
        // gone.
        store = std::make_shared<IncidentState>([this] { return clock.now(); });
    }
    void TearDown() override
    {
        // The store goes first, while the sinks and the runner it may use are still in place.
        store.reset();
        quellix::testing::installLoggerSinks(nullptr, nullptr);
        GoCommandRunner::bootstrap(nullptr);
    }

    void configure(std::weak_ptr<TaskIntervalControl> scheduler = {})
    {
        store->configure(repository, std::move(scheduler));
    }

    int callCount(const QString &subcommand) const { return scenario.calls(subcommand).size(); }
    QStringList argsOf(const QString &subcommand, int index = -1) const
    {
        const auto calls = scenario.calls(subcommand);
        // A marker in place of an empty list keeps "never called" apart from "called without
        // arguments".
        if (calls.isEmpty())
            return {QStringLiteral("<no call>")};
        // A negative index means the latest call: with three calls, -1 picks index 2. Other
        // indexes must be below the call count. The first argument is the subcommand itself and is
        // dropped.
        return calls.at(index < 0 ? calls.size() - 1 : index).args.mid(1);
    }
    // Scripts a subcommand to print `out` after `delayMs`.
    void answer(const QString &subcommand, const QByteArray &out, int delayMs = 0) const
    {
        // The script applies to later runs too, until it is replaced or cleared.
        scenario.set(subcommand, {.stdoutBytes = out, .delay = std::chrono::milliseconds(delayMs)});
    }
    void fail(const QString &subcommand, int delayMs = 0) const
    {
        // Prints nothing on stdout, so the caller has the exit status and the stderr text to go
        // by.
        scenario.set(subcommand, {.stderrBytes = "boom", .exitStatus = 1, .delay = std::chrono::milliseconds(delayMs)});
    }
    bool logged(const QString &text) const { return !log->messagesContaining(text).isEmpty(); }

    StandinScenario scenario;
    ScopedIdentitySource identity;
    std::shared_ptr<AnalyticsRecorder> analytics = std::make_shared<AnalyticsRecorder>();
    std::shared_ptr<LogRecorder> log = std::make_shared<LogRecorder>();
    ManualClock clock;
    std::shared_ptr<CLIIncidentRepository> repository = std::make_shared<CLIIncidentRepository>();
    // Null until SetUp() has run, so a derived fixture must call the base version before using it.
    std::shared_ptr<IncidentState> store;
};

} // namespace quellix::test
