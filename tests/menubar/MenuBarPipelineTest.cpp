#include "menubar/MenuBarTestSupport.h"
#include "state/NotificationCoordinator.h"
#include "state/NotificationHandler.h"

#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;

namespace {

// The menu-bar handler registered with a coordinator, and the panel's view model reporting
// ended prompts to that coordinator, as the app wires them.
class MenuBarPipelineTest : public MenuBarFixture {
protected:
    void wire()
    {
        rebuild();
        coordinator = std::make_unique<NotificationCoordinator>();
        handler = NotificationHandler::create(escalations, store, timers);
        handler->onEscalationCleared = [this](const QString &id) { coordinator->escalationCleared(id); };
        // As the app has it, without a notification server: the page is in front of the user
        // while the panel shows its prompt.
        handler->isEscalationReachable = [this](const QString &id) { return viewModel->isShowingEscalationPrompt(id); };
        coordinator->addDelegate(handler);
        viewModel->onEscalationCleared = [this](const QString &id) {
            cleared.append(id);
            coordinator->escalationCleared(id);
        };
    }

    std::unique_ptr<NotificationCoordinator> coordinator;
    std::shared_ptr<NotificationHandler> handler;
};

// Every route that leaves the prompt lets the next page through. An answer ends the page
// everywhere; leaving without one ends nothing: the page stays admitted and, shown again,
// takes no second place in the page limit.
TEST_F(MenuBarPipelineTest, LeavingThePromptByAnyRouteLetsTheNextPageThrough)
{
    const Incident linked = makeIncident(QStringLiteral("inc-5"));
    struct Route {
        const char *name;
        std::function<void(MenuBarViewModel &, const Escalation &)> leave;
        bool answers;
    };
    const std::vector<Route> routes = {
        {"select an incident", [&](auto &vm, auto &) { vm.selectIncident(linked); }, false},
        {"settings menu", [](auto &vm, auto &) { vm.navigateToMenu(); }, false},
        {"hypothesis", [&](auto &vm, auto &) { vm.showHypothesisPrompt(linked, makeEvent(QStringLiteral("ev-1"))); },
         false},
        {"back to the list", [](auto &vm, auto &) { vm.navigateToIncidents(); }, false},
        {"panel closed", [](auto &vm, auto &) { vm.panelDismissed(); }, false},
        {"dismissed", [](auto &vm, auto &page) { vm.escalationService()->dismiss(page); }, true},
        {"pinned", [](auto &vm, auto &page) { vm.escalationService()->pin(page); }, true},
    };

    for (const Route &route : routes) {
        SCOPED_TRACE(route.name);
        wire();
        Escalation page = makeEscalation(QStringLiteral("esc-1"));
        page.incidentId = linked.id;
        coordinator->escalationFound(page);
        viewModel->showEscalationPrompt(page); // the page opens in the panel
        ASSERT_TRUE(handler->isShowingEscalationPrompt());

        route.leave(*viewModel, page);
        // An answer ends the page once it is recorded, a moment later (long on a loaded machine).
        if (route.answers)
            ASSERT_TRUE(waitUntil([&] { return !cleared.isEmpty(); }));
        settle();

        EXPECT_EQ(cleared, route.answers ? QStringList{page.id} : QStringList{});
        EXPECT_EQ(coordinator->wasPresented(page.id), !route.answers);
        EXPECT_FALSE(coordinator->anyDelegateShowingEscalation());
        coordinator->escalationFound(makeEscalation(QStringLiteral("esc-2")));
        ASSERT_TRUE(handler->activeEscalation());
        EXPECT_EQ(handler->activeEscalation()->id, QStringLiteral("esc-2"));
    }
}

// Routes that stay on the prompt keep the escalation active, so later pages stay held back.
TEST_F(MenuBarPipelineTest, StayingOnThePromptKeepsTheEscalationActive)
{
    wire();
    const Escalation page = makeEscalation(QStringLiteral("esc-1"));
    coordinator->escalationFound(page);
    viewModel->showEscalationPrompt(page);
    viewModel->showEscalationPrompt(page); // a second click on the same notification
    viewModel->syncContentToPinnedState(); // no pin: the prompt stays
    viewModel->dismissHypothesisPrompt();  // not on a hypothesis: nothing
    settle();

    EXPECT_TRUE(coordinator->anyDelegateShowingEscalation());
    EXPECT_EQ(handler->activeEscalation(), page);
    EXPECT_EQ(viewModel->contentType(), ContentType::escalationPrompt(page));
    EXPECT_TRUE(cleared.isEmpty());
}

} // namespace
