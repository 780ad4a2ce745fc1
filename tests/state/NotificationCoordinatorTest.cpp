#include "base/NotificationPreference.h"
#include "state/NotificationCoordinator.h"
#include "state/NotificationRateLimiter.h"
#include "state/NotificationTestSupport.h"
#include "support/ManualTimerSource.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;

namespace {

const QDateTime kStart(QDate(2024, 5, 1), QTime(12, 0, 0), Qt::UTC);

TEST(NotificationRateLimiterTest, WindowBoundariesAreExact)
{
    struct Case {
        int maxCount;
        double window;
    };
    for (const Case c : {Case{3, 300}, Case{5, 60}}) {
        SCOPED_TRACE(c.maxCount);
        QDateTime now = kStart;
        NotificationRateLimiter limiter(c.maxCount, c.window, [&] { return now; });
        const qint64 windowMs = qint64(c.window * 1000);
        for (int i = 0; i < c.maxCount; ++i) {
            ASSERT_TRUE(limiter.shouldAllow());
            limiter.record();
            now = now.addMSecs(1);
        }
        EXPECT_EQ(limiter.countInWindow(), c.maxCount);
        // One millisecond before the first admission is a window old: still full, and the
        // refusals are not recorded.
        now = kStart.addMSecs(windowMs - 1);
        EXPECT_FALSE(limiter.shouldAllow());
        EXPECT_FALSE(limiter.shouldAllow());
        EXPECT_EQ(limiter.countInWindow(), c.maxCount);
        // Exactly a window after it, the first admission no longer counts.
        now = kStart.addMSecs(windowMs);
        EXPECT_EQ(limiter.countInWindow(), c.maxCount - 1);
        EXPECT_TRUE(limiter.shouldAllow());
    }
}

TEST(NotificationRateLimiterTest, AdmissionAheadOfASetBackClockKeepsCounting)
{
    QDateTime now = kStart;
    NotificationRateLimiter limiter(1, 60, [&] { return now; });
    limiter.record();
    now = kStart.addSecs(-3600); // clock set back an hour
    EXPECT_FALSE(limiter.shouldAllow());
    now = kStart.addSecs(59);
    EXPECT_FALSE(limiter.shouldAllow());
    now = kStart.addSecs(60);
    EXPECT_TRUE(limiter.shouldAllow());
}

class NotificationCoordinatorTest : public LoggingFixture {
protected:
    QStringList debugLines() const
    {
        QStringList out;
        for (const auto &line : breadcrumbs->lines()) {
            if (line.level == BreadcrumbLevel::debug && line.category == QStringLiteral("notifications"))
                out.append(line.message);
        }
        return out;
    }

    std::shared_ptr<RecordingDelegate> addDelegate(const QString &name)
    {
        auto delegate = std::make_shared<RecordingDelegate>(name, calls);
        coordinator.addDelegate(delegate);
        return delegate;
    }
    static QList<Escalation> pages(const QStringList &ids)
    {
        QList<Escalation> out;
        for (const QString &id : ids)
            out.append(makeEscalation(id));
        return out;
    }

    void at(qint64 seconds) { now = kStart.addSecs(seconds); }

    ScopedTempHome home; // a preferences file of this test's own
    QDateTime now = kStart;
    CallLog calls = std::make_shared<QStringList>();
    NotificationCoordinator coordinator{[this] { return now; }};
    const Incident incident = makeIncident(QStringLiteral("inc-1"));
};

TEST_F(NotificationCoordinatorTest, ThreeEscalationsInFiveMinutes)
{
    auto delegate = addDelegate(QStringLiteral("d"));
    coordinator.addObserver(std::make_shared<RecordingObserver>(QStringLiteral("o"), calls));
    for (int i = 0; i < 3; ++i) {
        at(i * 10);
        coordinator.escalationFound(makeEscalation(QStringLiteral("esc-%1").arg(i)));
        coordinator.escalationCleared(QStringLiteral("esc-%1").arg(i));
    }
    calls->clear();
    at(30);
    // An id is the service's text: logged as it is, even when it looks like a format.
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-%2")));
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_TRUE(debugLines().contains(QStringLiteral("[NotificationCoordinator] Rate limited escalation esc-%2 - 3 shown in window")));
    at(300);
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-5")));
    EXPECT_EQ(*calls, (QStringList{QStringLiteral("d show esc-5"), QStringLiteral("o presented esc-5")}));
}

TEST_F(NotificationCoordinatorTest, FiveEventsInAMinute)
{
    addDelegate(QStringLiteral("d"));
    coordinator.addObserver(std::make_shared<RecordingObserver>(QStringLiteral("o"), calls));
    for (int i = 1; i <= 6; ++i) {
        at(i * 5);
        coordinator.newEventFound(incident, makeEvent(QStringLiteral("ev-%1").arg(i), EventType::incidentCallStarted));
    }
    QStringList expected;
    for (int i = 1; i <= 5; ++i)
        expected << QStringLiteral("d event ev-%1").arg(i) << QStringLiteral("o event ev-%1").arg(i);
    EXPECT_EQ(*calls, expected);
    EXPECT_EQ(debugLines(), QStringList{QStringLiteral("[NotificationCoordinator] Rate limited event - 5 shown in window")});
    ASSERT_EQ(analytics->events.size(), 5);
    const QVariantMap &shown = analytics->events.first();
    EXPECT_EQ(shown.value(QStringLiteral("event_name")), QStringLiteral("event_notification.shown"));
    EXPECT_EQ(shown.value(QStringLiteral("incident_id")), QStringLiteral("inc-1"));
    EXPECT_EQ(shown.value(QStringLiteral("event_id")), QStringLiteral("ev-1"));
    EXPECT_EQ(shown.value(QStringLiteral("event_type")), EventType(EventType::incidentCallStarted).rawValue());
    // The first event leaves the window 60 s after it was shown.
    at(65);
    coordinator.newEventFound(incident, makeEvent(QStringLiteral("ev-7")));
    EXPECT_EQ(calls->last(), QStringLiteral("o event ev-7"));
}

TEST_F(NotificationCoordinatorTest, MuteIsReadOnEveryCallAndTouchesNoLimiter)
{
    auto delegate = addDelegate(QStringLiteral("d"));
    coordinator.addObserver(std::make_shared<RecordingObserver>(QStringLiteral("o"), calls));
    delegate->active = QStringLiteral("esc-showing");
    NotificationPreference::setMuted(true);
    EXPECT_EQ(coordinator.triggerTestNotification(), TestNotificationOutcome::notificationsMuted());
    delegate->active.reset();
    for (int i = 0; i < 6; ++i) {
        coordinator.escalationFound(makeEscalation(QStringLiteral("esc-%1").arg(i)));
        coordinator.newEventFound(incident, makeEvent(QStringLiteral("ev-%1").arg(i)));
    }
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_TRUE(analytics->events.isEmpty());
    EXPECT_TRUE(debugLines().contains(QStringLiteral("[NotificationCoordinator] Skipping escalation - notifications disabled")));
    EXPECT_TRUE(debugLines().contains(QStringLiteral("[NotificationCoordinator] Skipping event - notifications disabled")));
    EXPECT_TRUE(debugLines().contains(QStringLiteral("[NotificationCoordinator] Test requested but notifications are muted")));

    // Unmuted in the preferences: the same coordinator lets the full allowance through.
    NotificationPreference::setMuted(false);
    for (int i = 0; i < 3; ++i) {
        coordinator.escalationFound(makeEscalation(QStringLiteral("esc-%1").arg(i)));
        coordinator.escalationCleared(QStringLiteral("esc-%1").arg(i));
    }
    for (int i = 0; i < 5; ++i)
        coordinator.newEventFound(incident, makeEvent(QStringLiteral("ev-%1").arg(i)));
    EXPECT_EQ(calls->filter(QStringLiteral("d show")).size(), 3);
    EXPECT_EQ(calls->filter(QStringLiteral("d event")).size(), 5);
}

TEST_F(NotificationCoordinatorTest, FirstDelegateShowsObserversAllHear)
{
    auto first = addDelegate(QStringLiteral("first"));
    auto second = addDelegate(QStringLiteral("second"));
    coordinator.addObserver(std::make_shared<RecordingObserver>(QStringLiteral("o1"), calls));
    coordinator.addObserver(std::make_shared<RecordingObserver>(QStringLiteral("o2"), calls));

    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-1")));
    EXPECT_EQ(*calls, (QStringList{QStringLiteral("first show esc-1"), QStringLiteral("o1 presented esc-1"),
                                   QStringLiteral("o2 presented esc-1")}));
    // A prompt is showing: the next escalation is held back.
    calls->clear();
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-2")));
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_TRUE(debugLines().contains(QStringLiteral("[NotificationCoordinator] Skipping escalation - already showing prompt")));

    // An event goes to the first delegate that appears collapsed.
    first->collapsed = false;
    coordinator.newEventFound(incident, makeEvent(QStringLiteral("ev-1")));
    EXPECT_EQ(*calls, (QStringList{QStringLiteral("second event ev-1"), QStringLiteral("o1 event ev-1"),
                                   QStringLiteral("o2 event ev-1")}));

    // Clearing reaches every delegate and every observer, whoever held the escalation.
    calls->clear();
    coordinator.escalationCleared(QStringLiteral("esc-unknown"));
    EXPECT_EQ(*calls, (QStringList{QStringLiteral("first clear esc-unknown"), QStringLiteral("second clear esc-unknown"),
                                   QStringLiteral("o1 cleared esc-unknown"), QStringLiteral("o2 cleared esc-unknown")}));
    EXPECT_EQ(first->active, QStringLiteral("esc-1"));
}

// A page answered elsewhere (another device, a colleague): once the service stops listing it,
// it is cleared on every surface, and only it; a page cleared already is not cleared again.
TEST_F(NotificationCoordinatorTest, PagesNoLongerListedAreClearedEverywhere)
{
    auto delegate = addDelegate(QStringLiteral("d"));
    coordinator.addObserver(std::make_shared<RecordingObserver>(QStringLiteral("o"), calls));
    EXPECT_FALSE(coordinator.escalationAwaitsShowing());
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-1")));
    EXPECT_FALSE(coordinator.escalationAwaitsShowing());
    delegate->active.reset(); // taken off screen: the next page gets through, or it again
    EXPECT_TRUE(coordinator.escalationAwaitsShowing());
    at(3600);
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-2")));
    EXPECT_FALSE(coordinator.escalationAwaitsShowing());
    at(7200);
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-3")));
    coordinator.escalationCleared(QStringLiteral("esc-3"));
    calls->clear();

    coordinator.updateListedEscalations({makeEscalation(QStringLiteral("esc-1")), makeEscalation(QStringLiteral("esc-9"))});
    EXPECT_EQ(*calls, (QStringList{QStringLiteral("d clear esc-2"), QStringLiteral("o cleared esc-2")}));
    EXPECT_FALSE(delegate->active);

    calls->clear();
    coordinator.updateListedEscalations({});
    EXPECT_EQ(*calls, (QStringList{QStringLiteral("d clear esc-1"), QStringLiteral("o cleared esc-1")}));
    calls->clear();
    coordinator.updateListedEscalations({});
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_FALSE(coordinator.escalationAwaitsShowing()); // nothing handed out is left
}

// The limit counts pages let through, not showings: a page closed unanswered and shown again
// (a notch click, a closed notification) takes no second slot, however often it comes back.
TEST_F(NotificationCoordinatorTest, APageShownAgainTakesNoSecondSlot)
{
    auto delegate = addDelegate(QStringLiteral("d"));
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-1")));
    for (int i = 1; i <= 4; ++i) {
        at(i * 5);
        delegate->active.reset(); // taken off screen unanswered
        coordinator.escalationFound(makeEscalation(QStringLiteral("esc-1")));
        EXPECT_EQ(delegate->active, QStringLiteral("esc-1")) << "showing " << i + 1;
    }
    // Two more pages still fit in the window; a fourth page does not.
    for (const char *id : {"esc-2", "esc-3", "esc-4"}) {
        at(30);
        delegate->active.reset();
        coordinator.escalationFound(makeEscalation(QString::fromLatin1(id)));
    }
    EXPECT_EQ(calls->filter(QStringLiteral("d show")),
              (QStringList(5, QStringLiteral("d show esc-1")) + QStringList{QStringLiteral("d show esc-2"), QStringLiteral("d show esc-3")}));
    EXPECT_TRUE(debugLines().contains(QStringLiteral("[NotificationCoordinator] Rate limited escalation esc-4 - 3 shown in window")));
    // An admitted page still comes back while the window is full.
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-1")));
    EXPECT_EQ(delegate->active, QStringLiteral("esc-1"));
    // Once ended, a page that is listed again is a new page.
    coordinator.escalationCleared(QStringLiteral("esc-1"));
    coordinator.escalationFound(makeEscalation(QStringLiteral("esc-1")));
    EXPECT_FALSE(delegate->active);
}

// Of the pages the service lists, one the user has not seen goes first; a page closed
// unanswered comes back only when no unseen page waits; an answered one is never offered.
TEST_F(NotificationCoordinatorTest, UnseenPagesGoBeforePagesClosedUnanswered)
{
    auto delegate = addDelegate(QStringLiteral("d"));
    QSet<QString> answered;
    coordinator.isAnswered = [&](const QString &id) { return answered.contains(id); };
    for (const char *id : {"seen-1", "seen-2"}) {
        coordinator.escalationFound(makeEscalation(QString::fromLatin1(id)));
        delegate->active.reset(); // closed unanswered
    }
    ASSERT_TRUE(coordinator.wasPresented(QStringLiteral("seen-2")));
    struct Case {
        const char *name;
        QStringList listed;
        QSet<QString> answered;
        std::optional<QString> offered;
    };
    const Case cases[] = {
        {"a new page behind one closed", {"seen-1", "new-1"}, {}, QStringLiteral("new-1")},
        {"two new pages behind two closed", {"seen-2", "seen-1", "new-1", "new-2"}, {}, QStringLiteral("new-1")},
        {"only pages closed", {"seen-2", "seen-1"}, {}, QStringLiteral("seen-2")},
        {"the new page answered already", {"seen-1", "new-1"}, {"new-1"}, QStringLiteral("seen-1")},
        {"everything answered", {"seen-1", "new-1"}, {"seen-1", "new-1"}, std::nullopt},
        {"nothing listed", {}, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answered = c.answered;
        const std::optional<Escalation> offered = coordinator.escalationToOffer(pages(c.listed));
        EXPECT_EQ(offered ? std::optional<QString>(offered->id) : std::nullopt, c.offered);
    }
}

// A listed page held back for a passing reason is fetched at the first poll after the reason
// ends (escalationAwaitsShowing), whatever the probe would say; the end of the limit's window
// asks for that poll itself.
TEST_F(NotificationCoordinatorTest, APageHeldBackIsFetchedOnceTheReasonEnds)
{
    const auto timers = std::make_shared<ManualTimerSource>();
    NotificationCoordinator limited([&] { return kStart.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(timers->now()).count()); },
                                    timers);
    auto delegate = std::make_shared<RecordingDelegate>(QStringLiteral("d"), calls);
    limited.addDelegate(delegate);
    int polls = 0;
    limited.onEscalationMayShow = [&] { ++polls; };

    // A prompt showing holds back the page listed behind it; closing it lets that page through.
    limited.escalationFound(makeEscalation(QStringLiteral("esc-1")));
    limited.updateListedEscalations(pages({QStringLiteral("esc-1"), QStringLiteral("esc-2")}));
    EXPECT_FALSE(limited.escalationAwaitsShowing());
    delegate->active.reset();
    EXPECT_TRUE(limited.escalationAwaitsShowing());
    EXPECT_EQ(limited.escalationToOffer(pages({QStringLiteral("esc-1"), QStringLiteral("esc-2")}))->id, QStringLiteral("esc-2"));

    // Muted: nothing waits; unmuted: the page waits again.
    NotificationPreference::setMuted(true);
    EXPECT_FALSE(limited.escalationAwaitsShowing());
    NotificationPreference::setMuted(false);
    EXPECT_TRUE(limited.escalationAwaitsShowing());

    // The limit: two more pages fill the window (at 0 s and 10 s); a fourth, listed at 20 s,
    // waits without a poll being asked for every tick, and the window's end asks for one.
    timers->advance(10s);
    limited.escalationFound(makeEscalation(QStringLiteral("esc-2")));
    delegate->active.reset();
    limited.escalationFound(makeEscalation(QStringLiteral("esc-3")));
    delegate->active.reset();
    limited.escalationCleared(QStringLiteral("esc-1"));
    limited.escalationCleared(QStringLiteral("esc-2"));
    limited.escalationCleared(QStringLiteral("esc-3"));
    timers->advance(10s);
    limited.updateListedEscalations(pages({QStringLiteral("esc-4")}));
    limited.escalationFound(makeEscalation(QStringLiteral("esc-4")));
    EXPECT_FALSE(delegate->active);
    EXPECT_FALSE(limited.escalationAwaitsShowing());
    timers->advance(279s);
    EXPECT_EQ(polls, 0);
    EXPECT_FALSE(limited.escalationAwaitsShowing());
    timers->advance(1s); // 300 s after the first admission
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(limited.escalationAwaitsShowing());
    limited.escalationFound(makeEscalation(QStringLiteral("esc-4")));
    EXPECT_EQ(delegate->active, QStringLiteral("esc-4"));
    EXPECT_EQ(timers->pendingCount(), 0);
}

TEST_F(NotificationCoordinatorTest, WithoutDelegates)
{
    coordinator.addObserver(std::make_shared<RecordingObserver>(QStringLiteral("o"), calls));
    EXPECT_TRUE(coordinator.allDelegatesCollapsed());
    EXPECT_FALSE(coordinator.hasCollapsedDelegate());
    EXPECT_FALSE(coordinator.anyDelegateShowingEscalation());

    // Escalations still count and reach the observers: the fourth within the window is refused.
    for (int i = 1; i <= 4; ++i)
        coordinator.escalationFound(makeEscalation(QStringLiteral("esc-%1").arg(i)));
    EXPECT_EQ(*calls, (QStringList{QStringLiteral("o presented esc-1"), QStringLiteral("o presented esc-2"),
                                   QStringLiteral("o presented esc-3")}));
    calls->clear();
    coordinator.newEventFound(incident, makeEvent(QStringLiteral("ev-1")));
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_TRUE(debugLines().contains(QStringLiteral("[NotificationCoordinator] Skipping event notification - no collapsed delegate")));
}

TEST_F(NotificationCoordinatorTest, CollapsedAggregatesAndRegistration)
{
    auto a = addDelegate(QStringLiteral("a"));
    auto b = addDelegate(QStringLiteral("b"));
    struct Case {
        bool aCollapsed, bCollapsed, any, all;
    };
    for (const Case c : {Case{true, true, true, true}, Case{true, false, true, false}, Case{false, false, false, false}}) {
        a->collapsed = c.aCollapsed;
        b->collapsed = c.bCollapsed;
        EXPECT_EQ(coordinator.hasCollapsedDelegate(), c.any);
        EXPECT_EQ(coordinator.allDelegatesCollapsed(), c.all);
    }
    b->active = QStringLiteral("esc-1");
    EXPECT_TRUE(coordinator.anyDelegateShowingEscalation());

    // Added twice, removed once: gone entirely.
    coordinator.addDelegate(a);
    EXPECT_EQ(coordinator.delegateCount(), 3);
    coordinator.removeDelegate(a.get());
    EXPECT_EQ(coordinator.delegateCount(), 1);
    EXPECT_TRUE(coordinator.anyDelegateShowingEscalation()); // b is left
    coordinator.removeDelegate(b.get());
    EXPECT_EQ(coordinator.delegateCount(), 0);
    auto observer = std::make_shared<RecordingObserver>(QStringLiteral("o"), calls);
    coordinator.addObserver(observer);
    coordinator.addObserver(observer);
    coordinator.removeObserver(observer.get());
    EXPECT_EQ(coordinator.observerCount(), 0);
}

TEST_F(NotificationCoordinatorTest, TestNotificationOutcomes)
{
    auto delegate = addDelegate(QStringLiteral("d"));
    const TestNotificationOutcome sent = coordinator.triggerTestNotification();
    ASSERT_EQ(sent.kind(), TestNotificationOutcome::Kind::sent);
    EXPECT_EQ(sent.notification(), (TestNotification{QStringLiteral("Test notification"),
                                                     QStringLiteral("This is what notifications will look like when you're paged")}));
    delegate->active = QStringLiteral("esc-1");
    EXPECT_EQ(coordinator.triggerTestNotification(), TestNotificationOutcome::existingEscalationActive());
    EXPECT_TRUE(debugLines().contains(QStringLiteral("[NotificationCoordinator] Test blocked - real escalation already showing")));
    EXPECT_TRUE(calls->filter(QStringLiteral("show")).isEmpty());

    using Alert = TestNotificationOutcome::Alert;
    struct Case {
        TestNotificationOutcome outcome;
        std::optional<Alert> alert;
    };
    const Case cases[] = {
        {sent, std::nullopt},
        {TestNotificationOutcome::notificationsMuted(),
         Alert{QStringLiteral("Notifications are muted"),
               QStringLiteral("Unmute notifications from the settings menu to send a test alert.")}},
        {TestNotificationOutcome::existingEscalationActive(),
         Alert{QStringLiteral("Escalation already showing"),
               QStringLiteral("Dismiss the active escalation before sending a test alert.")}},
        {TestNotificationOutcome::systemNotificationsDenied(),
         Alert{QStringLiteral("Desktop notifications are off"),
               QStringLiteral("You won't see notifications until you enable them for Quellix.")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.outcome.alert(), c.alert) << int(c.outcome.kind());
}

} // namespace
