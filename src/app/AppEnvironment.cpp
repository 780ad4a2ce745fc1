/*
 * Builds the set of hooks that connects the application delegate to the real desktop. Most hooks
 * are small lambdas that create or call the concrete window, reset and updater classes, so the
 * delegate only sees the interfaces and callbacks in AppEnvironment. Their bodies run when the
 * delegate or a surface calls them, not while the environment is being built. Members not assigned
 * here keep the defaults from the struct.
 */
#include "app/AppEnvironment.h"

#include "account-ui/SignInWindow.h"
#include "app/MenuBarControllerSurface.h"
#include "integrations-ui/IntegrationSetupWindow.h"
#include "onboarding/FinishSetupTerminal.h"
#include "onboarding/OnboardingWizardWindow.h"
#include "reset/ResetManager.h"
#include "state/NotificationCoordinator.h"
#include "updater/UpdateManager.h"
#include "views/WorkspaceDirectoryPicker.h"

#include <QApplication>
#include <QWidget>

namespace quellix {

AppEnvironment AppEnvironment::production()
{
    AppEnvironment environment;
    environment.makeMenuBar = [](MenuBarSurfaceParts parts) -> std::shared_ptr<MenuBarSurface> {
        return std::make_shared<MenuBarControllerSurface>(std::move(parts));
    };
    environment.makeAuthWindow = [] { return std::make_unique<SignInWindow>(); };
    // Each call fills a fresh set of options, because the wizard window takes them by move.
    environment.makeOnboardingWindow = [](QPointer<AuthManager> manager) -> std::unique_ptr<OnboardingWindow> {
        // The completion step starts the agent in the user's terminal.
        OnboardingCoordinator::Options options;
        options.completion.launch = FinishSetupTerminal::terminalLauncher();
        return std::make_unique<OnboardingWizardWindow>(std::move(manager), std::move(options));
    };
    environment.terminate = [] { QCoreApplication::quit(); };
    environment.activateApp = [] {
        // Our ordinary windows come forward; the island and the panel never take the focus.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !(window->windowFlags() & Qt::Tool) && window->windowType() == Qt::Window) {
                window->raise();
                window->activateWindow();
            }
        }
    };
    environment.openIntegrationsWindow = [](IntegrationState *state, std::function<void()> onDismiss) {
        IntegrationSetupWindow::show(state, std::move(onDismiss));
    };
    // The reset ends with the app's normal quit.
    environment.showResetConfirmation = [](std::function<void()> confirmed) {
        ResetManager::showResetConfirmation({}, std::move(confirmed));
    };
    // The shared updater is looked up inside the lambdas, so building the environment does not
    // create it.
    environment.setPreReleaseUpdates = [](bool enabled) { UpdateManager::shared().setPreReleaseUpdates(enabled); };
    environment.checkForUpdates = [] { UpdateManager::shared().checkForUpdates(); };
    environment.chooseDirectory = &WorkspaceDirectoryPicker::choose;
    environment.updater = [] { return &UpdateManager::shared(); };
    bool numeric = false;
    // An unset or non-numeric variable leaves `numeric` false, and the override stays empty.
    const double window = qEnvironmentVariable("QUELLIX_PAGE_LIMIT_WINDOW_S").toDouble(&numeric);
    // The override can only shorten the window: 20 is accepted, while 0, a negative number or
    // escalationWindow itself is ignored.
    if (numeric && window > 0 && window < NotificationCoordinator::escalationWindow)
        environment.pageLimitWindow = window;
    return environment;
}

} // namespace quellix
