/*
 * Checks how the island picks a page's header and what going back from it does. The first tests
 * compare plain values: a ContentType goes into headerConfig, and its title, back destination,
 * incident actions and button flags are held against a table, while an Event goes into
 * eventPageFor. The fixture tests then run an opened IslandViewModel over fakes: they bring it to
 * a page, hand a back destination to resolveBack and read the model's content and status. The
 * model, the notification handler and the store work on shared objects, so the fixture builds them
 * in a fixed order.
 */
#include "island/IslandContentRouting.h"
#include "island/IslandViewModel.h"
#include "state/AppWarningManager.h"
#include "state/FakeRepositories.h"
#include "state/IncidentState.h"
#include "state/NotificationHandler.h"
#include "state/NotificationTestSupport.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using Title = HeaderConfig::TitleStyle;
using Back = HeaderConfig::BackDestination;

namespace {

// The Slack link gives the header actions an optional field that holds a value, so a link lost on
// the way shows up as a difference.
Incident linkedIncident()
{
    Incident incident = makeIncident(QStringLiteral("inc-1"), QStringLiteral("INC-7"));
    incident.slackChannelURL = QStringLiteral("https://example.slack.com/archives/C1");
    return incident;
}

TEST(IslandHeaderConfig, HeaderActionsOfAHeaderInfoTakeTheInfosOwnFields)
{
    const Incident incident = linkedIncident();
    IncidentHeaderInfo info(incident);
    // The info's fields win over the incident's: the header acts on what the page was given.
    info.id = QStringLiteral("inc-other");
    // A cleared link must stay cleared: falling back to the incident's own Slack URL, which is
    // still set, would fail the check below.
    info.slackChannelURL = std::nullopt;
    info.msTeamsChannelURL = QStringLiteral("https://teams.example/c");
    info.permalink = QStringLiteral("https://example/p");
    const IncidentHeaderActions actions = info.headerActions();
    EXPECT_EQ(actions.incidentId, "inc-other");
    EXPECT_EQ(actions.slackChannelURL, std::nullopt);
    EXPECT_EQ(actions.msTeamsChannelURL, QStringLiteral("https://teams.example/c"));
    // The incident travels along whole, so the actions can name "inc-other" as their id and still
    // carry the original incident.
    EXPECT_EQ(actions.incident, incident);
    // Unchanged fields give the same value as the incident's own actions.
    EXPECT_EQ(IncidentHeaderInfo(incident).headerActions(), IncidentHeaderActions::fromIncident(incident));
}

TEST(IslandHeaderConfig, EveryPage)
{
    const Incident incident = linkedIncident();
    const IncidentHeaderInfo info(incident);
    const IncidentHeaderActions actions = IncidentHeaderActions::fromIncident(incident);
    Escalation unlinked = makeEscalation(QStringLiteral("esc-1"));
    // Copied before the incident is attached, so the two prompts differ only in their link, and so
    // does whatever differs in their headers.
    Escalation linked = unlinked;
    linked.incident = incident;
    linked.incidentId = incident.id;

    struct Case {
        const char *name;
        ContentType content;
        Title title;
        Back back;
        std::optional<IncidentHeaderActions> actions;
        bool gear, close, pin;
    };
    // The prompt rows show the title's fallback: a linked escalation takes its incident's
    // reference, "INC-7", an unlinked one shows "Escalation esc-1". The settings pages lead back
    // to the menu, while the menu has a destination of its own, incidentsFromMenu. Nothing checks
    // that the table is complete, so a new kind of content needs a row added by hand.
    const QList<Case> cases = {
        {"detail", ContentType::incidentDetail(info), Title::copyableReference("INC-7"), Back::incidents, actions,
         true, false, true},
        {"detail expanded", ContentType::incidentDetailExpanded(info), Title::copyableReference("INC-7"),
         Back::incidents, actions, true, false, true},
        {"unlinked prompt", ContentType::escalationPrompt(unlinked), Title::incidentReference("Escalation esc-1"),
         Back::none, std::nullopt, false, true, false},
        {"linked prompt", ContentType::escalationPrompt(linked), Title::incidentReference("INC-7"), Back::none,
         actions, false, true, false},
        {"test", ContentType::testNotification({}), Title::none(), Back::none, std::nullopt, false, true, false},
        {"event", ContentType::eventExpanded(incident, makeEvent("ev-1")), Title::incidentReference("INC-7"),
         Back::none, actions, false, true, true},
        {"pinning", ContentType::pinning(incident), Title::incidentReference("INC-7"), Back::none, actions, false,
         false, true},
        {"list", ContentType::incidents(), Title::flameWithText("Incidents"), Back::none, std::nullopt, true, false,
         true},
        {"menu", ContentType::menu(), Title::text("Settings"), Back::incidentsFromMenu, std::nullopt, false, false,
         true},
        {"terminal", ContentType::terminalSettings(), Title::text("Manage workspace"), Back::menu, std::nullopt,
         false, false, true},
        {"display", ContentType::displaySelection(), Title::text("Switch display"), Back::menu, std::nullopt, false,
         false, true},
        {"help", ContentType::mcpHelp(), Title::text("Problems with MCP?"), Back::menu, std::nullopt, false, false,
         true},
        {"updates", ContentType::updateSettings(), Title::text("Manage updates"), Back::menu, std::nullopt, false,
         false, true},
        {"welcome", ContentType::welcome(), Title::none(), Back::none, std::nullopt, false, false, true},
    };
    for (const Case &c : cases) {
        // A failed EXPECT does not end the loop; the trace tells which row it came from.
        SCOPED_TRACE(c.name);
        const HeaderConfig config = IslandContentRouting::headerConfig(c.content);
        EXPECT_EQ(config.title, c.title);
        EXPECT_EQ(config.back, c.back);
        EXPECT_EQ(config.incidentActions, c.actions);
        EXPECT_EQ(config.showsGearButton, c.gear);
        EXPECT_EQ(config.showsCloseButton, c.close);
        EXPECT_EQ(config.showsPinButton, c.pin);
    }
}

TEST(IslandEventPage, OnlyHypothesisUpdatesTakeTheHypothesisPage)
{
    using Page = IslandContentRouting::EventPage;
    EXPECT_EQ(IslandContentRouting::eventPageFor(makeEvent("e", EventType::investigationHypothesisUpdate)),
              Page::hypothesis);
    EXPECT_EQ(IslandContentRouting::eventPageFor(makeEvent("e", EventType::slackMessage)), Page::event);
    // A type the app does not know must still get a page, the plain event one.
    EXPECT_EQ(IslandContentRouting::eventPageFor(makeEvent("e", EventType::unknown)), Page::event);
}

// An opened island on one 1920 x 1080 fake screen. The handler and the model share one manual
// timer source, which no test here advances.
class IslandBackTest : public LoggingFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the model lives inside its span.
        LoggingFixture::SetUp();
        store->configure(incidents, {});
        model = IslandViewModel::create(FakeScreens::make("eDP-1", "S1", QRect(0, 0, 1920, 1080)), store, incidents,
                                        handler, std::make_shared<AppWarningManager>(), timers);
        model->open();
    }
    void TearDown() override
    {
        model.reset();
        LoggingFixture::TearDown();
    }

    ScopedTempHome home;
    FakePointerSource pointer;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<PinByIdRepository> incidents = std::make_shared<PinByIdRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    // Members are initialised in declaration order and this initialiser reads store and timers, so
    // both must stay declared above it.
    std::shared_ptr<NotificationHandler> handler =
        NotificationHandler::create(std::make_shared<RecordingEscalationRepository>(), store, timers);
    std::shared_ptr<IslandViewModel> model;
};

// The cases share one model, so each starts where the last one ended: "display to menu" begins on
// the menu that "terminal to menu" went back to. In the last row the list's destination is
// Back::none, and resolving that must change nothing.
TEST_F(IslandBackTest, BackFollowsTheHeaderOfEachPage)
{
    const Incident incident = linkedIncident();
    struct Case {
        const char *name;
        std::function<void(IslandViewModel &)> reach;
        ContentType expected;
    };
    const QList<Case> cases = {
        {"detail to list", [&](auto &m) { m.selectIncident(incident); }, ContentType::incidents()},
        {"menu to list", [](auto &m) { m.navigateToMenu(); }, ContentType::incidents()},
        {"terminal to menu", [](auto &m) { m.showTerminalSettings(); }, ContentType::menu()},
        {"display to menu", [](auto &m) { m.showDisplaySelection(); }, ContentType::menu()},
        {"help to menu", [](auto &m) { m.showMCPHelp(); }, ContentType::menu()},
        {"updates to menu", [](auto &m) { m.showUpdateSettings(); }, ContentType::menu()},
        {"list stays", [](auto &m) { m.deselectIncident(); }, ContentType::incidents()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.reach(*model);
        // The destination is read from the page now showing, which tests the table and the action
        // as a pair: after selectIncident it is Back::incidents, and resolving that must bring the
        // list.
        IslandContentRouting::resolveBack(IslandContentRouting::headerConfig(model->contentType()).back, *model);
        EXPECT_EQ(model->contentType(), c.expected);
        EXPECT_EQ(model->status(), IslandStatus::opened);
    }
}

TEST_F(IslandBackTest, DismissEventDestinationDismissesWithTracking)
{
    const Incident incident = linkedIncident();
    handler->showEventNotification(incident, makeEvent("ev-1"));
    // Passed by hand, because no page in the header table yields this destination. Unlike the ones
    // above, it closes the island and records a dismissal.
    IslandContentRouting::resolveBack(Back::dismissEvent, *model);
    EXPECT_EQ(model->status(), IslandStatus::closed);
    EXPECT_TRUE(analytics->names().contains(QStringLiteral("event_notification.dismissed")));
}

} // namespace
