/*
 * Exercises the island's view model against a real notification handler, incident store and
 * warning manager, with fakes for the pointer, dialogs, analytics, repository and clock. Pins,
 * pages, presses and notices go in through those collaborators or the model's own operations, and
 * the tests read back the status, page, sizes and window phase. The handler, the model and the
 * window phase controller share one manual clock, so advancing it moves countdowns, hover delays
 * and window phases together. Answers that arrive through coroutines are awaited with waitUntil
 * instead. A window phase has to be finished before a test relies on the settled window.
 */
#include "core/EscalationService.h"
#include "island/IslandViewModel.h"
#include "base/EventMonitors.h"
#include "island/WindowPhaseController.h"
#include "state/AppWarningManager.h"
#include "state/FakeRepositories.h"
#include "state/IncidentState.h"
#include "state/NotificationCoordinator.h"
#include "state/NotificationHandler.h"
#include "state/NotificationTestSupport.h"
#include "support/AwaitTask.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;
using Kind = ContentType::Kind;

namespace {

// A 1920 × 1080 screen with a 32-point top panel: the island's bar is 224 × 32, centred
// (x 848 to 1072). Clicks are placed through the fake pointer's cursor.
class IslandViewModelTest : public LoggingFixture {
protected:
    // Builds the object graph in dependency order: the store gets its repository and the monitors
    // run before the model is created, since the model takes its presses from those monitors.
    void SetUp() override
    {
        LoggingFixture::SetUp();
        store->configure(incidents, {});
        // The island's pointer stream on this test's fake pointer (the island window starts it
        // in the app).
        EventMonitors::shared().start();
        model = IslandViewModel::create(screen, store, incidents, handler, warnings, timers);
        // Both callbacks read the fixture's members when they are called, so a test can change
        // modal or windowFrame halfway through and the next press sees the new value.
        model->hasModalWindow = [this] { return modal; };
        model->windowFrameProvider = [this] { return windowFrame; };
        // The model and the phase controller are linked both ways: here the controller reports its
        // phases to the model, and in the next line the model gets the controller as the target of
        // its open and close requests.
        phases.setObserver(model.get(), model.get());
        model->setWindowIntent(&phases, &phases);
    }

    // Reverses the set-up: the model goes first, while the monitors it subscribed to are still
    // running, then the shared monitors stop so that no later test inherits this test's fake
    // pointer.
    void TearDown() override
    {
        model.reset();
        EventMonitors::shared().stop();
        LoggingFixture::TearDown();
    }

    // Pins with an empty event list. The tests read the page straight after this call, so the
    // model has to follow the store synchronously.
    void pin(const Incident &incident) { store->setPinnedIncident(incident, QList<Event>{}, false); }
    // 600 ms is enough to finish an expansion or a collapse. It also uses up 600 ms of every other
    // countdown on the shared clock, which tests with exact times must count.
    void finishPhase() { timers->advance(600ms); }
    // Presses the left button at a screen position as a global event with no window, the form used
    // for presses outside our own windows. The cursor is set first because the position is also
    // read from the pointer.
    void clickAt(QPointF point)
    {
        pointer.cursor = point.toPoint();
        pointer.fireGlobal({platform::PointerEventType::leftMouseDown, pointer.cursor, nullptr});
    }
    // Opens the island, settles the window, then navigates. A page without a branch here, such as
    // the list, is simply what open() leaves in place, so asking for the list works only while
    // nothing is pinned.
    void openOn(const ContentType &page)
    {
        model->open();
        finishPhase();
        if (page.kind() == Kind::escalationPrompt)
            model->presentEscalation(page.escalation());
        else if (page.kind() == Kind::eventExpanded)
            model->presentEventNotification(page.incident(), page.event());
        else if (page.kind() == Kind::menu)
            model->navigateToMenu();
        else if (page.kind() == Kind::incidentDetail)
            model->selectIncident(page.incident());
    }
    QStringList eventNames() const { return analytics->names(); }

    ScopedTempHome home;
    FakePointerSource pointer;
    FakeDialogs dialogs;
    // The available area starts at y = 32, and that panel height is what gives the bar its height
    // of 32 in the sizing tests.
    platform::ScreenInfo screen = FakeScreens::make(QStringLiteral("eDP-1"), QStringLiteral("S1"),
                                                    QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048));
    // Declared ahead of the handler and the phase controller because their initialisers take it,
    // and members are initialised in the order of declaration. The same holds for escalations and
    // store, which the handler also needs.
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<RecordingEscalationRepository> escalations = std::make_shared<RecordingEscalationRepository>();
    std::shared_ptr<PinByIdRepository> incidents = std::make_shared<PinByIdRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    std::shared_ptr<NotificationHandler> handler = NotificationHandler::create(escalations, store, timers);
    std::shared_ptr<AppWarningManager> warnings = std::make_shared<AppWarningManager>();
    WindowPhaseController phases{timers};
    std::shared_ptr<IslandViewModel> model;
    bool modal = false;
    // In screen coordinates this spans x 700 to 1220 and y 0 to 400, centred on x = 960 like the
    // bar. The click tests depend on these edges.
    QRectF windowFrame{700, 0, 520, 400};
    const Incident checkout = makeIncident(QStringLiteral("inc-1"));
    const Incident billing = makeIncident(QStringLiteral("inc-2"), QStringLiteral("INC-8"), QStringLiteral("Billing"));
};

// ---- navigation and presentation ------------------------------------------------------------

TEST_F(IslandViewModelTest, RegistersAsTheHandlersPresenterAndStartsClosedOnTheList)
{
    // The presenter is compared by address here and must be null once the model is reset below, so
    // the handler must not keep the model alive.
    EXPECT_EQ(handler->presenter().get(), model.get());
    EXPECT_EQ(model->status(), IslandStatus::closed);
    EXPECT_EQ(model->contentType(), ContentType::incidents());
    EXPECT_TRUE(model->appearsCollapsed());
    EXPECT_EQ(pointer.monitorCount(platform::PointerEventType::leftMouseDown), 2);
    model.reset();
    // The shared monitors stay (the island's window started them); the view model's
    // subscription went with it, so a later press reaches nothing.
    clickAt({960, 10});
    EXPECT_EQ(handler->presenter(), nullptr);
}

// A second open() on an open island must add no second report. The one report carries the id of
// the pinned incident.
TEST_F(IslandViewModelTest, OpenExpandsAndReportsOnlyFromClosed)
{
    pin(checkout);
    model->open();
    EXPECT_EQ(model->status(), IslandStatus::opened);
    EXPECT_EQ(phases.phase(), WindowPhase::expanding);
    EXPECT_EQ(model->contentType(), ContentType::pinning(checkout)); // the page is not changed
    model->open();
    ASSERT_EQ(analytics->events.size(), 1);
    EXPECT_EQ(analytics->events[0].value(QStringLiteral("event_name")), QStringLiteral("island.opened"));
    EXPECT_EQ(analytics->events[0].value(QStringLiteral("incident_id")), QStringLiteral("inc-1"));
}

// The home page depends on the pin: the list without one, the pinned bar with one. Both are
// checked, the second with a pin that arrives while the menu is on screen.
TEST_F(IslandViewModelTest, CloseCollapsesAndReturnsToTheHomePage)
{
    openOn(ContentType::menu());
    model->close();
    EXPECT_EQ(model->status(), IslandStatus::closed);
    EXPECT_EQ(phases.phase(), WindowPhase::collapsing);
    EXPECT_EQ(model->contentType(), ContentType::incidents());

    // A pin made while open does not change the page; closing shows the pinned bar.
    finishPhase();
    openOn(ContentType::menu());
    pin(checkout);
    EXPECT_EQ(model->contentType(), ContentType::menu());
    model->close();
    EXPECT_EQ(model->contentType(), ContentType::pinning(checkout));
}

// Each row opens the island on one page, runs one operation and compares the page that results.
// Rows whose expected page equals the starting page check that the operation is ignored there.
TEST_F(IslandViewModelTest, NavigationOperations)
{
    const IncidentHeaderInfo info(checkout);
    struct Case {
        const char *name;
        ContentType from;
        std::function<void(IslandViewModel &)> operation;
        ContentType expected;
    };
    // The operations take the model as a parameter, so a row needs to capture the fixture only
    // when it uses an incident from it.
    const QList<Case> cases = {
        {"select", ContentType::incidents(), [this](auto &m) { m.selectIncident(checkout); },
         ContentType::incidentDetail(info)},
        {"deselect", ContentType::incidentDetail(info), [](auto &m) { m.deselectIncident(); }, ContentType::incidents()},
        {"menu toggles on", ContentType::incidents(), [](auto &m) { m.toggleMenu(); }, ContentType::menu()},
        {"menu toggles off", ContentType::menu(), [](auto &m) { m.toggleMenu(); }, ContentType::incidents()},
        {"description opens", ContentType::incidentDetail(info), [](auto &m) { m.toggleDescription(); },
         ContentType::incidentDetailExpanded(info)},
        {"description on the menu", ContentType::menu(), [](auto &m) { m.toggleDescription(); }, ContentType::menu()},
        {"terminal", ContentType::menu(), [](auto &m) { m.showTerminalSettings(); }, ContentType::terminalSettings()},
        {"display", ContentType::menu(), [](auto &m) { m.showDisplaySelection(); }, ContentType::displaySelection()},
        {"help", ContentType::menu(), [](auto &m) { m.showMCPHelp(); }, ContentType::mcpHelp()},
        {"updates", ContentType::menu(), [](auto &m) { m.showUpdateSettings(); }, ContentType::updateSettings()},
        {"expand pin elsewhere", ContentType::menu(), [](auto &m) { m.expandPinnedIncident(); }, ContentType::menu()},
        {"view event elsewhere", ContentType::menu(), [](auto &m) { m.viewEvent(); }, ContentType::menu()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openOn(c.from);
        ASSERT_EQ(model->contentType(), c.from);
        // A non-zero measurement is put in place first, so that the check below can tell that
        // changing the page has reset it to zero.
        model->updateContentSize({600, 300});
        c.operation(*model);
        EXPECT_EQ(model->contentType(), c.expected);
        EXPECT_EQ(model->status(), IslandStatus::opened);
        // Rows that stay on their page are left out, because a measurement need not be dropped
        // when the page does not change.
        if (!(c.expected == c.from))
            EXPECT_EQ(model->measuredContentSize(), QSizeF(0, 0));
        // Closing returns the model to the list, the start that openOn relies on for the next row.
        model->close();
        finishPhase();
    }
}

// Unlike close(), which would return to the pinned bar here, leaving the menu through its toggle
// goes to the list.
TEST_F(IslandViewModelTest, ToggleMenuFromTheMenuGoesToTheListEvenWithAPin)
{
    pin(checkout);
    openOn(ContentType::menu());
    model->toggleMenu();
    EXPECT_EQ(model->contentType(), ContentType::incidents());
}

// The report names the incident that was selected, and it follows the report of the opening.
TEST_F(IslandViewModelTest, SelectingAnIncidentIsReported)
{
    openOn(ContentType::incidents());
    model->selectIncident(billing);
    EXPECT_EQ(eventNames(), QStringList({"island.opened", "incident.viewed"}));
    EXPECT_EQ(analytics->events.last().value(QStringLiteral("incident_id")), QStringLiteral("inc-2"));
}

// Works from the closed island as well: one call opens it and moves to the detail page. Only the
// opening is reported, in contrast to selectIncident, which also sends incident.viewed.
TEST_F(IslandViewModelTest, ExpandPinnedIncidentOpensItsDetailWithoutAViewEvent)
{
    pin(checkout);
    ASSERT_EQ(model->contentType(), ContentType::pinning(checkout));
    model->expandPinnedIncident();
    EXPECT_EQ(model->status(), IslandStatus::opened);
    EXPECT_EQ(model->contentType(), ContentType::incidentDetail(IncidentHeaderInfo(checkout)));
    EXPECT_EQ(eventNames(), QStringList({"island.opened"}));
}

// Replacing an event card with another page must stop the card's countdown, or it would later
// close the island under the new page.
TEST_F(IslandViewModelTest, ShowWhileOpenChangesThePageAndCancelsTheEventCountdown)
{
    openOn(ContentType::menu());
    handler->showEventNotification(checkout, makeEvent(QStringLiteral("ev-1")));
    ASSERT_TRUE(handler->notificationTimerRunning());
    model->showWelcome();
    EXPECT_EQ(model->contentType(), ContentType::welcome());
    EXPECT_EQ(model->status(), IslandStatus::opened);
    EXPECT_FALSE(handler->notificationTimerRunning());
}

// The page changes underneath, but the collapse goes on. Only the status and the phase show that
// the island was not opened again.
TEST_F(IslandViewModelTest, ShowWhileCollapsingLeavesOrdinaryPagesClosed)
{
    openOn(ContentType::menu());
    model->close();
    ASSERT_EQ(phases.phase(), WindowPhase::collapsing);
    model->showWelcome();
    EXPECT_EQ(model->contentType(), ContentType::welcome());
    EXPECT_EQ(model->status(), IslandStatus::closed);
    EXPECT_EQ(phases.phase(), WindowPhase::collapsing);
}

// The counterpart of the test above: an escalation or an event must turn a running collapse back
// into an expansion, since the user has to see it.
TEST_F(IslandViewModelTest, APageArrivingWhileCollapsingOpensTheIslandAgain)
{
    const Escalation page = makeEscalation(QStringLiteral("esc-1"));
    const Event event = makeEvent(QStringLiteral("ev-1"));
    for (const bool escalation : {true, false}) {
        SCOPED_TRACE(escalation ? "escalation" : "event");
        openOn(ContentType::menu());
        model->close();
        ASSERT_EQ(phases.phase(), WindowPhase::collapsing);
        if (escalation)
            handler->showEscalationPrompt(page);
        else
            handler->showEventNotification(checkout, event);
        EXPECT_EQ(model->status(), IslandStatus::opened);
        EXPECT_EQ(phases.phase(), WindowPhase::expanding);
        finishPhase();
        EXPECT_EQ(phases.phase(), WindowPhase::expanded);
        EXPECT_EQ(model->contentType(),
                  escalation ? ContentType::escalationPrompt(page) : ContentType::eventExpanded(checkout, event));
        // Clears the handler before closing, so that the second round does not start with the
        // first round's page still active.
        handler->clearNotificationState();
        model->close();
        finishPhase();
    }
}

TEST_F(IslandViewModelTest, WithoutAWindowTheStatusStillFollows)
{
    // With both window links removed, the collapsed look has to follow the status directly. The
    // phase controller, no longer told anything, stays at collapsed.
    model->setWindowIntent(nullptr, nullptr);
    model->open();
    EXPECT_EQ(model->status(), IslandStatus::opened);
    EXPECT_FALSE(model->appearsCollapsed());
    model->close();
    EXPECT_TRUE(model->appearsCollapsed());
    EXPECT_EQ(phases.phase(), WindowPhase::collapsed);
}

// ---- the presenter role ---------------------------------------------------------------------

TEST_F(IslandViewModelTest, AnEscalationOpensThePromptAndItsClearingClosesIt)
{
    // Pinned beforehand so that the closing at the end has to land on the pinned bar and not on
    // the plain list.
    pin(checkout);
    const Escalation page = makeEscalation(QStringLiteral("esc-1"));
    handler->showEscalationPrompt(page);
    EXPECT_EQ(model->status(), IslandStatus::opened);
    EXPECT_EQ(model->contentType(), ContentType::escalationPrompt(page));
    EXPECT_TRUE(handler->escalationService()->timerRunning());
    handler->clearEscalation(page.id);
    EXPECT_EQ(model->status(), IslandStatus::closed);
    EXPECT_EQ(model->contentType(), ContentType::pinning(checkout));
}

// Dismissing a prompt is asynchronous: the model hands it on, the repository records the
// dismissal, and the island closes after that. This is why the status is still opened right after
// the call.
TEST_F(IslandViewModelTest, DismissingThePromptRecordsItAndThePipelineCloses)
{
    const Escalation page = makeEscalation(QStringLiteral("esc-1"));
    handler->showEscalationPrompt(page);
    finishPhase();
    model->dismissEvent(true);
    EXPECT_EQ(model->status(), IslandStatus::opened); // not closed here
    // Although the argument asks for tracking, a prompt must send no event_notification report;
    // those belong to event cards.
    EXPECT_TRUE(eventNames().filter(QStringLiteral("event_notification")).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return model->status() == IslandStatus::closed; }));
    ASSERT_EQ(escalations->calls.size(), 1);
    EXPECT_EQ(escalations->calls[0].action, EscalationAction::dismiss);
    EXPECT_FALSE(handler->activeEscalation());
}

// The clock starts at the showing and no phase is finished in between, so the card has to be gone
// 15 seconds after it appeared.
TEST_F(IslandViewModelTest, AnEventCardClosesByItselfAfterItsCountdown)
{
    const Event event = makeEvent(QStringLiteral("ev-1"));
    handler->showEventNotification(checkout, event);
    EXPECT_EQ(model->contentType(), ContentType::eventExpanded(checkout, event));
    EXPECT_EQ(model->status(), IslandStatus::opened);
    timers->advance(15s);
    EXPECT_EQ(model->status(), IslandStatus::closed);
}

// Unlike a prompt, an event card closes at once when dismissed. The argument decides only whether
// a report is sent, not whether the handler is cleared.
TEST_F(IslandViewModelTest, DismissingAnEventClearsTheHandlerAndReportsWhenAsked)
{
    const Event event = makeEvent(QStringLiteral("ev-1"), EventType::slackMessage);
    for (const bool track : {true, false}) {
        SCOPED_TRACE(track);
        // Emptied before the card is shown, so the single report expected below also proves that
        // an island opened by the handler does not send island.opened.
        analytics->events.clear();
        handler->showEventNotification(checkout, event);
        model->dismissEvent(track);
        EXPECT_EQ(model->status(), IslandStatus::closed);
        EXPECT_FALSE(handler->activeEventNotification());
        EXPECT_FALSE(handler->notificationTimerRunning());
        if (track) {
            ASSERT_EQ(analytics->events.size(), 1);
            const QVariantMap &sent = analytics->events[0];
            EXPECT_EQ(sent.value(QStringLiteral("event_name")), QStringLiteral("event_notification.dismissed"));
            EXPECT_EQ(sent.value(QStringLiteral("incident_id")), QStringLiteral("inc-1"));
            EXPECT_EQ(sent.value(QStringLiteral("event_id")), QStringLiteral("ev-1"));
            EXPECT_EQ(sent.value(QStringLiteral("event_type")), event.type.rawValue());
        } else {
            EXPECT_TRUE(analytics->events.isEmpty());
        }
        finishPhase();
    }
}

// Viewing trades the card for the incident's detail page and clears the handler's event. The 20
// seconds at the end go past the card's 15-second countdown, so a countdown left running would
// close the island and fail the test.
TEST_F(IslandViewModelTest, ViewingAnEventOpensItsIncidentAndKeepsTheIslandOpen)
{
    handler->showEventNotification(checkout, makeEvent(QStringLiteral("ev-1")));
    model->viewEvent();
    EXPECT_EQ(model->contentType(), ContentType::incidentDetail(IncidentHeaderInfo(checkout)));
    EXPECT_EQ(model->status(), IslandStatus::opened);
    EXPECT_FALSE(handler->activeEventNotification());
    timers->advance(20s);
    EXPECT_EQ(model->status(), IslandStatus::opened);
}

// ---- the store ------------------------------------------------------------------------------

TEST_F(IslandViewModelTest, ThePinnedBarFollowsThePinOnlyWhileCollapsed)
{
    pin(checkout);
    EXPECT_EQ(model->contentType(), ContentType::pinning(checkout));
    Incident renamed = checkout;
    // The id stays the same and only the name changes, so pinning again has to refresh the bar's
    // incident even though it is already pinned.
    renamed.name = QStringLiteral("Checkout recovered");
    pin(renamed);
    EXPECT_EQ(model->contentType(), ContentType::pinning(renamed));

    openOn(ContentType::menu());
    // With the menu open the new pin must leave the page alone. It shows up only after close(),
    // which then has to take the latest pin, not the one the island was opened with.
    pin(billing);
    EXPECT_EQ(model->contentType(), ContentType::menu());
    model->close();
    finishPhase();
    EXPECT_EQ(model->contentType(), ContentType::pinning(billing));

    store->clearPinnedIncident();
    EXPECT_EQ(model->contentType(), ContentType::incidents());
}

// The delay is 2.5 seconds and starts when there is something to show, not when the welcome page
// appears. Here the first 3 seconds pass with an empty store, the pin arrives, the page still
// holds 2400 ms later and changes at 2500 ms.
TEST_F(IslandViewModelTest, WelcomeMovesToTheListOnceThereIsSomethingToShow)
{
    model->showWelcome();
    timers->advance(3s);
    EXPECT_EQ(model->contentType(), ContentType::welcome()); // nothing loaded yet

    pin(checkout);
    timers->advance(2400ms);
    EXPECT_EQ(model->contentType(), ContentType::welcome());
    timers->advance(100ms);
    EXPECT_EQ(model->contentType(), ContentType::incidents());

    // Navigating away before the delay keeps the page the user chose.
    model->showWelcome();
    model->navigateToMenu();
    timers->advance(3s);
    EXPECT_EQ(model->contentType(), ContentType::menu());
}

TEST_F(IslandViewModelTest, NewNoticesDropTheMeasurement)
{
    openOn(ContentType::menu());
    model->updateContentSize({600, 300});
    // Attached after the page and the measurement are in place, so it counts only the signals the
    // notice causes. One is enough, as the exact number is not part of the rule.
    QSignalSpy changed(model.get(), &IslandViewModel::changed);
    PluginNotice notice;
    notice.key = QStringLiteral("conflicting_plugin_key");
    warnings->update({notice});
    EXPECT_EQ(model->measuredContentSize(), QSizeF(0, 0));
    EXPECT_GE(changed.count(), 1);
}

// ---- test notifications ---------------------------------------------------------------------

TEST_F(IslandViewModelTest, EachTestNotificationOutcome)
{
    TestNotification text;
    text.title = QStringLiteral("Test alert");
    TestNotificationOutcome outcome = TestNotificationOutcome::sent(text);
    // The sender reads outcome by reference each time it runs, so assigning a new value below
    // changes the answer to the next send without replacing the callback.
    model->onSendTestNotification = [&]() -> QCoro::Task<TestNotificationOutcome> { co_return outcome; };

    model->sendTestNotification();
    // The outcome comes back through a coroutine, so the page cannot be expected immediately after
    // the send.
    ASSERT_TRUE(waitUntil([&] { return model->contentType().kind() == Kind::testNotification; }));
    EXPECT_EQ(model->contentType().notification(), text);
    EXPECT_EQ(model->status(), IslandStatus::opened);
    bool bannerCleared = false;
    model->onClearTestBanner = [&] { bannerCleared = true; };
    // Dismissing has two effects that are checked together: the banner callback runs and the
    // island closes.
    model->dismissTestNotification();
    EXPECT_TRUE(bannerCleared);
    EXPECT_EQ(model->status(), IslandStatus::closed);

    for (const auto &refused :
         {TestNotificationOutcome::notificationsMuted(), TestNotificationOutcome::existingEscalationActive()}) {
        // Cleared before each send. Otherwise the wait below would be satisfied by the dialog of
        // the previous round.
        dialogs.shown.clear();
        outcome = refused;
        model->sendTestNotification();
        ASSERT_TRUE(waitUntil([&] { return !dialogs.shown.isEmpty(); }));
        EXPECT_EQ(dialogs.shown[0].title, refused.alert()->title);
        EXPECT_EQ(dialogs.shown[0].message, refused.alert()->message);
        EXPECT_TRUE(dialogs.shown[0].alwaysOnTop);
    }

    // Notifications off: "Open Settings" only where the desktop's panel can be opened.
    outcome = TestNotificationOutcome::systemNotificationsDenied();
    dialogs.shown.clear();
    model->sendTestNotification();
    ASSERT_TRUE(waitUntil([&] { return !dialogs.shown.isEmpty(); }));
    EXPECT_EQ(dialogs.shown[0].buttons, QStringList({"OK"}));

    int settingsOpened = 0;
    // Setting this callback is what changes the dialog from a lone OK button to Open Settings and
    // Cancel.
    model->onOpenNotificationSettings = [&] { ++settingsOpened; };
    // One round for each answer. The total of 1 after both shows that only one of the two answers
    // leads to the settings.
    for (const int answer : {1, 0}) {
        dialogs.shown.clear();
        dialogs.answers = {answer};
        model->sendTestNotification();
        ASSERT_TRUE(waitUntil([&] { return !dialogs.shown.isEmpty(); }));
        EXPECT_EQ(dialogs.shown[0].buttons, QStringList({"Open Settings", "Cancel"}));
        EXPECT_TRUE(dialogs.shown[0].message.contains(QStringLiteral("notification settings")));
    }
    EXPECT_EQ(settingsOpened, 1);
}

// Neither call has anything to act on: no sender callback is set, and the page is not the test
// notification. Both must return without a dialog or a change of status.
TEST_F(IslandViewModelTest, WithoutASenderATestDoesNothing)
{
    model->sendTestNotification();
    model->dismissTestNotification(); // not on that page: nothing
    EXPECT_EQ(model->status(), IslandStatus::closed);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// ---- sizing ---------------------------------------------------------------------------------

TEST_F(IslandViewModelTest, CollapsedSizeIsTheBarOrThePinnedBar)
{
    // A pin widens the collapsed bar from 224 to 440 but leaves its height at the panel's 32.
    EXPECT_EQ(model->effectiveCollapsedSize(), QSizeF(224, 32));
    pin(checkout);
    EXPECT_EQ(model->effectiveCollapsedSize(), QSizeF(440, 32));
}

// The size is looked up in three steps: the live measurement, then the last measurement if it
// belongs to the same page, then a preferred size for the page. The bar's 32 points are taken off
// the height each time, so a measured 300 gives 268.
TEST_F(IslandViewModelTest, ExpandedSizeTakesTheLiveMeasurementThenTheCacheThenThePreferredSize)
{
    openOn(ContentType::menu());
    EXPECT_EQ(model->effectiveExpandedSize(), QSizeF(562, 320 - 32)); // fallback
    model->updateContentSize({600, 300});
    EXPECT_EQ(model->effectiveExpandedSize(), QSizeF(600, 300 - 32)); // live
    model->showMCPHelp();
    EXPECT_EQ(model->effectiveExpandedSize(), QSizeF(562, 320 - 32)); // another page: fallback
    model->navigateToMenu();
    // Coming back to the menu does not restore the live measurement. It stays zero, and the next
    // line gets its size from the cache alone.
    EXPECT_EQ(model->measuredContentSize(), QSizeF(0, 0));
    EXPECT_EQ(model->effectiveExpandedSize(), QSizeF(600, 300 - 32)); // the cache: same page
    // A measured width of 400 is raised to the minimum of 490, while the height is used as
    // measured, less the bar: 250 - 32 = 218.
    model->updateContentSize({400, 250});
    EXPECT_EQ(model->effectiveExpandedSize(), QSizeF(490, 250 - 32)); // at least 490 wide
    model->showMCPHelp();
    model->navigateToMenu();
    EXPECT_EQ(model->effectiveExpandedSize(), QSizeF(490, 250 - 32)); // cache
    // An explicit reset drops the cache as well as the live size, so the menu falls back to its
    // preferred size. Navigation drops only the live one.
    model->resetMeasuredContentSize();
    EXPECT_EQ(model->effectiveExpandedSize(), QSizeF(562, 320 - 32));
    // Matches the log line of the lookup from the cache made before the reset, with the same 250 -
    // 32 = 218.
    EXPECT_TRUE(!breadcrumbs->messagesContaining(QStringLiteral("[SIZE] effectiveExpanded: src=cache measured=250h result=218h "
                                                     "notch=32 content=menu")).isEmpty());
}

// Both pages are incident details, but for different incidents. The height of 500 measured for the
// first must not be used for the second, which gets the preferred 400 - 32 = 368.
TEST_F(IslandViewModelTest, TheCacheComparesWholePages)
{
    openOn(ContentType::incidentDetail(IncidentHeaderInfo(checkout)));
    model->updateContentSize({600, 500});
    model->selectIncident(billing);
    EXPECT_EQ(model->effectiveExpandedSize(), QSizeF(562, 400 - 32));
}

// A closed island must keep neither the live size nor a cached one, as either could size the next
// opening wrongly. The refusal is logged with the status and the size.
TEST_F(IslandViewModelTest, MeasurementsOfTheClosedIslandAreRejected)
{
    model->updateContentSize({600, 300});
    EXPECT_EQ(model->measuredContentSize(), QSizeF(0, 0));
    EXPECT_FALSE(model->lastMeasurement());
    EXPECT_TRUE(!breadcrumbs->messagesContaining(QStringLiteral("[SIZE] updateContentSize REJECTED: status=closed size=600x300")).isEmpty());
}

// The live size has to last through the collapse and goes only when the window reports that it has
// collapsed. The cached measurement survives, ready for the next opening on the same page.
TEST_F(IslandViewModelTest, TheMeasurementIsDroppedWhenTheWindowHasCollapsed)
{
    openOn(ContentType::menu());
    model->updateContentSize({600, 300});
    model->close();
    EXPECT_EQ(model->measuredContentSize(), QSizeF(600, 300)); // still collapsing
    finishPhase();
    EXPECT_EQ(model->measuredContentSize(), QSizeF(0, 0));
    EXPECT_TRUE(model->lastMeasurement());
}

TEST_F(IslandViewModelTest, SizeChangesAreAnnouncedOnlyWhenSomethingChanged)
{
    int announced = 0;
    QObject context;
    model->connectSizeDidChange(&context, [&] { ++announced; });
    openOn(ContentType::menu());
    // Taken as a baseline because the number of announcements during opening is not fixed. The
    // checks below count from here.
    const int afterMenu = announced;
    EXPECT_GE(afterMenu, 1);
    model->updateContentSize({600, 300});
    EXPECT_EQ(announced, afterMenu + 1);
    // Repeating the same size must announce nothing, so of these two calls only the navigation
    // adds one.
    model->updateContentSize({600, 300});
    model->navigateToMenu();
    EXPECT_EQ(announced, afterMenu + 2); // the navigation zeroed the size; the page is equal
}

TEST_F(IslandViewModelTest, GeometryFollowsTheScreen)
{
    platform::ScreenInfo other = FakeScreens::make(QStringLiteral("HDMI-1"), QStringLiteral("S2"),
                                                   QRect(1920, 0, 2560, 1440), QRect(1920, 40, 2560, 1400));
    QSignalSpy changed(model.get(), &IslandViewModel::geometryChanged);
    model->screenDidChange(other);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->geometry().screenRect, QRectF(1920, 0, 2560, 1440));
    // The notch rectangle is relative to its screen: x is (2560 - 224) / 2 = 1168, without the
    // 1920 offset of the second screen. The height of 40 comes from that screen's panel.
    EXPECT_EQ(model->geometry().deviceNotchRect, QRectF((2560 - 224) / 2.0, 0, 224, 40));
    EXPECT_FALSE(model->hasPhysicalNotch());
    EXPECT_EQ(model->effectiveCollapsedSize(), QSizeF(224, 40));

    // Set without another screenDidChange, to show that the collapsed size looks up the notch when
    // it is read and does not depend on the earlier geometry.
    NotchScreens::setFakeNotchForTesting(NotchOverride{38, 0, 1100, 1280, 2560});
    EXPECT_EQ(model->effectiveCollapsedSize(), QSizeF(178, 38)); // refreshed when read
    EXPECT_TRUE(model->hasPhysicalNotch());
    // The override is not owned by the fixture, so it is removed here to keep it from reaching
    // later tests. The checks before it do not stop the test on failure, so this line is still
    // reached.
    NotchScreens::setFakeNotchForTesting(std::nullopt);
}

// ---- hover ----------------------------------------------------------------------------------

TEST_F(IslandViewModelTest, HoveringThePinnedBarOpensItAndLeavingClosesIt)
{
    // The hover delay is 300 ms. Leaving after 200 ms cancels it, which the extra second confirms;
    // staying for 300 ms opens the pinned incident's detail page, and leaving then closes it at
    // once.
    pin(checkout);
    model->handlePinBarHover(true);
    timers->advance(200ms);
    model->handlePinBarHover(false);
    timers->advance(1s);
    EXPECT_EQ(model->status(), IslandStatus::closed);

    model->handlePinBarHover(true);
    timers->advance(300ms);
    EXPECT_TRUE(model->isHoverExpanded());
    EXPECT_EQ(model->status(), IslandStatus::opened);
    EXPECT_EQ(model->contentType(), ContentType::incidentDetail(IncidentHeaderInfo(checkout)));
    model->handlePinBarHover(false);
    EXPECT_FALSE(model->isHoverExpanded());
    EXPECT_EQ(model->status(), IslandStatus::closed);
    finishPhase();

    // A click inside the hover-opened island keeps it open after the pointer leaves.
    model->handlePinBarHover(true);
    timers->advance(300ms);
    finishPhase();
    // The centre of the window is (960, 200), on the page and away from the notch. The press turns
    // the hover opening into an ordinary one, so leaving no longer closes it.
    clickAt(windowFrame.center());
    EXPECT_FALSE(model->isHoverExpanded());
    model->handlePinBarHover(false);
    EXPECT_EQ(model->status(), IslandStatus::opened);
}

// Two ways for a hover to come to nothing: it never starts over the plain bar, and one that is
// pending has no effect if the island is opened by other means first. In the second case the page
// must stay as it was and not jump to the detail.
TEST_F(IslandViewModelTest, HoverDoesNothingUnlessThePinnedBarIsShownClosed)
{
    model->handlePinBarHover(true); // the plain bar
    EXPECT_FALSE(model->hasPendingHoverExpand());
    pin(checkout);
    model->handlePinBarHover(true);
    model->open(); // opened before the delay ends
    timers->advance(1s);
    EXPECT_FALSE(model->isHoverExpanded());
    EXPECT_EQ(model->contentType(), ContentType::pinning(checkout));
}

// ---- clicks ---------------------------------------------------------------------------------

TEST_F(IslandViewModelTest, ClickTable)
{
    // Notch 848..1072 × 0..32; padded by 10 sideways and 5 downwards. Window 700..1220 × 0..400.
    const Escalation prompt = makeEscalation(QStringLiteral("esc-1"));
    const Event event = makeEvent(QStringLiteral("ev-1"));
    enum Page { list, escalation, eventCard, pinned, plainBar };
    // The field opened is the state the row must be in before the press, and is asserted. The
    // field expectOpen is the state after it.
    struct Case {
        const char *name;
        Page page;
        bool opened;
        QPointF at;
        bool dropdown = false;
        bool expectOpen = false;
    };
    // With its padding the notch covers x 838 to 1082 and y down to 37. So (840, 5) hits it and
    // (1083, 5) misses by one, while (1080, 35) still counts as the notch and closes the prompt.
    // On the list the window's side margins count as outside: 710 and 1210 lie within 700 to 1220
    // and still close the island.
    const QList<Case> cases = {
        {"list: left of the window", list, true, {690, 100}, false, false},
        {"list: inside the left margin", list, true, {710, 100}, false, false},
        {"list: inside the right margin", list, true, {1210, 100}, false, false},
        {"list: middle of the window", list, true, {960, 200}, false, true},
        {"list: on the notch", list, true, {960, 10}, false, false},
        {"list+dropdown: on the dropdown", list, true, {1000, 300}, true, true},
        {"list+dropdown: on the body", list, true, {960, 100}, true, true},
        {"list+dropdown: window margin outside both", list, true, {705, 390}, true, false},
        {"list+dropdown: desktop", list, true, {100, 700}, true, false},
        {"prompt: desktop", escalation, true, {100, 700}, false, true},
        {"prompt: inside the window", escalation, true, {960, 200}, false, true},
        {"prompt: beside the notch, padded", escalation, true, {1080, 35}, false, false},
        {"event: desktop", eventCard, true, {100, 700}, false, true},
        {"event: notch", eventCard, true, {960, 10}, false, true},
        {"closed: padded notch", plainBar, false, {840, 5}, false, true},
        {"closed: 11 beside the notch", plainBar, false, {1083, 5}, false, false},
        {"pinned: bar's leading part", pinned, false, {760, 10}, false, true},
        {"pinned: bar's trailing zone", pinned, false, {1100, 10}, false, false},
        {"pinned: beside the bar", pinned, false, {600, 10}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every trace of the previous row is removed before the next one is set up: the handler's
        // page, the open window, the pin and the two hit areas. The pin is cleared after the
        // collapse, so the island ends on the plain bar.
        handler->clearNotificationState();
        model->close();
        finishPhase();
        store->clearPinnedIncident();
        model->setDropdownFrameInWindow({});
        model->setNotchSizeForHitTest({0, 0});
        switch (c.page) {
        case list: openOn(ContentType::incidents()); break;
        case escalation: handler->showEscalationPrompt(prompt); break;
        case eventCard: handler->showEventNotification(checkout, event); break;
        case pinned: pin(checkout); break;
        case plainBar: break;
        }
        // Settles the expansion started by the row's page, so that the press meets a finished
        // window.
        finishPhase();
        ASSERT_EQ(model->status() == IslandStatus::opened, c.opened);
        if (c.dropdown) {
            // The dropdown frame is relative to the window at x = 700, so on screen it covers x
            // 950 to 1150 and y 250 to 350, and (1000, 300) hits it. The point (705, 390) is
            // inside the window but below the 200-high body and beside the dropdown, so it closes
            // the island.
            model->setNotchSizeForHitTest({520, 200});
            model->setDropdownFrameInWindow({250, 250, 200, 100});
        }
        clickAt(c.at);
        EXPECT_EQ(model->status() == IslandStatus::opened, c.expectOpen);
        modal = true;
        const IslandStatus before = model->status();
        // The press is picked by the current state: the desktop, which would close an open list,
        // or the notch, which would open a closed bar.
        clickAt(model->status() == IslandStatus::opened ? QPointF(100, 700) : QPointF(960, 10));
        EXPECT_EQ(model->status(), before) << "clicks under a modal window are ignored";
        // Must be switched off again, or the press of the next row would be ignored too.
        modal = false;
    }
}

// The island hears presses through the process-wide pointer monitors alone: stopped, a press on
// the notch does nothing; started (again, as a rebuilt island does), each press acts once.
TEST_F(IslandViewModelTest, PressesReachTheIslandThroughTheSharedMonitorsOnly)
{
    // Stopping removes every pointer monitor. A press that still opened the island would prove a
    // second source of presses.
    EventMonitors::shared().stop();
    EXPECT_EQ(pointer.monitorCount(), 0);
    clickAt({960, 10});
    finishPhase();
    EXPECT_EQ(model->status(), IslandStatus::closed) << "the island listened to the pointer by itself";

    EventMonitors::shared().start();
    EventMonitors::shared().start(); // replaces, never doubles
    // If the second start had added monitors to the first ones, this press would be handled twice,
    // opening the island and closing it again. Finding it open shows that it was handled once.
    clickAt({960, 10});
    finishPhase();
    EXPECT_EQ(model->status(), IslandStatus::opened);
    clickAt({960, 10});
    finishPhase();
    EXPECT_EQ(model->status(), IslandStatus::closed);
}

// After a press that changed the status, the window asks once whether to withhold it from its
// widgets. The answer is true only if that press landed in the asking window and opened or closed
// the island, and asking uses it up.
TEST_F(IslandViewModelTest, APressInOurWindowThatOpensOrClosesTheIslandIsKeptFromItsWidgets)
{
    QWindow island;
    QWindow other;
    // Differs from clickAt in firing a local event that carries the window, which is what ties the
    // press to one of our own windows.
    const auto pressIn = [&](QWindow *window, QPointF at) {
        pointer.cursor = at.toPoint();
        pointer.fireLocal({platform::PointerEventType::leftMouseDown, pointer.cursor, window});
    };
    struct Case {
        const char *name;
        bool pinned;
        bool opened;
        QPointF at;
        bool changesStatus;
    };
    const Case cases[] = {
        {"closed bar: the notch opens it", false, false, {960, 10}, true},
        {"pinned bar: its reference opens it", true, false, {760, 10}, true},
        {"pinned bar: its trailing buttons act", true, false, {1100, 10}, false},
        {"opened: the notch closes it", false, true, {960, 10}, true},
        {"opened: a press on the page acts", false, true, {960, 200}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        finishPhase(); // an expansion under way ends before the collapse starts
        model->close();
        finishPhase();
        store->clearPinnedIncident();
        if (c.pinned)
            pin(checkout);
        if (c.opened)
            openOn(ContentType::incidents());
        finishPhase();
        pressIn(&island, c.at);
        EXPECT_EQ(model->takeStatusChangingPress(&island), c.changesStatus);
        // Answered once: the release and later presses are the widgets' again.
        EXPECT_FALSE(model->takeStatusChangingPress(&island));
    }

    // A press in another of our windows that closed the island says nothing about the island's.
    openOn(ContentType::incidents());
    // The press lands in the other window and outside the island's area, so it closes the island,
    // but the island's own window must get false when it asks.
    pressIn(&other, {100, 700});
    ASSERT_EQ(model->status(), IslandStatus::closed);
    EXPECT_FALSE(model->takeStatusChangingPress(&island));
    // Presses in other applications are not ours to keep.
    finishPhase();
    // A global press has no window. It opens the island as usual, yet there is nothing to withhold
    // from the widgets.
    clickAt({960, 10});
    ASSERT_EQ(model->status(), IslandStatus::opened);
    EXPECT_FALSE(model->takeStatusChangingPress(&island));
}

// A notch click takes the prompt off screen: it no longer holds back the next page, which shows
// at once, and its time-out ends with it: no page is answered "timeout" for time it was off
// screen. A page shown again gets a whole time-out on screen, which then closes the island.
TEST_F(IslandViewModelTest, ANotchClickEndsThePromptAndItsTimeout)
{
    NotificationCoordinator coordinator;
    coordinator.addDelegate(handler);
    // Passes the handler's cleared pages on to the coordinator. Through this link it learns that
    // the first page is over and can let the second one through.
    handler->onEscalationCleared = [&](const QString &id) { coordinator.escalationCleared(id); };
    const Escalation first = makeEscalation(QStringLiteral("esc-1"));
    const Escalation second = makeEscalation(QStringLiteral("esc-2"));

    coordinator.escalationFound(first);
    finishPhase();
    // Makes sure the prompt really is showing, so that the checks after the click prove a change.
    ASSERT_TRUE(coordinator.anyDelegateShowingEscalation());
    clickAt({960, 10});
    EXPECT_EQ(model->status(), IslandStatus::closed);
    EXPECT_FALSE(coordinator.anyDelegateShowingEscalation());
    EXPECT_FALSE(handler->promptTimeoutRunning(first.id));

    timers->advance(12s);
    coordinator.escalationFound(second);
    finishPhase();
    EXPECT_EQ(model->status(), IslandStatus::opened);
    EXPECT_EQ(model->contentType(), ContentType::escalationPrompt(second));

    // The first page was shown at 0 s and the second at 12.6 s, after one phase of 600 ms and the
    // 12 s wait. Another phase has passed since, so this advance ends at exactly 300 s: the first
    // page's time-out would be due now, while the second has had only 287.4 s.
    timers->advance(300s - 12s - 600ms - 600ms); // 300 s after the first page was shown
    // The condition is never true, so this just gives pending asynchronous work 30 ms to run.
    // Without it, an empty call list could merely mean that an answer had not arrived yet.
    waitUntil([] { return false; }, 30ms);
    EXPECT_TRUE(escalations->calls.isEmpty());
    EXPECT_EQ(model->contentType(), ContentType::escalationPrompt(second));

    // The second page, taken off screen and shown again: a whole countdown from its showing,
    // and the time-out of a page that is on screen closes the island.
    clickAt({960, 10});
    // The second page's earlier countdown had 12.6 s left. If it were still running, it would end
    // within the 299 s below and record a call too early.
    handler->showEscalationPrompt(second);
    finishPhase();
    // With the 600 ms of the phase this makes 299.6 s since the page was shown again, just short
    // of 300. The further second takes it to 300.6 s and past the time-out.
    timers->advance(299s);
    waitUntil([] { return false; }, 30ms);
    EXPECT_TRUE(escalations->calls.isEmpty());
    timers->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return escalations->calls.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return model->status() == IslandStatus::closed; }));
    // The only recorded call is the time-out of the second page. The first one, ended by a notch
    // click, has left none.
    EXPECT_EQ(escalations->calls.last(), (RecordedAction{second.id, std::nullopt, EscalationAction::timeout}));
    EXPECT_FALSE(handler->activeEscalation());
}

// The model keeps neither links nor notices to itself: the link goes out through the URL opener,
// replaced here by a fake, and a dismissal must show up in the warning manager's own list.
TEST_F(IslandViewModelTest, NoticesOpenAndDismissThroughTheirOwners)
{
    FakeUrlOpener urls;
    model->openNoticeLearnMore();
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened[0].scheme(), QStringLiteral("https"));

    PluginNotice notice;
    notice.key = QStringLiteral("conflicting_plugin_key");
    warnings->update({notice});
    ASSERT_EQ(warnings->activeNotices().size(), 1);
    model->dismissNotice(notice);
    EXPECT_TRUE(warnings->activeNotices().isEmpty());
}

} // namespace
