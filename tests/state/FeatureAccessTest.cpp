/*
 * Checks how the store reacts to feature-access values and seat types. The fixture registers a
 * recording effects object and hands a recording scheduler to the store's configuration, so a test
 * pushes a value into the store and then reads what came out at those two ends, along with the
 * store's own state and change signals. The tables run on one store, so a row's expectation
 * depends on the rows before it. Skill rewrites are queued, so a test must let events run before
 * counting them.
 */
#include "StoreTestSupport.h"

using namespace quellix;
using namespace quellix::test;

namespace {

// Records what the feature-access rules reach in the higher layers.
class RecordingEffects : public FeatureAccessEffects {
public:
    void setInternalBuild(bool value) override { internalBuild.append(value); }
    void setPublicPluginRollout(bool value) override { pluginRollout.append(value); }
    QCoro::Task<void> ensureClaudeCodeSkillUpdated() override
    {
        rewrites.append(QStringLiteral("claude-code"));
        co_return;
    }
    QCoro::Task<void> ensureCodexSkillUpdated() override
    {
        rewrites.append(QStringLiteral("codex"));
        co_return;
    }

    QList<bool> internalBuild;
    QList<bool> pluginRollout;
    // Both agents write to this one list, so a test can check the order between them as well as
    // the count.
    QStringList rewrites;
};

class RecordingScheduler : public TaskIntervalControl {
public:
    void setInterval(const QString &taskId, std::chrono::milliseconds interval) override
    {
        calls.append({taskId, interval});
    }
    QList<std::pair<QString, std::chrono::milliseconds>> calls;
};

// The two optional flags default to none, which stands for a value that says nothing about them
// and is not the same as false.
FeatureAccess access(bool investigations, bool demo, std::optional<bool> internalBuild = std::nullopt,
                     std::optional<bool> plugin = std::nullopt)
{
    return FeatureAccess{investigations, demo, internalBuild, plugin};
}

class FeatureAccessTest : public StoreTest {
protected:
    // The effects are registered through a static call, while the scheduler goes in through
    // configure.
    void SetUp() override
    {
        StoreTest::SetUp();
        FeatureAccessEffects::registerEffects(effects);
        configure(scheduler);
    }
    void TearDown() override
    {
        // The registration is static, so it would otherwise outlive this test's fixture and its
        // recordings.
        FeatureAccessEffects::registerEffects(nullptr);
        StoreTest::TearDown();
    }
    // Lets the queued skill rewrite run.
    void settle() const { QCoreApplication::processEvents(); }

    // GoogleTest builds a new fixture for each test, so both recorders start out empty.
    std::shared_ptr<RecordingEffects> effects = std::make_shared<RecordingEffects>();
    std::shared_ptr<RecordingScheduler> scheduler = std::make_shared<RecordingScheduler>();
};

} // namespace

TEST_F(FeatureAccessTest, UpdatesFollowTheSkillAndDemoRules)
{
    using namespace std::chrono_literals;
    struct Step {
        const char *name;
        std::optional<FeatureAccess> value;
        int expectedRewrites;             // skill rewrites so far (each rewrites both agents)
        QList<std::chrono::milliseconds> expectedIntervals;  // so far
        int expectedPublishes;            // so far
    };
    // Counts are running totals, so the order of the rows matters. Demo off in the very first
    // value sets no interval; switching it on asks for 1s and switching it off again asks for 5s.
    // A rewrite comes with the first value and when investigations go from off to on, but not when
    // only the internal build or demo flag differs. Going to none is published, yet causes no
    // rewrite and no interval change.
    const Step steps[] = {
        {"first value rewrites once", access(false, false), 1, {}, 1},
        {"equal value does nothing", access(false, false), 1, {}, 1},
        {"only internal build differs", access(false, false, true), 1, {}, 2},
        {"demo on", access(false, true, true), 1, {1s}, 3},
        {"investigations on", access(true, true, true), 2, {1s}, 4},
        {"demo off", access(true, false, true), 2, {1s, 5s}, 5},
        {"none", std::nullopt, 2, {1s, 5s}, 6},
    };
    QSignalSpy published(store.get(), &IncidentState::featureAccessChanged);
    for (const Step &s : steps) {
        store->updateFeatureAccess(s.value);
        // Without this the rewrite queued by the update would not have been recorded yet.
        settle();
        EXPECT_EQ(store->featureAccess(), s.value) << s.name;
        // One rewrite adds two names, one per agent: after "investigations on" the total is 2
        // rewrites, so 4 entries.
        EXPECT_EQ(effects->rewrites.size(), 2 * s.expectedRewrites) << s.name;
        QList<std::chrono::milliseconds> intervals;
        for (const auto &[taskId, interval] : scheduler->calls) {
            EXPECT_EQ(taskId, QStringLiteral("app-state-sync")) << s.name;
            intervals.append(interval);
        }
        EXPECT_EQ(intervals, s.expectedIntervals) << s.name;
        EXPECT_EQ(published.size(), s.expectedPublishes) << s.name;
    }
    // Within one rewrite Claude Code comes before Codex.
    EXPECT_EQ(effects->rewrites.first(), QStringLiteral("claude-code"));
    EXPECT_EQ(effects->rewrites.at(1), QStringLiteral("codex"));
}

TEST_F(FeatureAccessTest, EveryValueReachesTheUpdaterAndThePluginRollout)
{
    store->updateFeatureAccess(access(false, false));              // none passed on as false
    store->updateFeatureAccess(access(false, false));              // equal, still passed on
    store->updateFeatureAccess(access(false, false, true, true));
    store->updateFeatureAccess(std::nullopt);                      // no value, nothing passed on
    // Four updates leave three entries: the unset flag as false, the equal value as false again,
    // then true. Unlike rewrites and signals, this path does not skip equal values.
    EXPECT_EQ(effects->internalBuild, (QList<bool>{false, false, true}));
    EXPECT_EQ(effects->pluginRollout, (QList<bool>{false, false, true}));
}

TEST_F(FeatureAccessTest, FirstDemoValueSwitchesToOneSecond)
{
    store->updateFeatureAccess(access(false, true));
    ASSERT_EQ(scheduler->calls.size(), 1);
    EXPECT_EQ(scheduler->calls.first().second, std::chrono::milliseconds(1000));

    // Without the scheduler the change is skipped silently.
    scheduler.reset();
    // Going from demo on to off would normally ask for 5s. The new value must be stored even
    // though there is nobody left to ask.
    store->updateFeatureAccess(access(false, false));
    EXPECT_EQ(store->featureAccess(), access(false, false));
}

TEST_F(FeatureAccessTest, RefreshReadsTheToolAndIgnoresFailures)
{
    answer("feature-access-json", featureAccessOutput(true, false));
    ASSERT_TRUE(awaitTask(store->refreshFeatureAccess()).ok());
    // Investigations are on here so that a later fall back to a default or empty value would show
    // up as a difference.
    EXPECT_EQ(store->featureAccess(), access(true, false));
    EXPECT_TRUE(store->investigationsEnabled());
    EXPECT_EQ(argsOf("feature-access-json"), QStringList{});

    // Drops the lines of the successful refresh, so the check at the end covers just the unusable
    // answers and the failure.
    log->clear();
    // A null answer and an object without any flags both count as no answer: the known value stays
    // and the task still ends well.
    for (const QByteArray &out : {QByteArray("null\n"), QByteArray("{\"feature_access\":{}}\n")}) {
        answer("feature-access-json", out);
        ASSERT_TRUE(awaitTask(store->refreshFeatureAccess()).ok());
        EXPECT_EQ(store->featureAccess(), access(true, false)) << out.constData();
    }
    fail("feature-access-json");
    ASSERT_TRUE(awaitTask(store->refreshFeatureAccess()).ok());
    EXPECT_EQ(store->featureAccess(), access(true, false));
    // A failed refresh stays silent in this category as well as leaving the value alone.
    for (const LoggedLine &line : log->lines())
        EXPECT_NE(line.category, QStringLiteral("incidents")) << line.message.toStdString();
}

TEST_F(FeatureAccessTest, SeatTypeIsPublishedOnlyWhenItChanges)
{
    struct Step {
        std::optional<QString> seat;
        std::optional<bool> expected;
        int expectedSignals;
    };
    // No seat type (an answer without a usable user) keeps the seat as it is, known or not.
    const Step steps[] = {
        {std::nullopt, std::nullopt, 0},
        {QStringLiteral("viewer"), false, 1},
        {QStringLiteral("viewer"), false, 1},
        {QStringLiteral("on_call_responder"), true, 2},
        {std::nullopt, true, 2},
        {QStringLiteral("on_call"), true, 2},
        {QStringLiteral("ON_CALL"), false, 3},
        {std::nullopt, false, 3},
    };
    QSignalSpy changed(store.get(), &IncidentState::hasOnCallSeatChanged);
    for (const Step &s : steps) {
        store->updateSeatType(s.seat);
        EXPECT_EQ(store->hasOnCallSeat(), s.expected) << s.seat.value_or("<none>").toStdString();
        EXPECT_EQ(changed.size(), s.expectedSignals) << s.seat.value_or("<none>").toStdString();
    }
}
