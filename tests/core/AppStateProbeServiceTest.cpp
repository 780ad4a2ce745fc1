#include "core/AppStateProbeService.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "CoreTestSupport.h"
#include "support/AwaitTask.h"
#include "support/FakeSessionTokenManager.h"
#include "support/ManualTimerSource.h"
#include "support/QtPrinters.h"
#include "support/StandinScenario.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace quellix;
using Decision = AppStateProbeService::Decision;
using namespace std::chrono_literals;

namespace {

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The runner is reached through static calls, so this client stays in force beyond the
        // fixture object until TearDown replaces it with null.
        GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable()));
        tokens->token = QStringLiteral("tok-1");
    }
    void TearDown() override { GoCommandRunner::bootstrap(nullptr); }

    void answer(const QByteArray &json) const
    {
        scenario.set(QStringLiteral("check-app-state-json"), {.stdoutBytes = json});
    }
    // Waits for one decision. A task that fails is recorded as a test failure before skip is
    // returned, so a test expecting skip can't pass because of the fallback.
    Decision decide()
    {
        auto outcome = test::awaitTask(probe.decide());
        EXPECT_TRUE(outcome.ok()) << outcome.errorDescription();
        return outcome.value.value_or(Decision::skip());
    }

    test::StandinScenario scenario;
    test::ScopedLogRecorder log;
    std::shared_ptr<test::FakeSessionTokenManager> tokens = std::make_shared<test::FakeSessionTokenManager>();
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    // Has to come after tokens and timers: members are initialised in declaration order, and this
    // one is built from both.
    AppStateProbeService probe{tokens, timers};
};

// Gives the marker 2026-12-16T03:00:00.123Z: the time text is used as it stands, fraction
// included.
const QByteArray kHasEvents = R"({"last_event_at":"2026-12-16T03:00:00.123Z","state":"has_events"})";

} // namespace

namespace quellix {
// GoogleTest finds this through argument-dependent lookup, so it must sit in the namespace of the
// probe. Failed comparisons then print as skip, fetch or fetch(marker).
inline void PrintTo(const AppStateProbeService::Decision &d, std::ostream *os)
{
    *os << (d.kind == AppStateProbeService::Decision::Kind::skip ? "skip" : "fetch");
    if (d.marker)
        *os << "(" << d.marker->toStdString() << ")";
}
} // namespace quellix

TEST_F(ProbeTest, ConfirmedMarkerSkipsUntilItOrTheTokenChanges)
{
    answer(kHasEvents);
    const QString marker = QStringLiteral("2026-12-16T03:00:00.123Z");
    EXPECT_EQ(decide(), Decision::fetch(marker));
    EXPECT_EQ(decide(), Decision::fetch(marker)); // decide() never stores a marker by itself
    probe.confirmFetched(marker);
    EXPECT_EQ(decide(), Decision::skip());
    EXPECT_EQ(decide(), Decision::skip());
    probe.confirmFetched(std::nullopt); // keeps the previous marker
    EXPECT_EQ(decide(), Decision::skip());
    // Three skips so far: two after the first confirmation and one after the nullopt.
    EXPECT_EQ(log->messagesContaining(QStringLiteral("[probe] marker unchanged (") + marker + QStringLiteral("); skipping")).size(), 3);

    tokens->token = QStringLiteral("tok-2"); // a new token forgets the confirmed marker
    EXPECT_EQ(decide(), Decision::fetch(marker));
    // The log covers the whole test: two fetches before the confirmation and one after the token
    // change.
    EXPECT_EQ(log->messagesContaining(QStringLiteral("[probe] marker changed (") + marker + QStringLiteral("); fetching")).size(), 3);

    answer(R"({"last_event_at":"2026-12-16T03:00:01Z","state":"has_events"})");
    // The token change emptied the marker, so the older one is confirmed again; the next fetch
    // then comes from a differing marker, not from a missing one.
    probe.confirmFetched(marker);
    EXPECT_EQ(decide(), Decision::fetch(QStringLiteral("2026-12-16T03:00:01Z")));
}

TEST_F(ProbeTest, DecisionTableForEachAnswer)
{
    struct Case {
        const char *answer;
        std::optional<QString> confirmedFirst;
        Decision expected;
        const char *logLine;
    };
    // The state is looked at first: with unknown or no_events a garbage time is ignored. Otherwise
    // the time decides, even with no state given, and one that is missing or badly formed (a space
    // in place of the T) gives a fetch without a marker, leaving nothing to confirm. A state of
    // the wrong JSON type counts as a failed check.
    const Case cases[] = {
        {R"({"state":"unknown"})", std::nullopt, Decision::skip(), "[probe] marker unknown; skipping"},
        {R"({"state":"unknown","last_event_at":"garbage"})", std::nullopt, Decision::skip(), "[probe] marker unknown; skipping"},
        {R"({"state":"no_events","last_event_at":"garbage"})", std::nullopt, Decision::fetch(QStringLiteral("no_events")),
         "[probe] marker changed (no_events); fetching"},
        {R"({"state":"no_events"})", QStringLiteral("no_events"), Decision::skip(), "[probe] marker unchanged (no_events); skipping"},
        {R"({"state":"has_events"})", std::nullopt, Decision::fetch(), "[probe] marker null; fetching"},
        {R"({})", std::nullopt, Decision::fetch(), "[probe] marker null; fetching"},
        {R"({"state":"brand_new","last_event_at":"later"})", std::nullopt, Decision::fetch(),
         "[probe] marker unparseable (later); fetching"},
        {R"({"state":"has_events","last_event_at":"2026-12-16 03:00:00Z"})", std::nullopt, Decision::fetch(),
         "[probe] marker unparseable (2026-12-16 03:00:00Z); fetching"},
        {R"({"last_event_at":"2026-12-16T03:00:00Z"})", std::nullopt, Decision::fetch(QStringLiteral("2026-12-16T03:00:00Z")),
         "[probe] marker changed (2026-12-16T03:00:00Z); fetching"},
        {R"({"state":5})", std::nullopt, Decision::fetch(), "[probe] failed (ignored): "},
    };
    for (const Case &c : cases) {
        AppStateProbeService fresh(tokens, timers);
        // This first decision still gets the answer of the row before, which doesn't matter
        // because its result is thrown away.
        if (c.confirmedFirst) {
            test::awaitTask(fresh.decide()); // takes the token first: a new token forgets the marker
            fresh.confirmFetched(c.confirmedFirst);
        }
        answer(c.answer);
        // Drops the lines of earlier decisions, so the count of one below belongs to this row
        // alone.
        log->clear();
        const auto outcome = test::awaitTask(fresh.decide());
        ASSERT_TRUE(outcome.ok());
        EXPECT_EQ(*outcome.value, c.expected) << c.answer;
        EXPECT_EQ(log->messagesContaining(QString::fromUtf8(c.logLine)).size(), 1) << c.answer;
    }
}

TEST_F(ProbeTest, NoTokenFetchesWithoutRunningTheCheckAndForgetsBothFields)
{
    answer(kHasEvents);
    decide();
    probe.confirmFetched(QStringLiteral("2026-12-16T03:00:00.123Z"));
    tokens->token.reset();
    EXPECT_EQ(decide(), Decision::fetch());
    EXPECT_EQ(probe.lastToken(), std::nullopt);
    EXPECT_EQ(probe.lastFetchedMarker(), std::nullopt);
    // The single call comes from the first decision; the one without a token never started the
    // tool.
    EXPECT_EQ(scenario.calls(QStringLiteral("check-app-state-json")).size(), 1);
    EXPECT_EQ(log->messagesContaining(QStringLiteral("[probe] no token; fetching")).size(), 1);
}

TEST_F(ProbeTest, RejectedTokenIsInvalidatedOnceAndOtherFailuresLeaveItAlone)
{
    // Both failures in this test exit with 1, so only the text on stderr marks this one as a
    // rejected token.
    scenario.set(QStringLiteral("check-app-state-json"), {.stderrBytes = "error: PROBE_JWT_REJECTED", .exitStatus = 1});
    EXPECT_EQ(decide(), Decision::fetch());
    EXPECT_EQ(tokens->invalidateCalls, 1);
    EXPECT_EQ(log->messagesContaining(QStringLiteral("[probe] failed (ignored): ")).size(), 1);

    // A known token lets the last check see that an ordinary failure left it in place. The call
    // count is a running total, so it has to stay at 1.
    tokens->token = QStringLiteral("tok-3");
    scenario.set(QStringLiteral("check-app-state-json"), {.stderrBytes = "error: something else", .exitStatus = 1});
    EXPECT_EQ(decide(), Decision::fetch());
    EXPECT_EQ(tokens->invalidateCalls, 1);
    EXPECT_EQ(tokens->token, QStringLiteral("tok-3"));
}

TEST_F(ProbeTest, HungCheckLosesTheRaceAtFiveSecondsAndItsChildIsGone)
{
    scenario.set(QStringLiteral("check-app-state-json"), {.hang = true});
    // Kept instead of awaited, because the timers have to be moved while the check is still
    // hanging.
    auto task = probe.decide();
    ASSERT_TRUE(scenario.waitForCalls(1));
    const qint64 pid = scenario.calls().first().pid;
    ASSERT_TRUE(test::processExists(pid));

    // One millisecond short of the limit. The events processed next give an early timeout the
    // chance to end the child, which the following check would notice.
    timers->advance(4999ms);
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(test::processExists(pid));

    timers->advance(1ms);
    const auto outcome = test::awaitTask(std::move(task), 2min);
    ASSERT_TRUE(outcome.ok()) << outcome.errorDescription();
    EXPECT_EQ(*outcome.value, Decision::fetch());
    // The child is already gone when the outcome arrives, so a lost race leaves no process behind.
    EXPECT_FALSE(test::processExists(pid));
    EXPECT_EQ(log->messagesContaining(QStringLiteral("[probe] failed (ignored): ")).size(), 1);
    EXPECT_EQ(timers->pendingCount(), 0);
}
