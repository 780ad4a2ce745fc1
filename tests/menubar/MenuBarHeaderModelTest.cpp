/*
 * Checks, from tables of cases, what the panel header shows for a content and what its back button
 * does. The first test feeds each content to config and compares title, back destination and
 * incident actions. The second turns an incident into actions and then into the ordered button
 * list, given what is pinned. The last drives a real view model: it opens a content, resolves the
 * back destination that config names for it, and looks at where the view model ends up. Rows share
 * the incident constants below, so changing those changes several expectations at once.
 */
#include "menubar/MenuBarHeaderModel.h"
#include "menubar/MenuBarTestSupport.h"

#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using Title = HeaderConfig::TitleStyle;
using Back = HeaderConfig::BackDestination;
using Button = MenuBarHeaderModel::Button;

namespace {

// The id also makes the reference, so "7" gives "INC-7". A link can be absent (nullopt) or present
// but empty, and the button cases use both.
Incident withChannels(const QString &id, std::optional<QString> slack, std::optional<QString> teams)
{
    Incident incident = makeIncident(id, QStringLiteral("INC-") + id);
    incident.slackChannelURL = std::move(slack);
    incident.msTeamsChannelURL = std::move(teams);
    return incident;
}

const QString kSlack = QStringLiteral("https://chat.example.com/archives/C1");
const QString kTeams = QStringLiteral("https://teams.example.com/l/channel/1");
// Must stay below kSlack and kTeams: constants in one file are initialised from top to bottom, and
// this one copies both strings.
const Incident kIncident = withChannels(QStringLiteral("7"), kSlack, kTeams);

// Passing nullopt gives a page without an incident. The fixed id esc-1 is what the title
// "Escalation esc-1" in the first table is built on.
Escalation linkedTo(const std::optional<Incident> &incident)
{
    Escalation e = makeEscalation(QStringLiteral("esc-1"));
    e.incident = incident;
    return e;
}

TEST(MenuBarHeaderModelTest, TitleBackAndActionsFollowTheContent)
{
    struct Case {
        const char *name;
        ContentType content;
        Title title;
        Back back;
        std::optional<IncidentHeaderActions> actions;
    };
    // Both links are expected here, although the header shows a single channel button: config
    // passes on everything it has, and the choice between channels is made later, in buttons.
    const auto actions = IncidentHeaderActions{kIncident.id, kSlack, kTeams, kIncident};
    // Holding an incident is not enough to get actions: the event and pinning rows carry kIncident
    // and still expect no title, no back and no actions. The detail rows differ from the prompt
    // row in the kind of title, copyable against plain text, for the same reference. Settings goes
    // back to the incidents, while the three pages that expect Back::menu go back to settings.
    const std::vector<Case> cases = {
        {"detail", ContentType::incidentDetailExpanded(IncidentHeaderInfo(kIncident)),
         Title::copyableReference(kIncident.reference), Back::incidents, actions},
        {"island detail", ContentType::incidentDetail(IncidentHeaderInfo(kIncident)),
         Title::copyableReference(kIncident.reference), Back::incidents, actions},
        {"prompt with an incident", ContentType::escalationPrompt(linkedTo(kIncident)),
         Title::text(kIncident.reference), Back::incidents, actions},
        {"prompt without an incident", ContentType::escalationPrompt(linkedTo(std::nullopt)),
         Title::text(QStringLiteral("Escalation esc-1")), Back::incidents, std::nullopt},
        {"settings", ContentType::menu(), Title::text(QStringLiteral("Settings")), Back::incidents, std::nullopt},
        {"workspace", ContentType::terminalSettings(), Title::text(QStringLiteral("Manage workspace")), Back::menu,
         std::nullopt},
        {"MCP help", ContentType::mcpHelp(), Title::text(QStringLiteral("Problems with MCP?")), Back::menu,
         std::nullopt},
        {"updates", ContentType::updateSettings(), Title::text(QStringLiteral("Manage updates")), Back::menu,
         std::nullopt},
        {"list", ContentType::incidents(), Title::none(), Back::none, std::nullopt},
        {"event", ContentType::eventExpanded(kIncident, makeEvent(QStringLiteral("ev"))), Title::none(), Back::none,
         std::nullopt},
        {"test notification", ContentType::testNotification({QStringLiteral("t"), QStringLiteral("b")}),
         Title::none(), Back::none, std::nullopt},
        {"pinning", ContentType::pinning(kIncident), Title::none(), Back::none, std::nullopt},
        {"display", ContentType::displaySelection(), Title::none(), Back::none, std::nullopt},
        {"welcome", ContentType::welcome(), Title::none(), Back::none, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HeaderConfig config = MenuBarHeaderModel::config(c.content);
        EXPECT_EQ(config.title, c.title);
        EXPECT_EQ(config.back, c.back);
        EXPECT_EQ(config.incidentActions, c.actions);
        // These three flags are the same for every row, so they are not part of Case. A content
        // that needs another value would need a field of its own there.
        EXPECT_FALSE(config.showsGearButton);
        EXPECT_FALSE(config.showsCloseButton);
        EXPECT_TRUE(config.showsPinButton);
    }
}

TEST(MenuBarHeaderModelTest, OneChannelButtonThenDashboardThenPinOrUnpin)
{
    // Expected buttons are compared whole, icon name and label included. The last field is the
    // link to open: the two channel buttons carry one, while dashboard, pin and unpin leave it
    // empty.
    const Button dashboard{Button::Action::openDashboard, QStringLiteral("globe"), QStringLiteral("Open in dashboard"),
                           {}};
    const Button pin{Button::Action::pin, QStringLiteral("pin"), QStringLiteral("Pin incident"), {}};
    const Button unpin{Button::Action::unpin, QStringLiteral("unpin"), QStringLiteral("Unpin incident"), {}};
    const Button slack{Button::Action::openSlackChannel, QStringLiteral("slack-greyscale"),
                       QStringLiteral("Open Slack channel"), QUrl(kSlack)};
    const Button teams{Button::Action::openTeamsChannel, QStringLiteral("teams-greyscale"),
                       QStringLiteral("Open Teams channel"), QUrl(kTeams)};
    // Differs from kIncident in its id, so having it pinned must still offer to pin kIncident, not
    // to unpin it.
    const Incident other = makeIncident(QStringLiteral("other"));

    struct Case {
        const char *name;
        std::optional<Incident> incident; // none: no actions
        std::optional<Incident> pinned;
        QList<Button> buttons;
    };
    // Slack wins when its link is usable, otherwise Teams takes the place, and the two never
    // appear together. A link has to be more than present: "not a url" parses as a relative URL,
    // the next one has a space in its host, and an empty string counts as no link at all.
    // Dashboard and the pin button follow whether or not there is a channel.
    const std::vector<Case> cases = {
        {"no actions", std::nullopt, std::nullopt, {}},
        {"both channels: Slack only", kIncident, std::nullopt, {slack, dashboard, pin}},
        {"relative Slack link falls to Teams", withChannels(QStringLiteral("7"), QStringLiteral("not a url"), kTeams),
         std::nullopt, {teams, dashboard, pin}},
        {"malformed Slack link falls to Teams",
         withChannels(QStringLiteral("7"), QStringLiteral("https://exa mple.com/%zz"), kTeams), std::nullopt,
         {teams, dashboard, pin}},
        {"empty links: no channel", withChannels(QStringLiteral("7"), QString(), std::nullopt), std::nullopt,
         {dashboard, pin}},
        {"another incident pinned", kIncident, other, {slack, dashboard, pin}},
        {"this incident pinned", kIncident, kIncident, {slack, dashboard, unpin}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<IncidentHeaderActions> actions;
        // Without an incident the actions stay nullopt, and buttons must answer that with an empty
        // list, not even a dashboard button.
        if (c.incident)
            actions = IncidentHeaderActions::fromIncident(*c.incident);
        EXPECT_EQ(MenuBarHeaderModel::buttons(actions, c.pinned), c.buttons);
    }
}

class MenuBarHeaderBackTest : public MenuBarFixture {};

TEST_F(MenuBarHeaderBackTest, BackLeadsToTheMenuOrTheListAndEndsAPrompt)
{
    struct Case {
        const char *name;
        std::function<void(MenuBarViewModel &)> open;
        ContentType after;
        QStringList cleared;
    };
    // Declared before the table because the prompt row's lambda captures it by reference and runs
    // in the loop below. The other lambdas need no capture, as kIncident has static storage.
    const Escalation page = linkedTo(kIncident);
    // The event row guards the case of Back::none: resolving it must leave the content as it was.
    // The prompt row expects nothing in cleared, since going back leaves the page without
    // answering it.
    const std::vector<Case> cases = {
        {"workspace", [](auto &vm) { vm.showTerminalSettings(); }, ContentType::menu(), {}},
        {"MCP help", [](auto &vm) { vm.showMCPHelp(); }, ContentType::menu(), {}},
        {"updates", [](auto &vm) { vm.showUpdateSettings(); }, ContentType::menu(), {}},
        {"settings", [](auto &vm) { vm.navigateToMenu(); }, ContentType::incidents(), {}},
        {"detail", [](auto &vm) { vm.selectIncident(kIncident); }, ContentType::incidents(), {}},
        {"prompt: left, not answered", [&](auto &vm) { vm.showEscalationPrompt(page); }, ContentType::incidents(), {}},
        {"event: no back", [](auto &vm) { vm.showHypothesisPrompt(kIncident, makeEvent(QStringLiteral("e"))); },
         ContentType::eventExpanded(kIncident, makeEvent(QStringLiteral("e"))), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a rebuilt view model, so content opened by an earlier row cannot decide
        // where back leads in this one.
        rebuild();
        c.open(*viewModel);
        // The destination comes from the content the view model really shows, not from the table,
        // so a row fails if either the mapping in config or the navigation in resolveBack is
        // wrong.
        MenuBarHeaderModel::resolveBack(MenuBarHeaderModel::config(viewModel->contentType()).back, *viewModel);
        EXPECT_EQ(viewModel->contentType(), c.after);
        EXPECT_EQ(cleared, c.cleared);
    }
}

} // namespace
