/*
 * Fits the menu bar controller to the MenuBarSurface interface. The constructor hands over the
 * parts along with options that let the controller build the "Debug in" button. After that each
 * call is passed straight on, so the order of setup, show and teardown is the caller's to keep.
 */
#include "app/MenuBarControllerSurface.h"

#include "app/AppModel.h"
#include "account/AuthManager.h"
#include "menubar/MenuBarController.h"
#include "integrations/IntegrationState.h"
#include "menubar/MenuBarRootView.h"
#include "menubar/MenuBarViewModel.h"
#include "views/DebugInButton.h"
#include "views/DebugInButtonModel.h"
#include "views/IntegrationStateSource.h"

#include <QPointer>

namespace quellix {

namespace {

// The detail's "Debug in" button in the panel's native look, around the panel's one model.
MenuBarControllerOptions withDebugIn(const std::shared_ptr<IntegrationStateSource> &integrationState)
{
    MenuBarControllerOptions options;
    IntegrationState *state = integrationState ? integrationState->state() : nullptr;
    if (!state)
        return options;
    options.makeDebugInModel = [] { return std::make_shared<DebugInButtonModel>(); };
    // The state is held as a QPointer, so the stored callback neither keeps it alive nor reaches
    // it after its deletion.
    options.debugInControl = [state = QPointer<IntegrationState>(state)](
                                 const Incident &incident, const std::shared_ptr<QObject> &model,
                                 const MenuBarRootView::DebugInHooks &hooks) -> QWidget * {
        auto debugIn = std::dynamic_pointer_cast<DebugInButtonModel>(model);
        // The model arrives as a plain QObject; one of another type fails the cast and gives no
        // button, just as a deleted state does.
        if (!state || !debugIn)
            return nullptr;
        return new DebugInButton(incident, state.data(), debugIn,
                                 {hooks.onCollapse, hooks.onReopen, hooks.onSetWorkspace}, true);
    };
    return options;
}

} // namespace

MenuBarControllerSurface::MenuBarControllerSurface(MenuBarSurfaceParts parts)
    : m_controller(std::make_unique<MenuBarController>(
          parts.appModel, parts.authManager, parts.incidentState, parts.incidentRepository, parts.escalationRepository,
          parts.integrationState, parts.warningManager, parts.onSwitchToNotch, withDebugIn(parts.integrationState)))
{
}

// Defined here, where MenuBarController is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
MenuBarControllerSurface::~MenuBarControllerSurface() = default;

void MenuBarControllerSurface::setup()
{
    m_controller->setup();
}

void MenuBarControllerSurface::show()
{
    m_controller->show();
}

void MenuBarControllerSurface::showPersistent()
{
    m_controller->showPersistent();
}

void MenuBarControllerSurface::teardown()
{
    m_controller->teardown();
}

MenuBarViewModel &MenuBarControllerSurface::viewModel()
{
    return *m_controller->viewModel();
}

} // namespace quellix
