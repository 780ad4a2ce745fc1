/*
 * Checks that the store's pin, its events and the pin held by the tool stay in step through
 * pinning, unpinning, loading and polling. A pin action shows its result in the store first and
 * then calls the tool; if that call fails, the earlier pin comes back unless a later action has
 * taken over. A pin with no events given starts a prefetch that outlives the action, so tests wait
 * for its log line. A sequence number that pin actions advance marks answers begun earlier as
 * stale. Delays in the scripted answers set up the overlaps.
 */
#include "StoreTestSupport.h"

#include <QFile>

using namespace quellix;
using namespace quellix::test;

namespace {

// Ends at once, so that a plain synchronous change can stand where a task is expected.
QCoro::Task<void> finished()
{
    co_return;
}

class PinTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base creates the store that configure() then uses, so this order is fixed.
        StoreTest::SetUp();
        configure();
    }

    // What the stand-in tool holds as its pin.
    QString toolPin() const
    {
        QFile file(scenario.path() + QStringLiteral("/state/pinned-incident"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void setToolPin(const QString &id) const
    {
        // The scripted answer serves reads and pin requests alike, until it is replaced or
        // cleared.
        scenario.set(QStringLiteral("pin-incident-json"), {.stdoutBytes = bytes(QJsonObject{{"incident_id", id}})});
    }
};

} // namespace

TEST_F(PinTest, PinFetchesEventsOnlyWhenNoneAreGiven)
{
    answer("app-state-json", appStateOutput(QStringLiteral("inc-1"), {"ev-1", "ev-2"}));
    struct Case {
        const char *name;
        // No value means the events are unknown and must be fetched; a list, even an empty one,
        // counts as given.
        std::optional<QList<Event>> events;
        int expectedPrefetches;
        int expectedEvents;
    };
    // The first case keeps its single ev-9 and makes no fetch. The second pins the same incident
    // again without events and ends with the two scripted ones.
    const Case cases[] = {
        {"events given", QList<Event>{decodedEvent("ev-9")}, 0, 1},
        {"events none", std::nullopt, 1, 2},
    };
    for (const Case &c : cases) {
        const int before = callCount("app-state-json");
        ASSERT_TRUE(awaitTask(store->pinIncident(decodedIncident("inc-1"), c.events)).ok()) << c.name;
        EXPECT_EQ(store->pinnedIncident(), decodedIncident("inc-1")) << c.name;
        // The prefetch may still be running when the pin task ends, so the checks below would be
        // too early without this wait.
        if (c.expectedPrefetches > 0)
            EXPECT_TRUE(waitUntil([&] { return logged(QStringLiteral("Prefetched events for INC-inc-1")); })) << c.name;
        EXPECT_EQ(callCount("app-state-json") - before, c.expectedPrefetches) << c.name;
        if (c.expectedPrefetches > 0)
            EXPECT_EQ(argsOf("app-state-json"), (QStringList{"--incident-id", "inc-1"})) << c.name;
        ASSERT_TRUE(store->pinnedIncidentEvents().has_value()) << c.name;
        EXPECT_EQ(store->pinnedIncidentEvents()->size(), c.expectedEvents) << c.name;
    }
    EXPECT_EQ(toolPin(), QStringLiteral("inc-1"));
    const auto pinned = analytics->events("incident.pinned");
    // Pinning the same incident twice is recorded twice.
    ASSERT_EQ(pinned.size(), 2);
    EXPECT_EQ(pinned.first().value("incident_id"), QStringLiteral("inc-1"));
    EXPECT_TRUE(logged(QStringLiteral("Successfully pinned incident inc-1")));
}

TEST_F(PinTest, PrefetchOvertakenByAPinChangeIsDropped)
{
    // Each change takes effect in the store before its own first tool call, so it always
    // comes before the prefetch's answer.
    struct Case {
        const char *name;
        std::function<QCoro::Task<void>()> interveningChange;
        std::optional<QString> expectedPin;
    };
    const Case cases[] = {
        {"unpin", [&] { return store->unpinIncident(); }, std::nullopt},
        {"another pin", [&] { return store->pinIncident(decodedIncident("inc-2"), QList<Event>{}); },
         QStringLiteral("inc-2")},
        {"pin replaced by a poll",
         [&] {
             store->setPinnedIncident(decodedIncident("inc-3"), std::nullopt, false);
             return finished();
         },
         QStringLiteral("inc-3")},
    };
    for (const Case &c : cases) {
        // Each case waits for the same "Discarding" line, and one left from the case before would
        // end that wait at once.
        log->clear();
        store->clearPinnedIncident();
        answer("app-state-json", appStateOutput(QStringLiteral("inc-1"), {"ev-1"}));
        const int before = callCount("app-state-json");
        // No events and a last argument of true start the prefetch for inc-1 that the change below
        // overtakes.
        store->setPinnedIncident(decodedIncident("inc-1"), std::nullopt, true);

        auto change = c.interveningChange();
        // Taken before anything is awaited, so the prefetch's answer cannot be in it yet. If ev-1
        // were applied later, the comparison at the end would show it.
        const std::optional<QList<Event>> eventsAfterChange = store->pinnedIncidentEvents();
        ASSERT_TRUE(awaitTask(std::move(change)).ok()) << c.name;
        EXPECT_TRUE(waitUntil([&] { return logged(QStringLiteral("Discarding stale prefetch for INC-inc-1")); }))
            << c.name;

        // The single call is the prefetch itself: it did run, and none of the changes started
        // another.
        EXPECT_EQ(callCount("app-state-json") - before, 1) << c.name;
        EXPECT_EQ(store->pinnedIncident() ? std::optional(store->pinnedIncident()->id) : std::nullopt, c.expectedPin)
            << c.name;
        // Compared before the contents, so that no events and an empty list are told apart.
        EXPECT_EQ(store->pinnedIncidentEvents().has_value(), eventsAfterChange.has_value()) << c.name;
        if (eventsAfterChange)
            EXPECT_TRUE(sameEvents(*store->pinnedIncidentEvents(), *eventsAfterChange)) << c.name;
    }
}

TEST_F(PinTest, PublishingWhatIsHeldEmitsNothing)
{
    const Incident incident = decodedIncident("inc-1");
    const QList<Event> events{decodedEvent("ev-1"), decodedEvent("ev-2")};
    store->setPinnedIncident(incident, events, false);
    QSignalSpy incidentChanged(store.get(), &IncidentState::pinnedIncidentChanged);
    QSignalSpy eventsChanged(store.get(), &IncidentState::pinnedIncidentEventsChanged);

    // Equal values decoded afresh, as a poll brings them.
    store->setPinnedIncident(decodedIncident("inc-1"), QList<Event>{decodedEvent("ev-1"), decodedEvent("ev-2")}, true);
    store->updatePinnedIncidentEvents({decodedEvent("ev-1"), decodedEvent("ev-2")});
    EXPECT_EQ(incidentChanged.size(), 0);
    EXPECT_EQ(eventsChanged.size(), 0);
    EXPECT_EQ(callCount("app-state-json"), 0);

    // An event whose content changed under the same id is a change.
    store->updatePinnedIncidentEvents({decodedEvent("ev-1"), decodedEvent("ev-2", QStringLiteral("edited"))});
    EXPECT_EQ(eventsChanged.size(), 1);
    // Passing back the held events leaves the new name as the one difference.
    store->setPinnedIncident(decodedIncident("inc-1", QStringLiteral("Renamed")), store->pinnedIncidentEvents(), false);
    EXPECT_EQ(incidentChanged.size(), 1);

    // From none, any list is a change, the empty one too.
    store->clearPinnedIncident();
    // Clearing the pin drops the held events, which may emit too, so the spy starts again from
    // zero.
    eventsChanged.clear();
    store->updatePinnedIncidentEvents({});
    EXPECT_EQ(eventsChanged.size(), 1);
    EXPECT_TRUE(store->pinnedIncidentEvents().has_value());
}

TEST_F(PinTest, UnpinWithNothingPinnedStillTellsTheTool)
{
    ASSERT_TRUE(awaitTask(store->unpinIncident()).ok());

    EXPECT_EQ(argsOf("pin-incident-json"), QStringList{"--unset"});
    const auto unpinned = analytics->events("incident.unpinned");
    ASSERT_EQ(unpinned.size(), 1);
    // With nothing pinned the unpin is still recorded, with an empty id.
    EXPECT_EQ(unpinned.first().value("incident_id"), QString());
    EXPECT_EQ(callCount("feature-access-json"), 1);
    // A fresh store reads 1 after a single unpin, so the sequence moves even when there was
    // nothing to unpin.
    EXPECT_EQ(store->capturePinSequence(), 1u);
}

TEST_F(PinTest, FailedPinActionPutsBackThePreviousPin)
{
    struct Case {
        const char *name;
        std::function<QCoro::Task<void>()> action;
        const char *errorLine;
    };
    const Case cases[] = {
        {"pin", [&] { return store->pinIncident(decodedIncident("inc-2"), QList<Event>{}); }, "Pin error: "},
        {"unpin", [&] { return store->unpinIncident(); }, "Unpin error: "},
    };
    for (const Case &c : cases) {
        const QList<Event> events{decodedEvent("ev-1")};
        store->setPinnedIncident(decodedIncident("inc-1"), events, false);
        fail("pin-incident-json");
        // Taken before the action, as a poll would take it before asking the tool.
        const quint64 captured = store->capturePinSequence();
        const int featureRefreshes = callCount("feature-access-json");

        // The action reports the tool's failure in the log and ends normally, so a caller cannot
        // tell from the task that it failed.
        ASSERT_TRUE(awaitTask(c.action()).ok()) << c.name;

        EXPECT_EQ(store->pinnedIncident(), decodedIncident("inc-1")) << c.name;
        ASSERT_TRUE(store->pinnedIncidentEvents().has_value()) << c.name;
        EXPECT_TRUE(sameEvents(*store->pinnedIncidentEvents(), events)) << c.name;
        // Putting the pin back does not wind the sequence back: an answer requested before the
        // action stays stale even though the same pin shows again.
        EXPECT_TRUE(store->isPinActionStale(captured)) << c.name << ": the sequence stays advanced";
        EXPECT_TRUE(logged(QString::fromLatin1(c.errorLine))) << c.name;
        // The feature access is read again after a pin action that succeeded, not after one that
        // failed.
        EXPECT_EQ(callCount("feature-access-json"), featureRefreshes) << c.name;
    }
    EXPECT_TRUE(analytics->events("incident.pinned").isEmpty());
    EXPECT_TRUE(analytics->events("incident.unpinned").isEmpty());
}

// A slow failing pin action must not undo a later one that succeeded: the store would then
// show the old pin while the tool holds the new one.
TEST_F(PinTest, SlowFailureKeepsALaterPinActionsState)
{
    struct Case {
        const char *name;
        std::function<QCoro::Task<void>()> slowAction;
    };
    const Case cases[] = {
        {"failing pin", [&] { return store->pinIncident(decodedIncident("inc-2"), QList<Event>{}); }},
        {"failing unpin", [&] { return store->unpinIncident(); }},
    };
    for (const Case &c : cases) {
        store->setPinnedIncident(decodedIncident("inc-1"), QList<Event>{}, false);
        fail("pin-incident-json", 500);
        const int callsBefore = callCount("pin-incident-json");
        auto slow = c.slowAction();
        // The slow run must have started with the failing script before the next line removes it,
        // or it would succeed.
        ASSERT_TRUE(waitUntil([&] { return callCount("pin-incident-json") > callsBefore; })) << c.name;
        scenario.clear(QStringLiteral("pin-incident-json"));  // the later pin succeeds

        ASSERT_TRUE(awaitTask(store->pinIncident(decodedIncident("inc-3"), QList<Event>{decodedEvent("ev-3")})).ok())
            << c.name;
        // The failure arrives after inc-3 was pinned. Putting back inc-1 at this point would part
        // the store from the tool.
        const auto slowOutcome = awaitTask(std::move(slow));
        ASSERT_TRUE(slowOutcome.ok()) << c.name;

        EXPECT_EQ(toolPin(), QStringLiteral("inc-3")) << c.name;
        EXPECT_EQ(store->pinnedIncident(), decodedIncident("inc-3")) << c.name;
        ASSERT_TRUE(store->pinnedIncidentEvents().has_value()) << c.name;
        // The one event is ev-3; the other pins in this test carry empty lists, so the count shows
        // whose events are held.
        EXPECT_EQ(store->pinnedIncidentEvents()->size(), 1) << c.name;
    }
}

// Two pin actions overlap and both fail, in either order: the store ends on the pin it had
// before either, which is what the tool still holds, never on the first action's optimistic pin.
TEST_F(PinTest, TwoOverlappingFailedPinActionsLeaveThePinTheToolHolds)
{
    struct Case {
        const char *name;
        int firstFailsAfterMs;
        int secondFailsAfterMs;
    };
    // In the first case inc-3 fails while inc-2 is still waiting, and going back to what showed
    // before it would leave inc-2. In the second, inc-2 fails while inc-3 shows, and the later
    // failure must still end on inc-1.
    const Case cases[] = {
        {"the later one fails first", 600, 100},
        {"the earlier one fails first", 100, 600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store->setPinnedIncident(decodedIncident("inc-1"), QList<Event>{}, false);
        fail("pin-incident-json", c.firstFailsAfterMs);
        const int callsBefore = callCount("pin-incident-json");
        auto first = store->pinIncident(decodedIncident("inc-2"), QList<Event>{});
        ASSERT_TRUE(waitUntil([&] { return callCount("pin-incident-json") > callsBefore; }));
        // Scripted once the first run has started, so each action keeps its own delay.
        fail("pin-incident-json", c.secondFailsAfterMs);
        auto second = store->pinIncident(decodedIncident("inc-3"), QList<Event>{});
        ASSERT_TRUE(waitUntil([&] { return callCount("pin-incident-json") > callsBefore + 1; }));
        EXPECT_EQ(store->pinnedIncident(), decodedIncident("inc-3"));

        // The tasks run whether or not they are awaited, so this fixed order does not change which
        // one fails first.
        ASSERT_TRUE(awaitTask(std::move(first)).ok());
        ASSERT_TRUE(awaitTask(std::move(second)).ok());

        EXPECT_EQ(store->pinnedIncident(), decodedIncident("inc-1"));
        scenario.clear(QStringLiteral("pin-incident-json"));
    }
}

TEST_F(PinTest, InvestigationSyncFollowsTheFlagReadAfterThePin)
{
    struct Case {
        const char *name;
        QByteArray featureAccess;
        bool expectSync;
    };
    const Case cases[] = {
        {"investigations on", featureAccessOutput(true), true},
        {"investigations off", featureAccessOutput(false), false},
        {"no feature access", "null\n", false},
    };
    for (const Case &c : cases) {
        // A new store for each case, so that flags read in the case before cannot decide this one.
        auto fresh = std::make_shared<IncidentState>();
        fresh->configure(repository, {});
        answer("feature-access-json", c.featureAccess);
        const int before = callCount("sync-investigation");

        ASSERT_TRUE(awaitTask(fresh->pinIncident(decodedIncident("inc-1"), QList<Event>{})).ok()) << c.name;

        // A call that should come ends the wait as soon as it is seen, within 10 seconds. One that
        // should not come can only be given time, here 500 ms.
        const bool synced = waitUntil([&] { return callCount("sync-investigation") > before; },
                                      std::chrono::milliseconds(c.expectSync ? 10000 : 500));
        EXPECT_EQ(synced, c.expectSync) << c.name;
        if (c.expectSync) {
            EXPECT_EQ(argsOf("sync-investigation"), QStringList{"inc-1"}) << c.name;
            // The stand-in has no such subcommand: the failure is reported on the sync logger.
            EXPECT_TRUE(waitUntil([&] { return logged(QStringLiteral("Initial sync failed: ")); })) << c.name;
            const auto lines = log->lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LoggedLine &l) {
                return l.category == QStringLiteral("sync") && l.message.startsWith(QStringLiteral("Initial sync failed: "));
            })) << c.name;
        }
    }
}

TEST_F(PinTest, LoadMirrorsThePinTheToolKeeps)
{
    // No pin anywhere: nothing changes, nothing is logged.
    ASSERT_TRUE(awaitTask(store->loadPinnedIncidentState()).ok());
    EXPECT_FALSE(store->pinnedIncident().has_value());
    // Other categories may log during a load; the rule covers "incidents" alone.
    for (const LoggedLine &line : log->lines())
        EXPECT_NE(line.category, QStringLiteral("incidents")) << line.message.toStdString();

    // A pin made through the tool: re-asserted, then loaded with its events.
    setToolPin(QStringLiteral("inc-7"));
    answer("app-state-json", appStateOutput(QStringLiteral("inc-7"), {"ev-1", "ev-2"}));
    ASSERT_TRUE(awaitTask(store->loadPinnedIncidentState()).ok());
    const auto pinCalls = scenario.calls(QStringLiteral("pin-incident-json"));
    // At least the read that finds inc-7 and the call that pins it again; the last one carries the
    // id.
    ASSERT_GE(pinCalls.size(), 2);
    EXPECT_EQ(pinCalls.last().args.mid(1), QStringList{"inc-7"});
    EXPECT_EQ(argsOf("app-state-json"), (QStringList{"--incident-id", "inc-7"}));
    EXPECT_EQ(store->pinnedIncident(), decodedIncident("inc-7"));
    ASSERT_TRUE(store->pinnedIncidentEvents().has_value());
    EXPECT_EQ(store->pinnedIncidentEvents()->size(), 2);
    EXPECT_EQ(callCount("app-state-json"), 1) << "events were given, so no prefetch";
    EXPECT_TRUE(logged(QStringLiteral("Loaded pinned incident: INC-inc-7")));

    // The tool dropped the pin: the store follows.
    scenario.set(QStringLiteral("pin-incident-json"), {.stdoutBytes = "{}\n"});
    ASSERT_TRUE(awaitTask(store->loadPinnedIncidentState()).ok());
    EXPECT_FALSE(store->pinnedIncident().has_value());
    EXPECT_FALSE(store->pinnedIncidentEvents().has_value());
    EXPECT_TRUE(logged(QStringLiteral("No pinned incident, clearing state")));
}

TEST_F(PinTest, PinByIdNeedsTheIncidentInTheAppState)
{
    answer("app-state-json", appStateOutput(std::nullopt));
    ASSERT_TRUE(awaitTask(store->pinIncidentById(QStringLiteral("inc-5"))).ok());
    EXPECT_FALSE(store->pinnedIncident().has_value());
    // The fetch comes first, so an unknown id never reaches the tool as a pin.
    EXPECT_EQ(callCount("pin-incident-json"), 0);
    EXPECT_TRUE(logged(QStringLiteral("Expected incident inc-5 in app state but got nil")));

    answer("app-state-json", appStateOutput(QStringLiteral("inc-5"), {"ev-1"}));
    ASSERT_TRUE(awaitTask(store->pinIncidentById(QStringLiteral("inc-5"))).ok());
    EXPECT_EQ(store->pinnedIncident(), decodedIncident("inc-5"));
    EXPECT_EQ(argsOf("pin-incident-json"), QStringList{"inc-5"});
    // One fetch for each of the two calls in this test.
    EXPECT_EQ(callCount("app-state-json"), 2) << "the fetched events are used, no prefetch";
}
