/*
 * Exercises the menu-bar panel's widgets, partly through static helpers and single views and
 * partly through a controller with fake screens, links and dialogs. Controller tests change the
 * view model's content and then inspect the root view, header, prompts or panel geometry that
 * follow from it. The geometry tests wait for layout to settle before measuring, because heights
 * follow the content some event-loop turns later. The rest covers the alert dialogs, the tray
 * tooltip and the label that adds space between lines.
 */
#include "menubar/MenuBarControllerSupport.h"

#include "design/ButtonStyles.h"
#include "design/IncidentReferenceLabel.h"
#include "menubar/MenuBarAlertDialogs.h"
#include "menubar/MenuBarEscalationPromptView.h"
#include "menubar/MenuBarHeaderView.h"
#include "menubar/MenuBarHypothesisPromptView.h"
#include "menubar/MenuBarRootView.h"
#include "menubar/LongTextPrompts.h"
#include "menubar/MenuBarSpacedLabel.h"
#include "menubar/PanelGeometry.h"
#include "model/IncidentRole.h"
#include "model/JsonDecode.h"
#include "model/IncidentRoleAssignment.h"
#include "platform/LinuxStatusItem.h"
#include "views/IncidentListContent.h"
#include "views/ViewStyle.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QToolButton>
#include <QTextLayout>
#include <cmath>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;

namespace {

// Either link may be absent, which decides the channel button that the header and the hypothesis
// prompt offer.
Incident incidentWith(std::optional<QString> slack, std::optional<QString> teams = std::nullopt)
{
    Incident incident = makeIncident(QStringLiteral("inc-1"), QStringLiteral("INC-1"));
    incident.slackChannelURL = std::move(slack);
    incident.msTeamsChannelURL = std::move(teams);
    return incident;
}

// Keeps the buttons' order, so a comparison checks their position as well as their presence.
QStringList iconsOf(const QList<MenuIconButton *> &buttons)
{
    QStringList out;
    for (const MenuIconButton *button : buttons)
        out.append(button->iconName());
    return out;
}

} // namespace

class MenuBarViewsTest : public MenuBarControllerFixture {};

// ---- root view ------------------------------------------------------------------------------------

TEST_F(MenuBarViewsTest, ContentKindNamesTheContentArea)
{
    // An expanded event is named by its type: a hypothesis update gives "hypothesis", and
    // makeEvent's default type gives "event". The settings pages share "other", which is why
    // moving between them later shows no fade.
    const Incident incident = makeIncident(QStringLiteral("inc-1"));
    const struct {
        ContentType content;
        const char *kind;
    } cases[] = {
        {ContentType::incidentDetail(IncidentHeaderInfo(incident)), "detail"},
        {ContentType::incidentDetailExpanded(IncidentHeaderInfo(incident)), "detail"},
        {ContentType::escalationPrompt(makeEscalation(QStringLiteral("e"))), "escalation"},
        {ContentType::eventExpanded(incident, makeEvent(QStringLiteral("h"), EventType::investigationHypothesisUpdate)),
         "hypothesis"},
        {ContentType::eventExpanded(incident, makeEvent(QStringLiteral("o"))), "event"},
        {ContentType::incidents(), "incidents"},
        {ContentType::menu(), "menu"},
        {ContentType::terminalSettings(), "other"},
        {ContentType::mcpHelp(), "other"},
        {ContentType::updateSettings(), "other"},
        {ContentType::pinning(incident), "other"},
        {ContentType::welcome(), "other"},
        {ContentType::displaySelection(), "other"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MenuBarRootView::contentKind(c.content), QString::fromLatin1(c.kind)) << c.kind;
}

TEST_F(MenuBarViewsTest, AvailableHeightComesFromTheMainScreen)
{
    // With a main screen the height is its available height less 8, here 768.
    EXPECT_EQ(MenuBarRootView::availableHeight(), 776 - 8);
    // Without a main screen there is nothing to measure, and a fixed 550 is used.
    screens.main.reset();
    EXPECT_EQ(MenuBarRootView::availableHeight(), 550);
}

TEST_F(MenuBarViewsTest, RootShowsTheHeaderOffTheListAndFadesOnlyBetweenKinds)
{
    MenuBarController &menuBar = setUpController();
    menuBar.show();
    MenuBarRootView *root = menuBar.rootView();
    MenuBarViewModel &vm = *menuBar.viewModel();
    EXPECT_EQ(root->currentKind(), QStringLiteral("incidents"));
    // isVisibleTo() asks about the header's state relative to the root, so the answer does not
    // depend on the window really being shown.
    EXPECT_FALSE(root->header()->isVisibleTo(root));
    ASSERT_NE(root->findChild<QWidget *>(QStringLiteral("settingsRow")), nullptr);

    vm.navigateToMenu();
    EXPECT_TRUE(root->header()->isVisibleTo(root));
    // "incidents" to "menu" is a change of kind, so a fade starts.
    EXPECT_TRUE(root->isCrossFading());

    // Another settings page of the same kind does not fade ("menu" to "other" does).
    vm.showTerminalSettings();
    EXPECT_TRUE(root->isCrossFading());
    // The running fade must end first, or the next check could not tell it from a new one. The two
    // minutes are a ceiling for slow machines, not a delay.
    waitUntil([root] { return !root->isCrossFading(); }, std::chrono::minutes(2));
    vm.showMCPHelp();
    // Workspace settings and MCP help are both of the kind "other", so the page is swapped at
    // once.
    EXPECT_FALSE(root->isCrossFading());

    // One incident's detail to another's: a fresh screen, no fade.
    vm.selectIncident(makeIncident(QStringLiteral("a")));
    waitUntil([root] { return !root->isCrossFading(); }, std::chrono::minutes(2));
    // Taken after the first detail is up, so only the page for the second incident is counted.
    const int builds = root->pageBuilds();
    vm.selectIncident(makeIncident(QStringLiteral("b")));
    EXPECT_FALSE(root->isCrossFading());
    // The kind stays "detail", yet a new page must be built: reusing the old one would carry the
    // first incident's widgets over to the second.
    EXPECT_EQ(root->pageBuilds(), builds + 1);
}

TEST_F(MenuBarViewsTest, ContentsThePanelCannotShowLeaveTheHeaderAlone)
{
    MenuBarController &menuBar = setUpController();
    menuBar.show();
    MenuBarRootView *root = menuBar.rootView();
    MenuBarViewModel &vm = *menuBar.viewModel();
    // An expanded event that is not a hypothesis has no page of its own, so the panel shows the
    // header with nothing below it.
    vm.showHypothesisPrompt(makeIncident(QStringLiteral("i")), makeEvent(QStringLiteral("o")));
    EXPECT_EQ(root->page(), nullptr);
    EXPECT_TRUE(root->header()->isVisibleTo(root));
    // The same call with a hypothesis event does build a page, so the missing page above is due to
    // the event's type.
    vm.showHypothesisPrompt(makeIncident(QStringLiteral("i")), hypothesisEvent(QStringLiteral("H"), QStringLiteral("b")));
    EXPECT_NE(root->findChild<MenuBarHypothesisPromptView *>(), nullptr);
}

TEST_F(MenuBarViewsTest, EveryDetailGetsTheOneDebugInModelAndItsHooksDriveThePanel)
{
    QList<QObject *> modelsSeen;
    QStringList incidentsSeen;
    MenuBarRootView::DebugInHooks hooks;
    MenuBarController &menuBar = setUpController([&](MenuBarController::Options &options) {
        // Makes a new object on each call, so the pointer comparison below tells one shared model
        // from one made for each detail.
        options.makeDebugInModel = [] { return std::make_shared<QObject>(); };
        // Records what each detail hands over. The hooks are overwritten on each call, so after
        // two selections they belong to the detail of "b".
        options.debugInControl = [&](const Incident &incident, const std::shared_ptr<QObject> &model,
                                     const MenuBarRootView::DebugInHooks &given) {
            modelsSeen.append(model.get());
            incidentsSeen.append(incident.id);
            hooks = given;
            return new QWidget;
        };
    });
    menuBar.show();
    MenuBarViewModel &vm = *menuBar.viewModel();
    const Incident first = makeIncident(QStringLiteral("a"));
    vm.selectIncident(first);
    vm.selectIncident(makeIncident(QStringLiteral("b")));
    // At least two, since the test does not fix how often a detail's page is built; only the first
    // and last calls are compared.
    ASSERT_GE(modelsSeen.size(), 2);
    EXPECT_NE(modelsSeen.first(), nullptr);
    EXPECT_EQ(modelsSeen.first(), modelsSeen.last());
    EXPECT_EQ(incidentsSeen.first(), QStringLiteral("a"));
    EXPECT_EQ(incidentsSeen.last(), QStringLiteral("b"));

    // Collapse closes the panel; reopen opens it on the detail the control belongs to.
    hooks.onCollapse();
    EXPECT_FALSE(menuBar.isPanelVisible());
    hooks.onReopen();
    EXPECT_TRUE(menuBar.isPanelVisible());
    EXPECT_EQ(vm.contentType().kind(), ContentType::Kind::incidentDetailExpanded);
    // The hooks kept are those of the last detail, so reopening has to lead to "b" and not to "a".
    EXPECT_EQ(vm.contentType().headerInfo().id, QStringLiteral("b"));
    hooks.onSetWorkspace();
    EXPECT_EQ(vm.contentType(), ContentType::terminalSettings());
}

// ---- header ---------------------------------------------------------------------------------------

TEST_F(MenuBarViewsTest, HeaderShowsTitleBackAndButtonsPerContent)
{
    MenuBarController &menuBar = setUpController();
    // Fetched once and used for all cases: the header object stays, while its labels and buttons
    // change with the content. They are therefore asked for again after each change.
    MenuBarHeaderView *header = menuBar.rootView()->header();
    MenuBarViewModel &vm = *menuBar.viewModel();
    const Incident withSlack = incidentWith(QStringLiteral("https://example.slack.com/archives/C1"));
    Escalation linked = makeEscalation(QStringLiteral("esc-1"));
    linked.incident = withSlack;
    const Escalation unlinked = makeEscalation(QStringLiteral("esc-2"));

    // What the header must hold for one content. An incident's title is either plain text or a
    // copyable reference label, and the two are checked separately.
    struct Case {
        const char *name;
        std::function<void()> show;
        bool back;
        QString plainTitle;       // empty: none
        QString reference;        // the copyable label's reference; empty: none
        QStringList icons;
    };
    // The cases run in order on one controller, so each also checks that nothing from the previous
    // content lingers. An escalation with an incident shows the reference as plain text along with
    // the incident's buttons; without one it shows its own title and no buttons.
    const std::vector<Case> cases = {
        {"detail", [&] { vm.selectIncident(withSlack); }, true, {}, QStringLiteral("INC-1"),
         {QStringLiteral("slack-greyscale"), QStringLiteral("globe"), QStringLiteral("pin")}},
        {"linked prompt: the reference as plain text", [&] { vm.showEscalationPrompt(linked); }, true,
         QStringLiteral("INC-1"), {}, {QStringLiteral("slack-greyscale"), QStringLiteral("globe"), QStringLiteral("pin")}},
        {"unlinked prompt: its title, no actions", [&] { vm.showEscalationPrompt(unlinked); }, true,
         QStringLiteral("Escalation esc-2"), {}, {}},
        {"settings", [&] { vm.navigateToMenu(); }, true, QStringLiteral("Settings"), {}, {}},
        {"workspace", [&] { vm.showTerminalSettings(); }, true, QStringLiteral("Manage workspace"), {}, {}},
        {"welcome: an empty row", [&] { vm.navigateToIncidents(); }, false, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        EXPECT_EQ(header->backButton() != nullptr, c.back);
        // A missing label counts as empty text, so one comparison covers both its presence and its
        // content.
        EXPECT_EQ(header->titleLabel() ? header->titleLabel()->text() : QString(), c.plainTitle);
        EXPECT_EQ(header->referenceLabel() ? header->referenceLabel()->reference() : QString(), c.reference);
        EXPECT_EQ(iconsOf(header->actionButtons()), c.icons);
    }

    // The pin button flips with the store's pin, and back returns to the list.
    vm.selectIncident(withSlack);
    pin(withSlack);
    // No new selection was made: the header must follow the store's pin by itself.
    EXPECT_EQ(iconsOf(header->actionButtons()).last(), QStringLiteral("unpin"));
    header->backButton()->click();
    EXPECT_EQ(vm.contentType(), ContentType::incidents());
}

TEST_F(MenuBarViewsTest, HeaderButtonsOpenTheirLinksThroughTheSafeOpener)
{
    // Tells the fake opener that https links have a handler, which the clicks below rely on.
    urls.handledSchemes = {QStringLiteral("https")};
    MenuBarController &menuBar = setUpController();
    MenuBarHeaderView *header = menuBar.rootView()->header();
    // Only a Teams link is set, so the channel button must be the Teams one and open that link.
    menuBar.viewModel()->selectIncident(incidentWith(std::nullopt, QStringLiteral("https://teams.example.com/c/1")));
    const QList<MenuIconButton *> buttons = header->actionButtons();
    // Stops the test if the buttons differ, because the clicks below pick them by position.
    ASSERT_EQ(iconsOf(buttons), (QStringList{QStringLiteral("teams-greyscale"), QStringLiteral("globe"), QStringLiteral("pin")}));
    buttons[0]->click();
    buttons[1]->click();
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_EQ(urls.opened[0].host(), QStringLiteral("teams.example.com"));
    // Only the end of the path is compared, which ties the page to the incident's id without
    // fixing the address it hangs under.
    EXPECT_TRUE(urls.opened[1].path().endsWith(QStringLiteral("/incidents/inc-1")));
}

// ---- escalation prompt ----------------------------------------------------------------------------

TEST_F(MenuBarViewsTest, EscalationPromptOffersTheAnswersItsEscalationAllows)
{
    using Control = MenuBarEscalationPromptView::Control;
    Incident incident = makeIncident(QStringLiteral("inc-1"));
    // Builds an escalation from the three facts that decide its controls: a linked incident,
    // whether it can be acknowledged, and whether it has a permalink.
    auto make = [&](bool linked, bool canAck, bool permalink) {
        Escalation e = makeEscalation(QStringLiteral("e"));
        if (linked)
            e.incident = incident;
        e.canAcknowledge = canAck;
        if (permalink)
            e.permalink = QStringLiteral("https://app.example.com/escalations/e");
        return e;
    };
    // A linked incident decides first: the prompt offers the split button if it can be
    // acknowledged, else a plain pin. The second case has a permalink too, yet no browser button,
    // since that belongs to unlinked escalations. Unlinked ones get acknowledge and open
    // independently, in that order. Unavailable comes first in each case.
    const struct {
        const char *name;
        Escalation escalation;
        QList<Control> controls;
    } cases[] = {
        {"linked, acknowledgeable", make(true, true, false), {Control::unavailable, Control::ackAndPinSplit}},
        {"linked, not acknowledgeable", make(true, false, true), {Control::unavailable, Control::pinIncident}},
        {"unlinked: acknowledge before open", make(false, true, true),
         {Control::unavailable, Control::acknowledge, Control::openInBrowser}},
        {"unlinked, nothing else", make(false, false, false), {Control::unavailable}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MenuBarEscalationPromptView::controlsFor(c.escalation), c.controls) << c.name;
}

TEST_F(MenuBarViewsTest, EscalationPromptAnswersThroughItsServiceAndShowsFailures)
{
    Escalation escalation = makeEscalation(QStringLiteral("esc-1"));
    escalation.incident = makeIncident(QStringLiteral("inc-1"));
    escalation.canAcknowledge = true;
    // Makes the first answer fail, which is what brings up the error banner.
    escalations->fail = true;
    // Created directly, without a view model, so what the view shows comes from the service alone.
    auto service = EscalationService::create(escalations, timers);
    MenuBarEscalationPromptView prompt(escalation, service);
    // Subtitle, bullet, then "No incident lead" in the tertiary colour: one text that wraps as one.
    ASSERT_NE(prompt.subtitleLabel(), nullptr);
    // Nineteen characters: a space, the bullet, a space and sixteen of text. Adding 3 in the
    // position check skips the separator, so the tail begins at "No" and the bullet keeps the
    // colour of the main text. In a text of 30 characters the tail would start at 14.
    const QString noLead = QStringLiteral(" \u2022 No incident lead");
    EXPECT_TRUE(prompt.subtitleLabel()->text().endsWith(noLead));
    EXPECT_EQ(prompt.subtitleLabel()->tailPosition(), prompt.subtitleLabel()->text().size() - noLead.size() + 3);
    EXPECT_EQ(prompt.subtitleLabel()->tailColor(), ViewStyle::nativeColor(ViewStyle::NativeRole::tertiaryLabel, &prompt));
    // The escalation was given no description, so no label is made for one.
    EXPECT_EQ(prompt.descriptionLabel(), nullptr);
    EXPECT_FALSE(prompt.isErrorBannerShown());

    // The plain acknowledgement is only in the split button's menu.
    ASSERT_NE(prompt.splitMenu(), nullptr);
    ASSERT_EQ(prompt.splitMenu()->actions().size(), 1);
    EXPECT_EQ(prompt.splitMenu()->actions().first()->text(), QStringLiteral("Acknowledge"));
    // With the split button present there must be no separate acknowledge button, or the same
    // answer would be offered twice.
    EXPECT_EQ(prompt.button(MenuBarEscalationPromptView::Control::acknowledge), nullptr);
    prompt.splitMenu()->actions().first()->trigger();
    // The failure arrives asynchronously, so the banner cannot be checked straight after the
    // trigger.
    EXPECT_TRUE(waitUntil([&] { return prompt.isErrorBannerShown(); }));
    ASSERT_EQ(escalations->calls.size(), 1);
    EXPECT_EQ(escalations->calls.first().action, EscalationAction::ack);

    // The split button's chevron is the image in its own colours, not the white of its text.
    QImage chevron(prompt.chevron()->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents; clearing it keeps leftover pixels from being counted.
    chevron.fill(Qt::transparent);
    // DrawChildren alone leaves out the widget's background, which could otherwise be counted as
    // part of the image.
    prompt.chevron()->render(&chevron, QPoint(), QRegion(), QWidget::DrawChildren);
    int glyphPixels = 0;
    int whitePixels = 0;
    for (int y = 0; y < chevron.height(); ++y)
        for (int x = 0; x < chevron.width(); ++x) {
            const QColor pixel = chevron.pixelColor(x, y);
            // Skips pixels less than about half opaque, such as the soft edges of the glyph, whose
            // colour says little.
            if (pixel.alpha() < 128)
                continue;
            ++glyphPixels;
            if (pixel.red() > 200 && pixel.green() > 200 && pixel.blue() > 200)
                ++whitePixels;
        }
    // Without this an empty image would pass the white check, having no pixels at all.
    EXPECT_GT(glyphPixels, 0);
    EXPECT_EQ(whitePixels, 0);

    // Now a different answer succeeds, and the banner of the earlier failure has to go.
    escalations->fail = false;
    prompt.button(MenuBarEscalationPromptView::Control::unavailable)->click();
    EXPECT_TRUE(waitUntil([&] { return !prompt.isErrorBannerShown(); }));
    // Two in total: the failed acknowledgement and this answer, so neither was sent twice.
    EXPECT_EQ(escalations->calls.size(), 2);
}

TEST_F(MenuBarViewsTest, EscalationPromptShowsTheLeadAndALongDescriptionInFull)
{
    Incident incident = makeIncident(QStringLiteral("inc-1"));
    // Placed before the lead in the list, so a view that simply took the first assignment would
    // show the reporter and fail.
    IncidentRoleAssignment other;
    other.role.roleType = QStringLiteral("reporter");
    other.assignee = IncidentUser{};
    other.assignee->name = QStringLiteral("Rita Reporter");
    IncidentRoleAssignment lead;
    lead.role.roleType = QStringLiteral("lead");
    lead.assignee = IncidentUser{};
    lead.assignee->name = QStringLiteral("Lee Lead");
    incident.incidentRoleAssignments = QList<IncidentRoleAssignment>{other, lead};
    Escalation linked = makeEscalation(QStringLiteral("e1"));
    linked.incident = incident;
    auto service = EscalationService::create(escalations, timers);
    MenuBarEscalationPromptView withLead(linked, service);
    EXPECT_TRUE(withLead.subtitleLabel()->text().endsWith(QStringLiteral(" \u2022 Lee Lead")));
    // A named lead uses the secondary colour, where the missing lead in the previous test used the
    // fainter tertiary one.
    EXPECT_EQ(withLead.subtitleLabel()->tailColor(),
              ViewStyle::nativeColor(ViewStyle::NativeRole::secondaryLabel, &withLead));

    Escalation unlinked = makeEscalation(QStringLiteral("e2"));
    // Six hundred letters without a space: there is no word boundary to wrap at, and the label
    // must still hold the whole text instead of a shortened one.
    unlinked.description = QString(600, QLatin1Char('x'));
    MenuBarEscalationPromptView long_(unlinked, service);
    ASSERT_NE(long_.descriptionLabel(), nullptr);
    EXPECT_EQ(long_.descriptionLabel()->text(), *unlinked.description);
    EXPECT_TRUE(long_.descriptionLabel()->wordWrap());
    // The label is handed out as a general type, so the cast checks that it is the one that adds
    // space between lines.
    const auto *description = qobject_cast<MenuBarSpacedLabel *>(long_.descriptionLabel());
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->lineSpacing(), 4);
}

// ---- hypothesis prompt ----------------------------------------------------------------------------

TEST_F(MenuBarViewsTest, HypothesisPromptTextsAndButtons)
{
    // The Slack button depends on a usable link, not just on a value being present: text that does
    // not parse counts as no channel.
    const struct {
        const char *name;
        std::optional<QString> slack;
        bool slackButton;
    } cases[] = {
        {"no channel: Close alone", std::nullopt, false},
        {"a channel: Close, then Open in Slack", QStringLiteral("https://example.slack.com/archives/C1"), true},
        {"a link that does not parse: Close alone", QStringLiteral("not a link"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int dismissed = 0;
        MenuBarHypothesisPromptView prompt(incidentWith(c.slack),
                                           hypothesisEvent(QStringLiteral("Cache stampede"),
                                                           QStringLiteral("- *first*\n- second")),
                                           [&] { ++dismissed; });
        EXPECT_EQ(prompt.titleLabel()->text(), QStringLiteral("Cache stampede"));
        // The leading "- " of each line becomes a bullet, while the asterisks stay as typed
        // because the text is not read as markup.
        EXPECT_EQ(prompt.bodyLabel()->text(), QStringLiteral("\u2022 *first*\n\u2022 second"));
        const auto *body = qobject_cast<MenuBarSpacedLabel *>(prompt.bodyLabel());
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->lineSpacing(), 4);
        EXPECT_EQ(prompt.closeButton()->text(), QStringLiteral("Close"));
        EXPECT_EQ(prompt.slackButton() != nullptr, c.slackButton);
        prompt.closeButton()->click();
        EXPECT_EQ(dismissed, 1);
        if (prompt.slackButton()) {
            // The fixture's list of opened links spans the whole test, so the click is judged by
            // the difference.
            const int before = urls.opened.size();
            prompt.slackButton()->click();
            // Opening Slack also dismisses the prompt, so the count goes from 1 after Close to 2.
            EXPECT_EQ(dismissed, 2);
            EXPECT_EQ(urls.opened.size(), before + 1);
        }
    }

    // Content that does not decode: the concise title and an empty body.
    const Event bare = makeEvent(QStringLiteral("ev"), EventType::investigationHypothesisUpdate);
    EXPECT_EQ(MenuBarHypothesisPromptView::titleText(bare), bare.conciseTitle());
    EXPECT_EQ(MenuBarHypothesisPromptView::bodyText(bare), QString());
    EXPECT_EQ(MenuBarHypothesisPromptView::titleText(hypothesisEvent(QString(), QStringLiteral("b"))), QString());
}

// ---- long text and the screen -----------------------------------------------------------------------

// Service text of any length: the texts wrap at the column's width and show in full, the panel
// is as tall as that and stays on the screen, and no button leaves the 400-point column.
TEST_F(MenuBarViewsTest, PromptsWithLongTextShowEveryButtonInsideThePanel)
{
    MenuBarController &menuBar = setUpController();
    // The limit that each prompt's panel is checked against; the same screen serves all the cases.
    const QRect available = screens.main->availableGeometry;
    for (const LongTextPrompt &c : longTextPrompts()) {
        SCOPED_TRACE(c.name);
        c.showIn(menuBar);
        // Nothing has to scroll: the panel becomes as tall as its column.
        EXPECT_TRUE(waitUntil([&] { return menuBar.panel()->height() == menuBar.rootView()->contentHeight(); }));
        // The height can match briefly while layout work is still queued, so the remaining turns
        // run before positions are measured.
        settle();
        expectFullyShown(menuBar, available, c.buttons);
        // Closed so that the next prompt opens the panel afresh and does not inherit its size.
        menuBar.close();
    }
}

// A screen that asks for more than 400 points (here a settings screen of a fixed 900-point
// minimum) is given the column's width: the panel never scrolls sideways, and the header's and
// the screen's buttons stay in it.
TEST_F(MenuBarViewsTest, AScreenWiderThanTheColumnIsGivenTheColumnsWidth)
{
    MenuBarController &menuBar = setUpController([](MenuBarController::Options &options) {
        // Replaces the settings screens with one that cannot shrink to the column by itself.
        options.settingsScreens = [](const ContentType &, MenuBarViewModel &, const std::function<void()> &) {
            auto *screen = new QWidget;
            auto *layout = new QVBoxLayout(screen);
            auto *wide = new QLabel(QStringLiteral("wide"), screen);
            wide->setMinimumWidth(900);
            layout->addWidget(wide);
            // Left-aligned, so the button keeps its own width at the left edge and does not
            // stretch along the 900-point row.
            layout->addWidget(new QPushButton(QStringLiteral("Done"), screen), 0, Qt::AlignLeft);
            return screen;
        };
    });
    menuBar.showPersistent();
    menuBar.viewModel()->navigateToMenu();
    EXPECT_TRUE(waitUntil([&] { return menuBar.panel()->height() == menuBar.rootView()->contentHeight(); }));
    settle();
    // "Back" belongs to the header and "Done" to the screen, so both parts are checked against the
    // column's width.
    expectFullyShown(menuBar, screens.main->availableGeometry, {QStringLiteral("Back"), QStringLiteral("Done")});
}

// The list of incidents, short and very long, on a screen with a top bar that reserves room and
// on one without: the panel starts under the tray item and ends above the bottom of the
// screen, and "Quit" is reached by scrolling the column.
TEST_F(MenuBarViewsTest, TheListPanelStaysOnTheScreenAndScrollsToQuit)
{
    // The screen is 1280 by 800 in all cases; only the available area and the number of incidents
    // change. The available area starts at 24 or at 0, and the expected panel position is the same
    // for both.
    const struct {
        const char *name;
        QRect available;
        int incidents;
    } cases[] = {
        {"24 incidents, a bar with room of its own", QRect(0, 24, 1280, 776), 24},
        {"24 incidents, a bar that reserves no room", QRect(0, 0, 1280, 800), 24},
        {"2,000 incidents, a bar with room of its own", QRect(0, 24, 1280, 776), 2000},
        {"2,000 incidents, a bar that reserves no room", QRect(0, 0, 1280, 800), 2000},
    };
    MenuBarController &menuBar = setUpController();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        screens.list = {FakeScreens::make(QStringLiteral("HDMI-1"), QStringLiteral("S1"), QRect(0, 0, 1280, 800),
                                          c.available)};
        screens.main = screens.list.first();
        // Set before the panel is shown, so that the list loaded on opening has this case's
        // length.
        incidents->listed = activeIncidents(c.incidents);
        menuBar.show();
        ASSERT_TRUE(waitUntil([&] {
            const auto *list = menuBar.rootView()->findChild<IncidentListContent *>();
            // Strictly more rows than incidents, so the wait goes on until the model holds the
            // incidents and at least one further row.
            return list && list->model()->rowCount() > c.incidents;
        }));
        // The column's layout settles after the rows arrive, and the list's height follows the
        // panel's new limit some event-loop turns after the screen changed; on a loaded machine
        // that takes a while, so wait until the panel has matched its content for a quiet spell.
        const int expectedTop = kTrayItem.bottom() + 1 + 4;
        const auto expectedHeight = [&] {
            // The panel is as tall as its content until that would come within 4 points of the
            // screen's bottom edge. With a top of 28 the limit is 800 - 28 - 4 = 768, and longer
            // content has to scroll. Worked out anew on each call, since the content's height is
            // still changing.
            return std::min(menuBar.rootView()->contentHeight(), 800 - expectedTop - 4);
        };
        const auto panelMatches = [&] { return menuBar.panel()->height() == expectedHeight(); };
        QDeadlineTimer quietSince(std::chrono::milliseconds(300));
        waitUntil([&] {
            // Each mismatch restarts the quiet spell, so the wait ends only after the checks have
            // found the heights equal for 300 milliseconds running. A single match could be a
            // passing state between two layouts.
            if (!panelMatches())
                quietSince = QDeadlineTimer(std::chrono::milliseconds(300));
            return quietSince.hasExpired();
        }, std::chrono::minutes(2));
        const QRect panel = globalRect(menuBar.panel());
        // Covers all four edges; the available area matters here, as a panel that ran under a bar
        // with room of its own would be outside it.
        EXPECT_TRUE(c.available.contains(panel)) << panel.y() << " + " << panel.height();
        EXPECT_EQ(panel.top(), expectedTop);
        EXPECT_EQ(panel.height(), expectedHeight());

        QWidget *quit = menuBar.rootView()->findChild<QWidget *>(QStringLiteral("quitRow"));
        ASSERT_NE(quit, nullptr);
        QScrollBar *scroll = panelScroll(menuBar)->verticalScrollBar();
        // The row at the end of the column may lie below the visible part, so the test scrolls as
        // far as it goes before looking for it.
        scroll->setValue(scroll->maximum());
        // Lets the scrolled column take its new position, on which the global rectangles below
        // depend.
        QApplication::processEvents();
        // The whole row must be in view, not just part of it, at the furthest scroll position.
        EXPECT_TRUE(shownArea(menuBar).contains(globalRect(quit)));
        menuBar.close();
    }
}

// ---- dialogs and the tray's tooltip ---------------------------------------------------------------

TEST_F(MenuBarViewsTest, NotificationsOffAlertPointsAtTheDesktopSettings)
{
    // The hook for opening the settings is optional, and its presence decides both the buttons and
    // what the first one does.
    for (const bool canOpenSettings : {false, true}) {
        SCOPED_TRACE(canOpenSettings);
        dialogs.shown.clear();
        MenuBarAlertDialogs alerts;
        int opened = 0;
        if (canOpenSettings)
            alerts.onOpenNotificationSettings = [&] { ++opened; };
        // Answers with the first button: "Open Settings" when the hook is set, otherwise "OK".
        dialogs.answers = {0};
        // The message passed in is a marker: the dialog must show its own text about the desktop's
        // settings instead.
        alerts.showNotificationsOff(QStringLiteral("Desktop notifications are off"), QStringLiteral("ignored"));
        ASSERT_EQ(dialogs.shown.size(), 1);
        const platform::AlertRequest &request = dialogs.shown.first();
        EXPECT_EQ(request.title, QStringLiteral("Desktop notifications are off"));
        EXPECT_TRUE(request.message.contains(QStringLiteral("desktop's notification settings")));
        EXPECT_TRUE(request.alwaysOnTop);
        const QStringList expected = canOpenSettings
                                         ? QStringList{QStringLiteral("Open Settings"), QStringLiteral("Cancel")}
                                         : QStringList{QStringLiteral("OK")};
        EXPECT_EQ(request.buttons, expected);
        // The first button calls the hook once; without a hook there is nothing to call.
        EXPECT_EQ(opened, canOpenSettings ? 1 : 0);
    }
}

TEST_F(MenuBarViewsTest, TrayTooltipIsAlwaysPlainText)
{
    EXPECT_EQ(platform::LinuxStatusItem::trayToolTip(QStringLiteral("INC-42")), QStringLiteral("INC-42"));
    // Text with markup characters is escaped and wrapped in a qt element, so a tray that reads
    // rich text shows the tags literally. Text without them, as above, passes unchanged.
    EXPECT_EQ(platform::LinuxStatusItem::trayToolTip(QStringLiteral("<b>INC</b>")),
              QStringLiteral("<qt>&lt;b&gt;INC&lt;/b&gt;</qt>"));
}

// The prompts' body text: 4 extra points between lines, wrapped lines included, and service
// text laid out as typed rather than read as markup.
TEST(MenuBarSpacedLabelTest, AddsTheLineSpacingBetweenLinesAndKeepsMarkupAsTyped)
{
    // Set on both the labels and the reference layout, since line breaks and heights can be
    // compared only when they use the same font.
    const QFont font = ViewStyle::systemFont(13, QFont::Normal);
    // The number of lines the text takes at a width, laid out on its own.
    const auto lineCount = [&font](const QString &text, int width) {
        int count = 0;
        // QTextLayout lays out a single paragraph and does not break at a newline, so each one is
        // measured separately and the lines are added up.
        for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            // createLine() returns an invalid line once the text is used up. Each line needs its
            // width set before the next is created, because that decides where the next begins.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                line.setLineWidth(width);
            layout.endLayout();
            // An empty paragraph still takes up a line, so it counts as at least one.
            count += std::max(1, layout.lineCount());
        }
        return count;
    };
    struct Case {
        const char *name;
        QString text;
        int width;
    };
    const QList<Case> cases = {
        {"one line", QStringLiteral("Checkout latency"), 376},
        {"three lines", QStringLiteral("first\nsecond\nthird"), 376},
        {"wrapped", QString(QStringLiteral("word ")).repeated(40), 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenuBarSpacedLabel spaced(c.text, 4);
        // The same text without extra spacing, so that the difference in height comes from the
        // spacing alone.
        MenuBarSpacedLabel tight(c.text, 0);
        spaced.setFont(font);
        tight.setFont(font);
        const int tightHeight = tight.heightForWidth(c.width);
        const int lines = lineCount(c.text, c.width);
        // The last line gets the spacing too: "first\nsecond\nthird" at 376 is expected to add 4 *
        // 3 = 12, not 8. The tolerance of 1 allows for rounding.
        EXPECT_NEAR(spaced.heightForWidth(c.width) - tightHeight, 4 * lines, 1) << lines << " lines";
        EXPECT_EQ(spaced.text(), c.text);
    }
    // Markup is text: the tags take room, so the label is wider than the bare word.
    MenuBarSpacedLabel marked(QStringLiteral("<b>x</b>"), 4);
    MenuBarSpacedLabel bare(QStringLiteral("x"), 4);
    marked.setFont(font);
    bare.setFont(font);
    // Read as markup, the tags would take no room and both labels would be equally wide. Half the
    // tags' width is asked for, which leaves a margin for differences in text measurement.
    EXPECT_GT(marked.sizeHint().width(), bare.sizeHint().width() + QFontMetrics(font).horizontalAdvance(QStringLiteral("<b></b>")) / 2);
    EXPECT_EQ(marked.textFormat(), Qt::PlainText);
}
