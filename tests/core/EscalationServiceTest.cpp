/*
 * Drives the escalation service with a fake repository, a timer source moved by hand, and
 * recorders for analytics, log lines and opened links. An answer goes to the repository first and
 * its outcome arrives later through the event loop. On success the service tracks, opens a page
 * where asked, logs, and last reports through onEvent; on failure it logs and raises actionFailed.
 * Beside this runs a 300 s countdown for each escalation, which an accepted answer stops. The last
 * test puts AnswerOnceEscalationRepository between two services and the fake, so that both share
 * one record of what is answered.
 */
#include "base/LoggerFactory.h"
#include "base/testing/TestSeams.h"
#include "core/AnswerOnceEscalationRepository.h"
#include "core/EscalationService.h"
#include "support/AwaitTask.h"
#include "support/QtPrinters.h"
#include "support/LogCapture.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"

#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <qcoro/qcorotimer.h>
#include <gtest/gtest.h>

using namespace quellix;
using namespace std::chrono_literals;

namespace {

// Keeps the arguments as they came, so a test can tell an incident id that was passed on from one
// that exists only in the nested incident.
struct RecordedCall {
    QString escalationId;
    std::optional<QString> incidentId;
    EscalationAction action;
};

class FakeEscalationRepository final : public EscalationRepository {
public:
    QList<RecordedCall> calls;
    // Read when the outcome is due, not when the answer is asked for, so it must keep its value
    // until the answer under way has ended.
    bool fail = false;

    QCoro::Task<void> recordAction(QString escalationId, std::optional<QString> incidentId,
                                   EscalationAction action, RunControl = {}) override
    {
        // Noted before the wait, so the list counts answers begun, those that fail later included.
        calls.append({escalationId, incidentId, action});
        // The timer lives in the coroutine's frame and so outlasts the suspension. Since the
        // caller gets control back before the outcome, tests can act while an answer is still
        // being recorded, as a double click does.
        QTimer later; // answers arrive later, as a tool run's would
        later.setSingleShot(true);
        later.start(1ms);
        co_await later;
        if (fail)
            throw QuellixError(QStringLiteral("tool said no"));
    }
};

class AnalyticsRecorder final : public AnalyticsSink {
public:
    QStringList events;
    QList<QVariantMap> properties;
    // Called after the event is stored, so a hook can look at which other effects have already
    // happened at the moment of tracking.
    std::function<void()> onTrack;
    void track(const QString &, const QVariantMap &eventProperties) override
    {
        // The event's name is taken from the "event_name" property; the first argument of track is
        // ignored.
        events.append(eventProperties.value(QStringLiteral("event_name")).toString());
        properties.append(eventProperties);
        if (onTrack)
            onTrack();
    }
    void identify(const QString &, const QVariantMap &) override {}
    void flush() override {}
};

Incident incident(const QString &id)
{
    Incident i;
    i.id = id;
    return i;
}

Escalation escalation(const QString &id, std::optional<QString> incidentId, std::optional<Incident> nested,
                      std::optional<QString> permalink)
{
    Escalation e;
    e.id = id;
    e.incidentId = std::move(incidentId);
    e.incident = std::move(nested);
    e.permalink = std::move(permalink);
    return e;
}

// Linked by id, with an https page; linked only through the nested incident; linked to nothing.
const Escalation kLinked = escalation(QStringLiteral("esc-1"), QStringLiteral("inc-1"), std::nullopt,
                                      QStringLiteral("https://app.quellix.example/escalations/esc-1"));
// Has no incident id of its own. A pin has to find inc-9 in the nested incident, while the
// repository is still given none.
const Escalation kNested = escalation(QStringLiteral("esc-2"), std::nullopt, incident(QStringLiteral("inc-9")), std::nullopt);
// Without an incident this is the one that pin and ackAndPin refuse. Its page is plain http, so
// openInBrowser must not open it.
const Escalation kBare = escalation(QStringLiteral("esc-3"), std::nullopt, std::nullopt,
                                    QStringLiteral("http://insecure.example/esc-3"));

// Sets up one service on the fakes for each test. The analytics recorder is installed as a
// process-wide sink and taken out in TearDown, so a later test doesn't report into it.
class EscalationServiceTest : public ::testing::Test {
protected:
    void SetUp() override { quellix::testing::installLoggerSinks(analytics, nullptr); }
    void TearDown() override { quellix::testing::installLoggerSinks(nullptr, nullptr); }

    // Lets any answer that was (wrongly) started run to its end.
    static void settle() { test::waitUntil([] { return false; }, 50ms); }

    std::shared_ptr<FakeEscalationRepository> repository = std::make_shared<FakeEscalationRepository>();
    std::shared_ptr<AnalyticsRecorder> analytics = std::make_shared<AnalyticsRecorder>();
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    test::FakeUrlOpener opener;
    test::LogCapture log;
    // Has to stay below repository and timers: members are initialised in the order of their
    // declaration, and create needs both.
    std::shared_ptr<EscalationService> service = EscalationService::create(repository, timers);
    QList<EscalationEvent> events;

    // Called by the tests that want it, since one test runs the service with no listener at all.
    // The closure keeps a plain pointer to the fixture, so a test that listens has to wait for its
    // answers before it ends.
    void listen()
    {
        service->onEvent = [this](const EscalationEvent &e) { events.append(e); };
    }
};

} // namespace

TEST_F(EscalationServiceTest, EachAnswerRecordsTracksAndReportsOnSuccess)
{
    listen();
    using E = EscalationEvent;
    struct Case {
        const char *name;
        // A pointer to the method under test, so that one loop can check every way of answering in
        // the same manner.
        void (EscalationService::*answer)(const Escalation &);
        Escalation escalation;
        EscalationAction action;
        // The escalation's own incidentId alone. For kNested it is empty even where the event and
        // the analytics carry inc-9.
        std::optional<QString> recordedIncident;
        QString analyticsEvent; // empty: none
        EscalationEvent event;
        QString logLine;
        int opened;
        // Comes last with a default, so rows that expect no incident can leave it out. It is
        // compared just for rows that name an analytics event.
        std::optional<QString> trackedIncident = std::nullopt;   // the event's "incident_id"
    };
    // The recorded action isn't always the method's name: ackAndPin and openInBrowser both record
    // ack, and markUnavailable records nack. pin and openInBrowser track nothing. The last row
    // shows that a page which can't be opened changes nothing else: the escalation is still
    // acknowledged and reported as dismissed, with no link opened.
    const Case cases[] = {
        {"ack", &EscalationService::ack, kLinked, EscalationAction::ack, QStringLiteral("inc-1"),
         QStringLiteral("escalation.acked"), E::dismissed(QStringLiteral("esc-1")), QStringLiteral("[EscalationService] Acked escalation esc-1"), 0,
         QStringLiteral("inc-1")},
        {"ack and pin", &EscalationService::ackAndPin, kNested, EscalationAction::ack, std::nullopt,
         QStringLiteral("escalation.acked_and_pinned"), E::pinned(QStringLiteral("inc-9"), QStringLiteral("esc-2")),
         QStringLiteral("[EscalationService] Ack+Pin for escalation esc-2"), 0, QStringLiteral("inc-9")},
        {"pin", &EscalationService::pin, kNested, EscalationAction::pin, std::nullopt, QString(),
         E::pinned(QStringLiteral("inc-9"), QStringLiteral("esc-2")), QStringLiteral("[EscalationService] Pinning incident inc-9 from escalation esc-2"), 0},
        {"dismiss", &EscalationService::dismiss, kLinked, EscalationAction::dismiss, QStringLiteral("inc-1"),
         QStringLiteral("escalation.dismissed"), E::dismissed(QStringLiteral("esc-1")), QStringLiteral("[EscalationService] Dismissed escalation esc-1"), 0,
         QStringLiteral("inc-1")},
        {"unavailable", &EscalationService::markUnavailable, kBare, EscalationAction::nack, std::nullopt,
         QStringLiteral("escalation.marked_unavailable"), E::dismissed(QStringLiteral("esc-3")),
         QStringLiteral("[EscalationService] Marked escalation esc-3 as unavailable"), 0},
        {"open in browser", &EscalationService::openInBrowser, kLinked, EscalationAction::ack, QStringLiteral("inc-1"),
         QString(), E::dismissed(QStringLiteral("esc-1")), QStringLiteral("[EscalationService] Opened escalation esc-1 in browser"), 1},
        {"open in browser, not https", &EscalationService::openInBrowser, kBare, EscalationAction::ack, std::nullopt,
         QString(), E::dismissed(QStringLiteral("esc-3")), QStringLiteral("[EscalationService] Opened escalation esc-3 in browser"), 0},
    };
    for (const Case &c : cases) {
        // The recorders are emptied for each case, but the log is not. Every row therefore needs a
        // log line of its own: a repeated one would be found before its answer had logged
        // anything.
        repository->calls.clear();
        analytics->events.clear();
        analytics->properties.clear();
        events.clear();
        opener.opened.clear();
        // The order of effects on success: the analytics event, the further effect, the log
        // line, then the event to the owner.
        bool trackedFirst = false;
        // Both hooks refer to locals of this round, and the next round replaces them before it
        // starts its answer.
        analytics->onTrack = [&] {
            trackedFirst = events.isEmpty() && opener.opened.isEmpty() && !log.contains(QStringLiteral("escalation"), QtInfoMsg, c.logLine);
        };
        bool reportedLast = false;
        // Compares the other effects at the moment the event arrives. Checking them after the wait
        // would show that they happened, but not that they came first.
        service->onEvent = [&](const EscalationEvent &e) {
            reportedLast = log.contains(QStringLiteral("escalation"), QtInfoMsg, c.logLine)
                && analytics->events.size() == (c.analyticsEvent.isEmpty() ? 0 : 1) && opener.opened.size() == c.opened;
            events.append(e);
        };
        (service.get()->*c.answer)(c.escalation);
        // The two minutes are an upper limit for a slow machine; the wait ends with the event. As
        // the event comes last, nothing further has to be waited for.
        ASSERT_TRUE(test::waitUntil([&] { return !events.isEmpty(); }, 2min)) << c.name;
        ASSERT_EQ(repository->calls.size(), 1) << c.name;
        EXPECT_EQ(repository->calls[0].action, c.action) << c.name;
        EXPECT_EQ(repository->calls[0].incidentId, c.recordedIncident) << c.name;
        EXPECT_EQ(analytics->events, c.analyticsEvent.isEmpty() ? QStringList{} : QStringList{c.analyticsEvent}) << c.name;
        EXPECT_EQ(events, QList<EscalationEvent>{c.event}) << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral("escalation"), QtInfoMsg, c.logLine)) << c.name;
        EXPECT_EQ(opener.opened.size(), c.opened) << c.name;
        EXPECT_TRUE(reportedLast) << c.name;
        if (!c.analyticsEvent.isEmpty()) {
            EXPECT_TRUE(trackedFirst) << c.name;
            ASSERT_EQ(analytics->properties.size(), 1) << c.name;
            const QVariantMap &tracked = analytics->properties.first();
            EXPECT_EQ(tracked.value(QStringLiteral("escalation_id")), QVariant(c.escalation.id)) << c.name;
            // value gives an invalid QVariant for a key that isn't there, so a row without a
            // tracked incident expects the key to be missing or unset.
            EXPECT_EQ(tracked.value(QStringLiteral("incident_id")),
                      c.trackedIncident ? QVariant(*c.trackedIncident) : QVariant()) << c.name;
        }
        if (c.opened)
            EXPECT_EQ(opener.opened[0].scheme(), QStringLiteral("https"));
        EXPECT_FALSE(service->actionFailed());
    }
}

TEST_F(EscalationServiceTest, FailureRaisesTheFlagAndDoesNothingElseUntilASuccess)
{
    listen();
    QSignalSpy changed(service.get(), &EscalationService::actionFailedChanged);
    bool timedOut = false;
    service->startTimer(kLinked.id, [&] { timedOut = true; });
    repository->fail = true;
    // This answer is used because it has an effect beyond the record: the page must stay closed
    // when the acknowledgement fails.
    service->openInBrowser(kLinked);
    ASSERT_TRUE(test::waitUntil([&] { return service->actionFailed(); }, 2min));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(analytics->events.isEmpty());
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("escalation"), QtCriticalMsg,
                             QStringLiteral("[EscalationService] Failed to record action: tool said no")));
    // 600 s is twice the countdown, so one that had been left running or started again would have
    // fired.
    timers->advance(600s); // the answer cancelled the time-out, and a failure does not restart it
    EXPECT_FALSE(timedOut);

    repository->fail = false;
    service->ack(kLinked);
    ASSERT_TRUE(test::waitUntil([&] { return !events.isEmpty(); }, 2min));
    EXPECT_FALSE(service->actionFailed());
    // Once up with the failure and once down with the successful answer.
    EXPECT_EQ(changed.count(), 2);

    repository->fail = true;
    service->dismiss(kLinked);
    ASSERT_TRUE(test::waitUntil([&] { return service->actionFailed(); }, 2min));
    // Lowers the flag without another answer, as when the user closes the error message.
    service->dismissError();
    EXPECT_FALSE(service->actionFailed());
}

TEST_F(EscalationServiceTest, PinWithoutAnyIncidentIsRefusedAndTheTimeoutKeepsRunning)
{
    listen();
    int timeouts = 0;
    service->startTimer(kBare.id, [&] { ++timeouts; });
    service->pin(kBare);
    service->ackAndPin(kBare);
    // There is no event to wait for when nothing should happen, so the event loop gets a short
    // while in which a recording started by mistake would show up.
    settle();
    EXPECT_TRUE(repository->calls.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("escalation"), QtCriticalMsg,
                             QStringLiteral("[EscalationService] Pin requested for escalation esc-3 without an incident — ignoring")));
    EXPECT_TRUE(log.contains(QStringLiteral("escalation"), QtCriticalMsg,
                             QStringLiteral("[EscalationService] Ack+Pin requested for escalation esc-3 without an incident — ignoring")));
    EXPECT_TRUE(service->timerRunning());
    // The refused answers left the countdown in place, and it fires once when its 300 s are over.
    timers->advance(300s);
    EXPECT_EQ(timeouts, 1);
}

TEST_F(EscalationServiceTest, TimeoutFiresOnceRestartsAndNeverFiresAfterCancel)
{
    listen();
    int first = 0, second = 0;
    service->startTimer(kLinked.id, [&] { ++first; });
    // The first countdown would end at 300 s. Starting again at 200 s moves the end to 500 s, so
    // nothing fires at 499 s and the second callback fires at 500 s.
    timers->advance(200s);
    service->startTimer(kLinked.id, [&] { ++second; }); // counts 300 s from here; the first never fires
    timers->advance(299s);
    EXPECT_EQ(first + second, 0);
    timers->advance(1s);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(service->timerRunning(kLinked.id));
    timers->advance(900s);
    EXPECT_EQ(second, 1);

    service->startTimer(kLinked.id, [&] { ++first; });
    service->startTimer(kBare.id, [&] { ++first; });
    // Stops the countdowns of both escalations and reports a single cancelled event, not one for
    // each of them.
    service->cancel();
    timers->advance(900s);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(events, QList<EscalationEvent>{EscalationEvent::cancelled()});
    service->cancel(); // also without a running timer
    // The second cancel had nothing to stop but reports its event all the same.
    EXPECT_EQ(events.size(), 2);
}

// Each escalation has its own countdown: answering one, or restarting it, leaves another's.
TEST_F(EscalationServiceTest, AnAnswerEndsOnlyItsOwnEscalationsCountdown)
{
    listen();
    QStringList fired;
    service->startTimer(kLinked.id, [&] { fired.append(kLinked.id); });
    timers->advance(100s);
    service->startTimer(kBare.id, [&] { fired.append(kBare.id); });
    service->ack(kLinked);
    ASSERT_TRUE(test::waitUntil([&] { return !events.isEmpty(); }, 2min));
    EXPECT_FALSE(service->timerRunning(kLinked.id));
    EXPECT_TRUE(service->timerRunning(kBare.id));
    // Without an id the question is whether any countdown is left, so it stays true for kBare's.
    EXPECT_TRUE(service->timerRunning());
    // kLinked's countdown was due at 300 s and kBare's, begun at 100 s, at 400 s. This step goes
    // from 100 s to 400 s and so passes both ends, but kLinked's was stopped by its answer.
    timers->advance(300s);
    EXPECT_EQ(fired, QStringList{kBare.id});
    EXPECT_FALSE(service->timerRunning());

    service->startTimer(kLinked.id, [&] { fired.append(kLinked.id); });
    service->cancelTimer(kBare.id); // not running: nothing
    service->cancelTimer(kLinked.id);
    timers->advance(300s);
    EXPECT_EQ(fired, QStringList{kBare.id});
}

TEST_F(EscalationServiceTest, AnAnswerInFlightKeepsTheServiceAliveAndWorksWithoutAListener)
{
    std::weak_ptr<EscalationService> weak = service;
    service->dismiss(kLinked);
    service.reset();
    // The fixture's reference is gone, so the answer under way is what holds the service. Were it
    // freed here, the rest of the answer would run on a destroyed object.
    EXPECT_FALSE(weak.expired());
    // The service going away marks the end of the answer, as no listener is there to tell. What
    // was recorded and tracked can be checked after that.
    ASSERT_TRUE(test::waitUntil([&] { return weak.expired(); }, 2min));
    EXPECT_EQ(repository->calls.size(), 1);
    EXPECT_EQ(analytics->events, QStringList{QStringLiteral("escalation.dismissed")});
}

// Two surfaces answer through one guarded repository: the escalation is answered once. The
// second answer (another surface, or a double click) sends nothing, and its prompt ends as the
// first one's did; after a failed answer the user can answer again. An answer counts as under
// way until its outcome has been taken in, failed or not.
TEST_F(EscalationServiceTest, AnEscalationIsAnsweredOnceAcrossSurfaces)
{
    // Both services must share this one object, because it holds the knowledge of which
    // escalations are answered.
    const auto guarded = std::make_shared<AnswerOnceEscalationRepository>(repository);
    const auto island = EscalationService::create(guarded, timers);
    const auto panel = EscalationService::create(guarded, timers);
    QList<EscalationEvent> islandEvents, panelEvents;
    island->onEvent = [&](const EscalationEvent &e) { islandEvents.append(e); };
    panel->onEvent = [&](const EscalationEvent &e) { panelEvents.append(e); };

    island->ack(kLinked);
    island->ack(kLinked);             // a double click, while the first is being recorded
    panel->markUnavailable(kLinked);  // the other surface, while it is being recorded
    // Three answers were given, but one recording is under way: the other two wait for its
    // outcome. The count is asked of the class, not of one repository.
    EXPECT_EQ(AnswerOnceEscalationRepository::recordingsUnderWay(), 1);
    ASSERT_TRUE(test::waitUntil([] { return AnswerOnceEscalationRepository::recordingsUnderWay() == 0; }, 2min));
    // Every answer ends its own prompt, so the island reports twice, for the click and the double
    // click, and the panel once.
    EXPECT_EQ(islandEvents.size(), 2);
    EXPECT_EQ(panelEvents.size(), 1);
    panel->markUnavailable(kLinked);  // and once it is recorded
    ASSERT_TRUE(test::waitUntil([&] { return panelEvents.size() == 2; }, 2min));
    // Gives a recording that was sent by mistake time to reach the fake before its calls are
    // counted.
    settle();
    ASSERT_EQ(repository->calls.size(), 1);
    EXPECT_EQ(repository->calls[0].action, EscalationAction::ack);
    EXPECT_TRUE(guarded->isAnswered(kLinked.id));
    // A list of two equal events, one for the answer given during the recording and one for the
    // answer given after it.
    EXPECT_EQ(panelEvents, QList<EscalationEvent>(2, EscalationEvent::dismissed(kLinked.id)));
    EXPECT_FALSE(panel->actionFailed());

    repository->fail = true;
    island->dismiss(kBare);
    EXPECT_EQ(AnswerOnceEscalationRepository::recordingsUnderWay(), 1);
    ASSERT_TRUE(test::waitUntil([] { return AnswerOnceEscalationRepository::recordingsUnderWay() == 0; }, 2min));
    EXPECT_TRUE(island->actionFailed());
    // A failed answer isn't remembered as given, which is what lets the other surface send its own
    // below.
    EXPECT_FALSE(guarded->isAnswered(kBare.id));
    repository->fail = false;
    panel->markUnavailable(kBare);
    ASSERT_TRUE(test::waitUntil([&] { return panelEvents.size() == 3; }, 2min));
    // The ack of kLinked, the failed dismiss of kBare and the panel's nack, in that order, so the
    // last one is at index 2.
    ASSERT_EQ(repository->calls.size(), 3);
    EXPECT_EQ(repository->calls[2].action, EscalationAction::nack);
}
