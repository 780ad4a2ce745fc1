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
        coordinator->addDelegate(handler);
        viewModel->onEscalationCleared = [this](const QString &id) {
            cleared.append(id);
            coordinator->escalationCleared(id);
        };
    }

    std::unique_ptr<NotificationCoordinator> coordinator;
    std::shared_ptr<NotificationHandler> handler;
};

TEST_F(MenuBarPipelineTest, LeavingThePromptByAnyRouteLetsTheNextPageThrough)
{
    const Incident linked = makeIncident(QStringLiteral("inc-5"));
    struct Route {
        const char *name;
        std::function<void(MenuBarViewModel &, const Escalation &)> leave;
    };
    const std::vector<Route> routes = {
        {"select an incident", [&](auto &vm, auto &) { vm.selectIncident(linked); }},
        {"settings menu", [](auto &vm, auto &) { vm.navigateToMenu(); }},
        {"hypothesis", [&](auto &vm, auto &) { vm.showHypothesisPrompt(linked, makeEvent(QStringLiteral("ev-1"))); }},
        {"back to the list", [](auto &vm, auto &) { vm.navigateToIncidents(); }},
        {"panel closed", [](auto &vm, auto &) { vm.panelDismissed(); }},
        {"dismissed", [](auto &vm, auto &page) { vm.escalationService()->dismiss(page); }},
        {"pinned", [](auto &vm, auto &page) { vm.escalationService()->pin(page); }},
    };

    for (const Route &route : routes) {
        SCOPED_TRACE(route.name);
        wire();
        Escalation page = makeEscalation(QStringLiteral("esc-1"));
        page.incidentId = linked.id;
        coordinator->escalationFound(page);
        ASSERT_TRUE(handler->isShowingEscalationPrompt());
        viewModel->showEscalationPrompt(page); // the click on its system notification

        route.leave(*viewModel, page);
        settle();

        EXPECT_EQ(cleared, QStringList{page.id});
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
