#include "base/NotificationPreference.h"
#include "state/FakeRepositories.h"
#include "state/IncidentState.h"
#include "state/NotificationCoordinator.h"
#include "state/NotificationHandler.h"
#include "state/NotificationTestSupport.h"
#include "support/AwaitTask.h"
#include "support/ManualTimerSource.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;

namespace {

// An island handler (with a presenter) or a menu-bar handler (without), registered with a
// coordinator that also has an observer standing in for the other surfaces.
class NotificationHandlerTest : public LoggingFixture {
protected:
    void SetUp() override
    {
        LoggingFixture::SetUp();
        store->configure(incidents, {});
        handler->onEscalationCleared = [this](const QString &id) { coordinator.escalationCleared(id); };
        coordinator.addDelegate(handler);
        coordinator.addObserver(std::make_shared<RecordingObserver>(QStringLiteral("other"), calls));
    }

    void attachPresenter() { handler->setPresenter(presenter); }

    // Lets tasks (recording, pinning) run to their end.
    static void settle() { waitUntil([] { return false; }, 30ms); }

    ScopedTempHome home;
    CallLog calls = std::make_shared<QStringList>();
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<RecordingEscalationRepository> escalations = std::make_shared<RecordingEscalationRepository>();
    std::shared_ptr<PinByIdRepository> incidents = std::make_shared<PinByIdRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    std::shared_ptr<NotificationHandler> handler = NotificationHandler::create(escalations, store, timers);
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>(calls);
    NotificationCoordinator coordinator;
};

TEST_F(NotificationHandlerTest, WithoutAPresenterOnlyRecordsWhatIsActive)
{
    const Escalation page = makeEscalation(QStringLiteral("esc-1"));
    handler->showEscalationPrompt(page);
    EXPECT_EQ(handler->activeEscalation(), page);
    EXPECT_TRUE(handler->isShowingEscalationPrompt());
    EXPECT_TRUE(handler->appearsCollapsed());
    EXPECT_FALSE(handler->escalationService()->timerRunning());

    handler->showEventNotification(makeIncident(QStringLiteral("inc-1")), makeEvent(QStringLiteral("ev-1")));
    ASSERT_TRUE(handler->activeEventNotification());
    EXPECT_EQ(handler->activeEventNotification()->second.id, QStringLiteral("ev-1"));
    EXPECT_FALSE(handler->notificationTimerRunning());
    EXPECT_EQ(timers->pendingCount(), 0);

    handler->clearEscalation(QStringLiteral("esc-other"));
    EXPECT_TRUE(handler->isShowingEscalationPrompt());
    handler->clearEscalation(QStringLiteral("esc-1"));
    EXPECT_FALSE(handler->isShowingEscalationPrompt());
    EXPECT_TRUE(handler->activeEventNotification()); // stays until the next event or a reset
}

TEST_F(NotificationHandlerTest, UnansweredPromptRecordsTimeoutOnceAndClearsEverywhere)
{
    attachPresenter();
    for (const bool recordingFails : {false, true}) {
        SCOPED_TRACE(recordingFails);
        calls->clear();
        escalations->calls.clear();
        escalations->fail = recordingFails;
        const Escalation page = makeEscalation(QStringLiteral("esc-1"));
        coordinator.escalationFound(page);
        EXPECT_EQ(*calls, (QStringList{QStringLiteral("present esc-1"), QStringLiteral("other presented esc-1")}));

        timers->advance(299'999ms);
        settle();
        EXPECT_TRUE(escalations->calls.isEmpty());
        EXPECT_TRUE(handler->isShowingEscalationPrompt());

        calls->clear();
        timers->advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return !handler->isShowingEscalationPrompt(); }, 2min));
        EXPECT_EQ(escalations->calls, (QList<RecordedAction>{{QStringLiteral("esc-1"), std::nullopt, EscalationAction::timeout}}));
        EXPECT_TRUE(calls->contains(QStringLiteral("other cleared esc-1")));
        EXPECT_EQ(calls->last(), QStringLiteral("dismissed"));
        timers->advance(600s);
        settle();
        EXPECT_EQ(escalations->calls.size(), 1);
    }
}

TEST_F(NotificationHandlerTest, PinFromThePromptMovesToTheIncidentOrClosesThenPins)
{
    attachPresenter();
    Escalation embedded = makeEscalation(QStringLiteral("esc-1"));
    embedded.incident = makeIncident(QStringLiteral("inc-9"));
    Escalation byId = makeEscalation(QStringLiteral("esc-2"));
    byId.incidentId = QStringLiteral("inc-5");
    struct Case {
        Escalation escalation;
        QStringList presenterCalls; // after the prompt was shown
        QString pinnedId;
    };
    const Case cases[] = {
        {embedded, {QStringLiteral("detail inc-9")}, QStringLiteral("inc-9")},
        {byId, {QStringLiteral("dismissed")}, QStringLiteral("inc-5")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.escalation.id.toStdString());
        incidents->appStateRequests.clear();
        handler->showEscalationPrompt(c.escalation);
        calls->clear();
        handler->escalationService()->pin(c.escalation);
        ASSERT_TRUE(waitUntil([&] { return !incidents->appStateRequests.isEmpty(); }, 2min));
        EXPECT_FALSE(handler->isShowingEscalationPrompt());
        EXPECT_FALSE(handler->escalationService()->timerRunning());
        // The island stays where the pin put it; the other surfaces drop the escalation.
        EXPECT_EQ(calls->filter(QStringLiteral("other")), QStringList{QStringLiteral("other cleared ") + c.escalation.id});
        QStringList presenterCalls = *calls;
        presenterCalls.removeAll(QStringLiteral("other cleared ") + c.escalation.id);
        EXPECT_EQ(presenterCalls, c.presenterCalls);
        EXPECT_EQ(incidents->appStateRequests, QStringList{c.pinnedId});
    }
}

TEST_F(NotificationHandlerTest, ClearingAnotherIdLeavesThePromptAndItsTimer)
{
    attachPresenter();
    handler->showEscalationPrompt(makeEscalation(QStringLiteral("esc-1")));
    timers->advance(100s);
    calls->clear();
    coordinator.escalationCleared(QStringLiteral("esc-2"));
    EXPECT_TRUE(handler->isShowingEscalationPrompt());
    EXPECT_TRUE(handler->escalationService()->timerRunning());
    EXPECT_FALSE(calls->contains(QStringLiteral("dismissed")));
    // The original countdown still ends at 300 s.
    timers->advance(200s);
    ASSERT_TRUE(waitUntil([&] { return !escalations->calls.isEmpty(); }, 2min));
    EXPECT_EQ(escalations->calls.first().action, EscalationAction::timeout);

    // The same id: timers stop and the island closes, and nothing is recorded.
    escalations->calls.clear();
    handler->showEscalationPrompt(makeEscalation(QStringLiteral("esc-3")));
    calls->clear();
    coordinator.escalationCleared(QStringLiteral("esc-3"));
    EXPECT_FALSE(handler->isShowingEscalationPrompt());
    EXPECT_FALSE(handler->escalationService()->timerRunning());
    EXPECT_EQ(calls->first(), QStringLiteral("dismissed"));
    timers->advance(600s);
    settle();
    EXPECT_TRUE(escalations->calls.isEmpty());
}

// A prompt taken off screen unanswered (here: the surface closes it without ending the
// countdown, as a navigation away from the prompt does) stops holding back the next page at
// once, and is never answered "timeout" for time it spent off screen: its countdown ending
// then records nothing. Shown again, it gets a whole time-out on screen.
TEST_F(NotificationHandlerTest, APromptIsAnsweredTimeoutOnlyAfterItsWholeTimeOutOnScreen)
{
    attachPresenter();
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-1")));
    timers->advance(5s);
    presenter->onNotificationDismissed(); // off screen without an answer
    EXPECT_FALSE(handler->isShowingEscalationPrompt());
    EXPECT_FALSE(coordinator.anyDelegateShowingEscalation());

    timers->advance(10s);
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-2")));
    ASSERT_EQ(handler->activeEscalation()->id, QStringLiteral("esc-2"));
    EXPECT_TRUE(handler->isShowingEscalationPrompt());

    calls->clear();
    timers->advance(285s); // 300 s after the first page was shown, 5 s of them on screen
    settle();
    EXPECT_TRUE(escalations->calls.isEmpty());
    EXPECT_TRUE(calls->isEmpty()) << calls->join(QStringLiteral(", ")).toStdString(); // no surface touched
    EXPECT_EQ(handler->activeEscalation()->id, QStringLiteral("esc-2"));
    EXPECT_TRUE(handler->isShowingEscalationPrompt());

    timers->advance(15s); // the second page's own 300 s on screen
    ASSERT_TRUE(waitUntil([&] { return escalations->calls.size() == 1; }, 2min));
    ASSERT_TRUE(waitUntil([&] { return !handler->activeEscalation(); }, 2min));
    EXPECT_EQ(escalations->calls.last().escalationId, QStringLiteral("esc-2"));
    EXPECT_TRUE(calls->contains(QStringLiteral("other cleared esc-2")));
    EXPECT_EQ(calls->last(), QStringLiteral("dismissed"));

    // The first page, shown again, has the whole time-out before it is answered.
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-1")));
    timers->advance(299s);
    settle();
    EXPECT_EQ(escalations->calls.size(), 1);
    EXPECT_TRUE(handler->isShowingEscalationPrompt());
    timers->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return escalations->calls.size() == 2; }, 2min));
    EXPECT_EQ(escalations->calls.last(), (RecordedAction{QStringLiteral("esc-1"), std::nullopt, EscalationAction::timeout}));

    // The island ends a prompt's countdown when it closes or shows another page; a countdown
    // ended so leaves nothing behind.
    ASSERT_TRUE(waitUntil([&] { return !handler->activeEscalation(); }, 2min));
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-3")));
    EXPECT_TRUE(handler->promptTimeoutRunning(QStringLiteral("esc-3")));
    presenter->onNotificationDismissed();
    handler->cancelActiveTimers();
    EXPECT_FALSE(handler->promptTimeoutRunning(QStringLiteral("esc-3")));
    EXPECT_EQ(timers->pendingCount(), 0);
}

// An answer still being recorded when its prompt left the screen: when it lands it ends the
// escalation on the other surfaces, but closes nothing that shows another page now.
TEST_F(NotificationHandlerTest, ALateAnswerLeavesThePageShownSinceAlone)
{
    attachPresenter();
    const Escalation first = makeEscalation(QStringLiteral("esc-1"));
    coordinator.escalationFound(first);
    handler->escalationService()->ack(first);
    presenter->onNotificationDismissed(); // off screen before the answer is recorded
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-2")));
    calls->clear();

    ASSERT_TRUE(waitUntil([&] { return calls->contains(QStringLiteral("other cleared esc-1")); }, 2min));
    settle();
    EXPECT_EQ(*calls, QStringList{QStringLiteral("other cleared esc-1")});
    EXPECT_EQ(handler->activeEscalation()->id, QStringLiteral("esc-2"));
    EXPECT_TRUE(handler->isShowingEscalationPrompt());
    EXPECT_TRUE(handler->promptTimeoutRunning(QStringLiteral("esc-2")));
}

// The menu-bar handler has no presenter: its escalation shows while the user can still act on
// it somewhere, as the app tells it.
TEST_F(NotificationHandlerTest, WithoutAPresenterTheEscalationShowsWhileItIsReachable)
{
    bool reachable = true;
    QStringList asked;
    handler->isEscalationReachable = [&](const QString &id) {
        asked.append(id);
        return reachable;
    };
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-1")));
    EXPECT_TRUE(coordinator.anyDelegateShowingEscalation());
    reachable = false; // its notification was closed, and no panel shows it
    EXPECT_FALSE(coordinator.anyDelegateShowingEscalation());
    EXPECT_TRUE(asked.contains(QStringLiteral("esc-1")));
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-1"))); // offered again: shown again
    reachable = true;
    EXPECT_TRUE(coordinator.anyDelegateShowingEscalation());
    EXPECT_EQ(calls->count(QStringLiteral("other presented esc-1")), 2);
}

TEST_F(NotificationHandlerTest, EventNotificationClosesAfterFifteenSecondsUnlessTheUserActs)
{
    attachPresenter();
    const Incident incident = makeIncident(QStringLiteral("inc-1"));
    QSignalSpy changes(handler.get(), &NotificationHandler::activeEventNotificationChanged);
    handler->showEventNotification(incident, makeEvent(QStringLiteral("ev-1"), EventType::incidentCallStarted));
    EXPECT_EQ(calls->last(), QStringLiteral("present event ev-1"));
    timers->advance(14'999ms);
    EXPECT_TRUE(handler->activeEventNotification());
    timers->advance(1ms);
    EXPECT_FALSE(handler->activeEventNotification());
    EXPECT_EQ(calls->last(), QStringLiteral("dismissed"));
    EXPECT_EQ(changes.count(), 2);
    ASSERT_EQ(analytics->names(), QStringList{QStringLiteral("event_notification.timed_out")});
    EXPECT_EQ(analytics->events[0].value(QStringLiteral("incident_id")), QStringLiteral("inc-1"));
    EXPECT_EQ(analytics->events[0].value(QStringLiteral("event_id")), QStringLiteral("ev-1"));
    EXPECT_EQ(analytics->events[0].value(QStringLiteral("event_type")),
              EventType(EventType::incidentCallStarted).rawValue());

    // Opened or closed by the user first: the presenter cancels the timer; nothing is sent.
    analytics->events.clear();
    handler->showEventNotification(incident, makeEvent(QStringLiteral("ev-2")));
    handler->cancelActiveTimers();
    timers->advance(60s);
    EXPECT_TRUE(analytics->events.isEmpty());
    EXPECT_TRUE(handler->activeEventNotification());

    // A newer event gets its own 15 seconds.
    handler->showEventNotification(incident, makeEvent(QStringLiteral("ev-3")));
    timers->advance(10s);
    handler->showEventNotification(incident, makeEvent(QStringLiteral("ev-4")));
    timers->advance(10s);
    ASSERT_TRUE(handler->activeEventNotification());
    EXPECT_EQ(handler->activeEventNotification()->second.id, QStringLiteral("ev-4"));
    timers->advance(5s);
    EXPECT_FALSE(handler->activeEventNotification());
    EXPECT_EQ(analytics->events.size(), 1);
}

TEST_F(NotificationHandlerTest, ResetForgetsEverythingQuietlyAndAGoneHandlerIsLeftAlone)
{
    attachPresenter();
    handler->showEscalationPrompt(makeEscalation(QStringLiteral("esc-1")));
    handler->showEventNotification(makeIncident(QStringLiteral("inc-1")), makeEvent(QStringLiteral("ev-1")));
    calls->clear();
    handler->clearNotificationState();
    EXPECT_FALSE(handler->activeEscalation());
    EXPECT_FALSE(handler->activeEventNotification());
    EXPECT_TRUE(calls->isEmpty()); // neither the presenter nor the other surfaces hear of it
    EXPECT_EQ(timers->pendingCount(), 0);

    // Deferred actions find the handler gone and do nothing.
    handler->showEventNotification(makeIncident(QStringLiteral("inc-1")), makeEvent(QStringLiteral("ev-2")));
    handler->showEscalationPrompt(makeEscalation(QStringLiteral("esc-2")));
    coordinator.removeDelegate(handler.get());
    handler.reset();
    timers->advance(600s);
    settle();
    EXPECT_TRUE(analytics->events.isEmpty());
    EXPECT_TRUE(escalations->calls.isEmpty());
}

} // namespace
