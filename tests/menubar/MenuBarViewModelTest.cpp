/*
 * Runs a table of transitions over the menu-bar view model. Each case brings it to a starting
 * content, applies one trigger and compares the content, the prompt's service, the escalations
 * reported as cleared and whether the panel got its transient behaviour back. Leaving a prompt
 * must end it and report it once, except when the escalation ended elsewhere. Moving from one
 * prompt to another keeps the panel persistent. Two separate tests cover the initial state and the
 * order of analytics and content change on selection.
 */
#include "menubar/MenuBarTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;

// The file's helpers and cases in a namespace of their own: other files of this folder
// use the same names, and a unity build compiles them together.
namespace menu_bar_view_model_test {

namespace {

// The pinned and the chosen incident differ, so a case can tell a return to the pin from a detail
// that was merely kept.
const Incident kPinned = makeIncident(QStringLiteral("inc-pin"), QStringLiteral("INC-1"));
const Incident kChosen = makeIncident(QStringLiteral("inc-2"), QStringLiteral("INC-2"));
const Escalation kFirst = makeEscalation(QStringLiteral("esc-1"));
const Escalation kSecond = makeEscalation(QStringLiteral("esc-2"));
const Event kHypothesis = makeEvent(QStringLiteral("ev-h"), EventType::investigationHypothesisUpdate);
// Made with makeEvent's default type, which the view model does not treat as a hypothesis.
const Event kOtherEvent = makeEvent(QStringLiteral("ev-o"));

ContentType detailOf(const Incident &incident)
{
    return ContentType::incidentDetailExpanded(IncidentHeaderInfo(incident));
}

// The content a case begins with. The otherEvent start uses the same call as hypothesis but with
// an event of another type.
enum class Start { list, menu, detail, prompt, hypothesis, otherEvent };
// What must have become of the prompt's service: gone, the same object as before the trigger, or a
// new one.
enum class Service { none, kept, fresh };

// One row of the table: where to start, what to do and what must hold afterwards. The trigger gets
// the view model as an argument because rebuild() replaces it for each case, so a captured
// reference would dangle.
struct Transition {
    const char *name;
    Start start;
    bool pinned;
    std::function<void(MenuBarViewModel &)> trigger;
    // Empty: the content the case started with.
    std::optional<ContentType> content;
    Service service;
    QStringList cleared;
    bool transientRestored;
};

class MenuBarTransitionsTest : public MenuBarFixture {
protected:
    // Goes through the view model's public calls, so the starting content comes about as it does
    // in use, with its service and any side effects.
    void enter(Start start)
    {
        switch (start) {
        // Nothing to do: a rebuilt view model already shows the list.
        case Start::list: break;
        case Start::menu: viewModel->navigateToMenu(); break;
        case Start::detail: viewModel->selectIncident(kChosen); break;
        case Start::prompt: viewModel->showEscalationPrompt(kFirst); break;
        case Start::hypothesis: viewModel->showHypothesisPrompt(kChosen, kHypothesis); break;
        case Start::otherEvent: viewModel->showHypothesisPrompt(kChosen, kOtherEvent); break;
        }
    }
};

TEST_F(MenuBarTransitionsTest, EachTriggerMovesTheContentAndEndsPromptsItLeaves)
{
    // Short names for the two expected cleared lists: nothing reported, or the first prompt's id
    // once.
    const QStringList none;
    const QStringList first{kFirst.id};
    // Read the rows in pairs: the same trigger is often run with and without a pin, or from a
    // prompt and from another content. For example, closing the panel on a prompt leads to the
    // pinned detail with a pin and to the list without one, and reports esc-1 in both.
    const std::vector<Transition> cases = {
        {"select from the list", Start::list, false, [](auto &vm) { vm.selectIncident(kChosen); }, detailOf(kChosen),
         Service::none, none, false},
        {"select from a prompt ends it", Start::prompt, false, [](auto &vm) { vm.selectIncident(kChosen); },
         detailOf(kChosen), Service::none, first, true},
        {"prompt from the list", Start::list, false, [](auto &vm) { vm.showEscalationPrompt(kSecond); },
         ContentType::escalationPrompt(kSecond), Service::fresh, none, false},
        {"second prompt ends the first, stays persistent", Start::prompt, false,
         [](auto &vm) { vm.showEscalationPrompt(kSecond); }, ContentType::escalationPrompt(kSecond), Service::fresh,
         first, false},
        {"same prompt again keeps it", Start::prompt, false, [](auto &vm) { vm.showEscalationPrompt(kFirst); },
         std::nullopt, Service::kept, none, false},
        {"hypothesis from a prompt ends it, stays persistent", Start::prompt, false,
         [](auto &vm) { vm.showHypothesisPrompt(kChosen, kHypothesis); },
         ContentType::eventExpanded(kChosen, kHypothesis), Service::none, first, false},
        {"menu from a detail", Start::detail, false, [](auto &vm) { vm.navigateToMenu(); }, ContentType::menu(),
         Service::none, none, false},
        {"menu from a prompt ends it", Start::prompt, false, [](auto &vm) { vm.navigateToMenu(); },
         ContentType::menu(), Service::none, first, true},
        {"workspace settings", Start::menu, false, [](auto &vm) { vm.showTerminalSettings(); },
         ContentType::terminalSettings(), Service::none, none, false},
        {"MCP help", Start::menu, false, [](auto &vm) { vm.showMCPHelp(); }, ContentType::mcpHelp(), Service::none,
         none, false},
        {"update settings", Start::menu, false, [](auto &vm) { vm.showUpdateSettings(); },
         ContentType::updateSettings(), Service::none, none, false},
        {"incidents from a prompt", Start::prompt, true, [](auto &vm) { vm.navigateToIncidents(); },
         ContentType::incidents(), Service::none, first, true},
        {"incidents from the menu", Start::menu, true, [](auto &vm) { vm.navigateToIncidents(); },
         ContentType::incidents(), Service::none, none, true},
        {"panel closed on a prompt, pinned", Start::prompt, true, [](auto &vm) { vm.panelDismissed(); },
         detailOf(kPinned), Service::none, first, true},
        {"panel closed on a prompt, no pin", Start::prompt, false, [](auto &vm) { vm.panelDismissed(); },
         ContentType::incidents(), Service::none, first, true},
        {"panel closed on the menu, pinned", Start::menu, true, [](auto &vm) { vm.panelDismissed(); },
         detailOf(kPinned), Service::none, none, true},
        {"hypothesis left, pinned", Start::hypothesis, true, [](auto &vm) { vm.dismissHypothesisPrompt(); },
         detailOf(kPinned), Service::none, none, true},
        {"hypothesis left, no pin", Start::hypothesis, false, [](auto &vm) { vm.dismissHypothesisPrompt(); },
         ContentType::incidents(), Service::none, none, true},
        {"other event is no hypothesis", Start::otherEvent, true, [](auto &vm) { vm.dismissHypothesisPrompt(); },
         std::nullopt, Service::none, none, false},
        {"no hypothesis on the menu", Start::menu, true, [](auto &vm) { vm.dismissHypothesisPrompt(); },
         std::nullopt, Service::none, none, false},
        {"pin replaces a prompt and ends it", Start::prompt, true, [](auto &vm) { vm.syncContentToPinnedState(); },
         detailOf(kPinned), Service::none, first, true},
        {"pin replaces the menu", Start::menu, true, [](auto &vm) { vm.syncContentToPinnedState(); },
         detailOf(kPinned), Service::none, none, false},
        {"no pin leaves a detail", Start::detail, false, [](auto &vm) { vm.syncContentToPinnedState(); },
         ContentType::incidents(), Service::none, none, false},
        {"no pin keeps the menu", Start::menu, false, [](auto &vm) { vm.syncContentToPinnedState(); }, std::nullopt,
         Service::none, none, false},
        {"no pin keeps a prompt", Start::prompt, false, [](auto &vm) { vm.syncContentToPinnedState(); },
         std::nullopt, Service::kept, none, false},
        // Answered from its notification or on the island: the prompt goes, and is not
        // reported cleared a second time.
        {"its escalation ended elsewhere", Start::prompt, true, [](auto &vm) { vm.endEscalationPrompt(kFirst.id); },
         ContentType::incidents(), Service::none, none, true},
        {"another escalation ended elsewhere", Start::prompt, false,
         [](auto &vm) { vm.endEscalationPrompt(kSecond.id); }, std::nullopt, Service::kept, none, false},
        {"an escalation ended while no prompt shows", Start::menu, false,
         [](auto &vm) { vm.endEscalationPrompt(kFirst.id); }, std::nullopt, Service::none, none, false},
    };

    for (const Transition &c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        // Pinned before the start content is entered, so the snapshot below is taken with the pin
        // in place and the trigger is the only change after it.
        if (c.pinned)
            pin(kPinned);
        enter(c.start);
        const ContentType before = viewModel->contentType();
        // Keeps the old service alive through the trigger. Otherwise a new service could be
        // allocated at the same address and the pointer comparison for a fresh one would mislead.
        const std::shared_ptr<EscalationService> serviceBefore = viewModel->escalationService();
        // Entering the start content may have restored the panel already; only restores caused by
        // the trigger count.
        host->transientRestores = 0;

        c.trigger(*viewModel);

        // A case without an expected content must end where it began, whatever that was.
        EXPECT_EQ(viewModel->contentType(), c.content.value_or(before));
        switch (c.service) {
        case Service::none: EXPECT_EQ(viewModel->escalationService(), nullptr); break;
        case Service::kept: EXPECT_EQ(viewModel->escalationService(), serviceBefore); break;
        // Both checks are needed: a missing service would also differ from the previous one.
        case Service::fresh:
            EXPECT_NE(viewModel->escalationService(), nullptr);
            EXPECT_NE(viewModel->escalationService(), serviceBefore);
            break;
        }
        // Compared as a whole list, so a second report of the same escalation fails as well as a
        // missing one.
        EXPECT_EQ(cleared, c.cleared);
        // Only whether a restore happened matters here; how many times is left open.
        EXPECT_EQ(host->transientRestores > 0, c.transientRestored);
        // The prompt's service is never left running a time-out in the menu bar.
        if (const auto &service = viewModel->escalationService()) {
            EXPECT_FALSE(service->timerRunning());
        }
    }
}

TEST_F(MenuBarTransitionsTest, StartsOnTheListWithoutAPrompt)
{
    EXPECT_EQ(viewModel->contentType(), ContentType::incidents());
    EXPECT_EQ(viewModel->escalationService(), nullptr);
    EXPECT_FALSE(viewModel->detailInfo());
}

// The detail has to appear after the view event is logged, so the test looks at the log from
// inside the change signal.
TEST_F(MenuBarTransitionsTest, SelectingAnIncidentIsReportedBeforeTheDetailShows)
{
    // Copies the logged names at the moment the content changes. It equals the final list only if
    // the event was logged before the signal; logged afterwards, the copy would still be empty.
    QStringList seenAtChange;
    QObject::connect(viewModel.get(), &MenuBarViewModel::contentTypeChanged,
                     [&] { seenAtChange = analytics->names(); });
    viewModel->selectIncident(kChosen);

    ASSERT_EQ(analytics->names(), QStringList{QStringLiteral("incident.viewed")});
    EXPECT_EQ(analytics->events.first().value(QStringLiteral("incident_id")), kChosen.id);
    EXPECT_EQ(seenAtChange, analytics->names());
    // The optional must be filled before it is read on the next line.
    ASSERT_TRUE(viewModel->detailInfo());
    EXPECT_EQ(viewModel->detailInfo()->reference, kChosen.reference);
}

} // namespace

} // namespace menu_bar_view_model_test
