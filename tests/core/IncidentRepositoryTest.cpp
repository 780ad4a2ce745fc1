#include "core/CLIIncidentRepository.h"
#include "core/EscalationRepository.h"
#include "core/GoCommandRunner.h"
#include "core/OutsideIdentifier.h"
#include "core/ProcessLauncher.h"
#include "core/SubprocessCLIClient.h"
#include "CoreTestSupport.h"
#include "model/AppStateResponse.h"
#include "support/AwaitTask.h"
#include "support/QtPrinters.h"
#include "support/StandinScenario.h"

#include <gtest/gtest.h>

using namespace quellix;

namespace {

const QByteArray kIncident = R"({"id":"inc-1","external_id":7,"name":"Database down","reference":"INC-7",
  "visibility":"public","status_category":"active",
  "incident_status":{"id":"st-active","name":"Active","category":"active","rank":2}})";

QByteArray listResponse(const QByteArray &meta)
{
    return R"({"incidents":[)" + kIncident + R"(],"available_statuses":[],"pagination_meta":)" + meta + "}";
}

// Runs every repository call against the stand-in, through a freshly registered client.
class RepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable()));
    }
    void TearDown() override { GoCommandRunner::bootstrap(nullptr); }

    QStringList argsOfLastCall(const QString &subcommand) const
    {
        const auto calls = scenario.calls(subcommand);
        return calls.isEmpty() ? QStringList{QStringLiteral("<no call>")} : calls.last().args.mid(1);
    }

    test::StandinScenario scenario;
    CLIIncidentRepository repository;
};

// Awaits a task and drops its value (coroutine lambdas trip g++ 12 inside initializer lists).
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task)
{
    co_await task;
}

} // namespace

TEST_F(RepositoryTest, ListRequestsSendTheToolsArgumentsInOrder)
{
    scenario.set(QStringLiteral("list-incidents-json"), {.stdoutBytes = listResponse("{}")});
    scenario.set(QStringLiteral("list-incidents-by-status-json"), {.stdoutBytes = R"({"results":{}})"});
    const auto lead = IncidentTeamFilter::lead(QStringLiteral("role-1"), QStringLiteral("user-1"));

    struct Case {
        const char *name;
        std::function<QCoro::Task<void>()> call;
        QString subcommand;
        QStringList expected;
    };
    auto byStatus = [&](QStringList ids, QStringList categories, IncidentTeamFilter filter, QString query,
                        std::optional<QString> sortBy) {
        return [=, this] { return discard(repository.fetchIncidentsByStatus(ids, categories, 10, filter, query, sortBy)); };
    };
    const QString byStatusCmd = QStringLiteral("list-incidents-by-status-json");
    const QString listCmd = QStringLiteral("list-incidents-json");
    const Case cases[] = {
        {"by-status, nothing optional", byStatus({}, {}, IncidentTeamFilter::none(), QStringLiteral("   "), std::nullopt),
         byStatusCmd, {"--page-size", "10"}},
        {"by-status, everything", byStatus({"a", "b"}, {"active", "triage"}, lead, QStringLiteral("\n db down \t"),
                                           QStringLiteral("severity_then_newest_first")),
         byStatusCmd,
         {"--page-size", "10", "--status-ids", "a,b", "--status", "active,triage", "--sort-by",
          "severity_then_newest_first", "--role-id", "role-1", "--role-user-id", "user-1", "--query", "db down"}},
        {"by-status, team", byStatus({}, {}, IncidentTeamFilter::team(QStringLiteral("t-9")), {}, std::nullopt),
         byStatusCmd, {"--page-size", "10", "--team-id", "t-9"}},
        {"by-status, participant",
         byStatus({}, {}, IncidentTeamFilter::participant(QStringLiteral("u-2")), {}, std::nullopt), byStatusCmd,
         {"--page-size", "10", "--participant-user-id", "u-2"}},
        {"first page, empty status still sent",
         [&] { return discard(repository.fetchMyIncidents(10, {}, {}, IncidentTeamFilter::none(), QString(), std::nullopt)); },
         listCmd, {"--page-size", "10", "--status", ""}},
        {"more, ends with the cursor",
         [&] { return discard(repository.fetchMoreIncidents(10, {}, {QStringLiteral("st-1")},
                                                    IncidentTeamFilter::participant(QStringLiteral("u-2")),
                                                    QStringLiteral(" x "), QStringLiteral("cur-1"),
                                                    QStringLiteral("newest"))); },
         listCmd,
         {"--page-size", "10", "--status", "", "--incident-status", "st-1", "--sort-by", "newest",
          "--participant-user-id", "u-2", "--query", "x", "--after", "cur-1"}},
        {"app state without a pin", [&] { return discard(repository.fetchAppState(std::nullopt)); },
         QStringLiteral("app-state-json"), {}},
        {"app state with a pin",
         [&] { return discard(repository.fetchAppState(QStringLiteral("inc-1"))); },
         QStringLiteral("app-state-json"), {"--incident-id", "inc-1"}},
        {"pin", [&] { return discard(repository.pinIncident(QStringLiteral("inc-1"))); },
         QStringLiteral("pin-incident-json"), {"inc-1"}},
        {"unpin", [&] { return discard(repository.unpinIncident()); },
         QStringLiteral("pin-incident-json"), {"--unset"}},
        {"pinned id", [&] { return discard(repository.getPinnedIncidentId()); },
         QStringLiteral("pin-incident-json"), {}},
    };
    for (const Case &c : cases) {
        const auto outcome = test::awaitTask(c.call());
        EXPECT_TRUE(outcome.ok()) << c.name << ": " << outcome.errorDescription();
        EXPECT_EQ(argsOfLastCall(c.subcommand), c.expected) << c.name;
    }
}

TEST_F(RepositoryTest, PagesCarryTotalsAndCursorsFromPaginationMeta)
{
    test::ScopedLogRecorder log;
    struct Case {
        QByteArray meta;
        std::optional<qint64> total;
        std::optional<QString> cursor;
        bool cursorErrorLogged;
    };
    const Case cases[] = {
        {"null", std::nullopt, std::nullopt, false},
        {"{}", std::nullopt, std::nullopt, false},
        {R"({"total_record_count":42,"after":"c2"})", 42, QStringLiteral("c2"), false},
        {R"({"total_record_count":42.9})", 42, std::nullopt, false},
        {R"({"total_record_count":"42"})", std::nullopt, std::nullopt, false},
        {R"({"total_record_count":1e300})", std::nullopt, std::nullopt, false},
        {R"({"after":null})", std::nullopt, std::nullopt, true},
        {R"({"after":5})", std::nullopt, std::nullopt, true},
    };
    for (const Case &c : cases) {
        log->clear();
        scenario.set(QStringLiteral("list-incidents-json"), {.stdoutBytes = listResponse(c.meta)});
        const auto page = test::awaitTask(repository.fetchMoreIncidents(10, {}, {}, IncidentTeamFilter::none(), {},
                                                                          QStringLiteral("c1"), std::nullopt));
        ASSERT_TRUE(page.ok()) << page.errorDescription();
        EXPECT_EQ(page.value->totalCount, c.total) << c.meta.constData();
        EXPECT_EQ(page.value->nextCursor, c.cursor) << c.meta.constData();
        EXPECT_EQ(page.value->hasMore(), c.cursor.has_value());
        ASSERT_EQ(page.value->incidents.size(), 1);
        EXPECT_EQ(page.value->incidents[0].id, QStringLiteral("inc-1"));
        EXPECT_EQ(log->messagesContaining(QStringLiteral("Pagination cursor 'after' is present but not a String: ")).size(),
                  c.cursorErrorLogged ? 1 : 0)
            << c.meta.constData();
    }
}

TEST_F(RepositoryTest, ByStatusKeepsEveryBucketAsTheToolKeysIt)
{
    scenario.set(QStringLiteral("list-incidents-by-status-json"),
                 {.stdoutBytes = R"({"available_statuses":[{"id":"st-active","name":"Active","category":"active"}],
                     "results":{"st-active":{"incidents":[)" + kIncident + R"(],"pagination_meta":{"after":"n1","total_record_count":3}},
                                "st-closed":{"incidents":[]}}})"});
    const auto result = test::awaitTask(
        repository.fetchIncidentsByStatus({}, {}, 10, IncidentTeamFilter::none(), {}, std::nullopt));
    ASSERT_TRUE(result.ok()) << result.errorDescription();
    ASSERT_EQ(result.value->pages.keys(), (QStringList{"st-active", "st-closed"}));
    const IncidentsPage active = result.value->pages.value(QStringLiteral("st-active"));
    EXPECT_EQ(active.totalCount, 3);
    EXPECT_EQ(active.nextCursor, QStringLiteral("n1"));
    EXPECT_EQ(active.availableStatuses, std::nullopt);
    const IncidentsPage closed = result.value->pages.value(QStringLiteral("st-closed"));
    EXPECT_TRUE(closed.incidents.isEmpty());
    EXPECT_FALSE(closed.hasMore());
    ASSERT_TRUE(result.value->availableStatuses.has_value());
    EXPECT_EQ(result.value->availableStatuses->size(), 1);
}

TEST_F(RepositoryTest, IdentityTeamsRolesAndPinMapTheirRecords)
{
    scenario.set(QStringLiteral("identity-self-json"),
                 {.stdoutBytes = R"({"identity":{"user_id":"u-1","organisation_id":"o","organisation_slug":"acme","user_state":"on_call"}})"});
    scenario.set(QStringLiteral("list-teams-json"),
                 {.stdoutBytes = R"({"teams":[{"id":"t1","name":"Core"},{"id":"t2","name":"Edge"}]})"});
    scenario.set(QStringLiteral("list-incident-roles-json"), {.stdoutBytes = R"({"incident_roles":[]})"});
    scenario.set(QStringLiteral("pin-incident-json"), {.stdoutBytes = R"({})"});

    const auto identity = test::awaitTask(repository.fetchIdentity());
    ASSERT_TRUE(identity.ok()) << identity.errorDescription();
    EXPECT_EQ(*identity.value, (IdentityResult{QStringLiteral("u-1"), QStringLiteral("on_call")}));

    test::ScopedLogRecorder log;
    const auto teams = test::awaitTask(repository.fetchTeams());
    ASSERT_TRUE(teams.ok()) << teams.errorDescription();
    EXPECT_EQ(teams.value->size(), 2);
    EXPECT_EQ(log->messagesContaining(QStringLiteral("fetchTeams got 2 teams: [Core, Edge]")).size(), 1);

    const auto roles = test::awaitTask(repository.fetchIncidentRoles());
    ASSERT_TRUE(roles.ok()) << roles.errorDescription();
    EXPECT_TRUE(roles.value->isEmpty());

    const auto pinned = test::awaitTask(repository.getPinnedIncidentId());
    ASSERT_TRUE(pinned.ok()) << pinned.errorDescription();
    EXPECT_EQ(*pinned.value, std::nullopt);
}

TEST_F(RepositoryTest, ToolFailuresPassThroughUnchanged)
{
    scenario.set(QStringLiteral("list-teams-json"), {.stderrBytes = "boom", .exitStatus = 3});
    const auto outcome = test::awaitTask(repository.fetchTeams());
    const auto error = outcome.errorAs<CLIClientError>();
    ASSERT_TRUE(error.has_value()) << outcome.errorDescription();
    EXPECT_EQ(error->kind(), CLIClientError::Kind::commandFailed);
    EXPECT_EQ(error->stderr(), QStringLiteral("boom"));
}

TEST_F(RepositoryTest, OutsideIdsAreRefusedBeforeAnyChildStarts)
{
    test::ScopedLogRecorder log;
    CLIEscalationRepository escalations;
    const QString bad[] = {QString(), QStringLiteral("--unset"), QStringLiteral("a b"), QStringLiteral("x\ny"),
                           QString(257, QLatin1Char('a')), QStringLiteral("a\u0007")};
    for (const QString &id : bad) {
        const auto pin = test::awaitTask(repository.pinIncident(id));
        EXPECT_TRUE(pin.errorAs<InvalidIdentifierError>().has_value()) << pin.errorDescription();
        const auto state = test::awaitTask(repository.fetchAppState(id));
        EXPECT_TRUE(state.errorAs<InvalidIdentifierError>().has_value()) << state.errorDescription();
        const auto record = test::awaitTask(escalations.recordAction(QStringLiteral("esc-1"), id, EscalationAction::ack));
        EXPECT_TRUE(record.errorAs<InvalidIdentifierError>().has_value()) << record.errorDescription();
        const auto recordBadEscalation = test::awaitTask(escalations.recordAction(id, std::nullopt, EscalationAction::ack));
        EXPECT_TRUE(recordBadEscalation.errorAs<InvalidIdentifierError>().has_value());
    }
    EXPECT_TRUE(scenario.calls().isEmpty());
    EXPECT_EQ(log->messagesContaining(QStringLiteral("Refused ")).size(), 4 * int(std::size(bad)));
}

TEST_F(RepositoryTest, EscalationActionsSendThreePositionalArgumentsAndRefusalsFail)
{
    CLIEscalationRepository escalations;
    struct Case {
        std::optional<QString> incidentId;
        EscalationAction action;
        QStringList expected;
    };
    const Case cases[] = {
        {std::nullopt, EscalationAction::pin, {"esc-1", "", "pin"}},
        {QStringLiteral("inc-1"), EscalationAction::dismiss, {"esc-1", "inc-1", "dismiss"}},
        {QStringLiteral("inc-1"), EscalationAction::timeout, {"esc-1", "inc-1", "timeout"}},
        {QStringLiteral("inc-1"), EscalationAction::ack, {"esc-1", "inc-1", "ack"}},
        {std::nullopt, EscalationAction::nack, {"esc-1", "", "nack"}},
    };
    for (const Case &c : cases) {
        const auto outcome = test::awaitTask(escalations.recordAction(QStringLiteral("esc-1"), c.incidentId, c.action));
        EXPECT_TRUE(outcome.ok()) << outcome.errorDescription();
        EXPECT_EQ(argsOfLastCall(QStringLiteral("escalation-action")), c.expected);
    }

    scenario.set(QStringLiteral("escalation-action"),
                 {.stdoutBytes = R"({"escalation_id":"esc-1","incident_id":"","action":"ack","success":false})"});
    const auto refused = test::awaitTask(escalations.recordAction(QStringLiteral("esc-1"), std::nullopt, EscalationAction::ack));
    const auto error = refused.errorAs<EscalationActionRefusedError>();
    ASSERT_TRUE(error.has_value()) << refused.errorDescription();
    EXPECT_FALSE(error->description().isEmpty());
}

TEST_F(RepositoryTest, StandinKeepsThePinAndTheRecordedActions)
{
    auto read = [&] {
        auto outcome = test::awaitTask(repository.getPinnedIncidentId());
        EXPECT_TRUE(outcome.ok()) << outcome.errorDescription();
        return outcome.value.value_or(std::nullopt);
    };
    EXPECT_EQ(read(), std::nullopt);
    ASSERT_TRUE(test::awaitTask(repository.pinIncident(QStringLiteral("inc-42"))).ok());
    EXPECT_EQ(read(), QStringLiteral("inc-42"));
    ASSERT_TRUE(test::awaitTask(repository.unpinIncident()).ok());
    EXPECT_EQ(read(), std::nullopt);

    CLIEscalationRepository escalations;
    ASSERT_TRUE(test::awaitTask(escalations.recordAction(QStringLiteral("esc-7"), std::nullopt, EscalationAction::nack)).ok());
    QFile recorded(scenario.path() + QStringLiteral("/state/escalation-actions.jsonl"));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(recorded.readAll().trimmed(), QByteArray(R"({"action":"nack","escalation_id":"esc-7","incident_id":""})"));
}

TEST_F(RepositoryTest, ACallEndsAtItsCallersControlOrAtTheDefaultDeadline)
{
    // A tool that never answers: the call ends by the caller's stop, by the caller's deadline,
    // or, given no control at all, by the launcher's default deadline (shortened here).
    scenario.set(QStringLiteral("list-teams-json"), {.hang = true});
    scenario.set(QStringLiteral("escalation-action"), {.hang = true});
    ProcessLauncher &launcher = ProcessLauncher::instance();
    const auto defaultLimit = launcher.defaultTimeLimit();
    CLIEscalationRepository escalations;

    enum class Control { none, deadline, stop };
    struct Case {
        const char *name;
        bool escalation;
        Control control;
        std::chrono::milliseconds defaultLimit;
        ProcessLaunchError::Kind expected;
    };
    using std::chrono::milliseconds;
    const Case cases[] = {
        {"no control: the default deadline", false, Control::none, milliseconds(400), ProcessLaunchError::Kind::timedOut},
        {"escalation, no control", true, Control::none, milliseconds(400), ProcessLaunchError::Kind::timedOut},
        {"the caller's deadline comes first", false, Control::deadline, milliseconds(60000),
         ProcessLaunchError::Kind::timedOut},
        {"the caller's stop", false, Control::stop, milliseconds(60000), ProcessLaunchError::Kind::cancelled},
        {"escalation, the caller's stop", true, Control::stop, milliseconds(60000), ProcessLaunchError::Kind::cancelled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        launcher.setDefaultTimeLimit(c.defaultLimit);
        const qsizetype before = scenario.calls().size();
        std::stop_source stop;
        const RunControl control = c.control == Control::stop ? RunControl::stoppable(stop.get_token())
                                                              : RunControl::timeout(milliseconds(300));
        QCoro::Task<void> task = c.escalation
            ? (c.control == Control::none
                   ? escalations.recordAction(QStringLiteral("esc-1"), std::nullopt, EscalationAction::ack)
                   : escalations.recordAction(QStringLiteral("esc-1"), std::nullopt, EscalationAction::ack, control))
            : (c.control == Control::none ? discard(repository.fetchTeams()) : discard(repository.fetchTeams(control)));
        ASSERT_TRUE(scenario.waitForCalls(int(before) + 1));
        if (c.control == Control::stop)
            stop.request_stop();
        const auto outcome = test::awaitTask(std::move(task));
        const auto error = outcome.errorAs<ProcessLaunchError>();
        ASSERT_TRUE(error.has_value()) << outcome.errorDescription();
        EXPECT_EQ(error->kind(), c.expected);
        EXPECT_FALSE(test::processExists(scenario.calls().last().pid));
    }
    launcher.setDefaultTimeLimit(defaultLimit);
    EXPECT_EQ(launcher.liveChildren(), 0);
}
