#include "app/MenuBarControllerSurface.h"

#include "app/AppModel.h"
#include "account/AuthManager.h"
#include "menubar/MenuBarController.h"
#include "menubar/MenuBarViewModel.h"

namespace quellix {

namespace {
MenuBarController::Options optionsFrom(const MenuBarSurfaceParts &parts)
{
    MenuBarController::Options options;
    options.settingsScreens = parts.settingsScreens;
    return options;
}
} // namespace

MenuBarControllerSurface::MenuBarControllerSurface(MenuBarSurfaceParts parts)
    : m_controller(std::make_unique<MenuBarController>(
          parts.appModel, parts.authManager, parts.incidentState, parts.incidentRepository, parts.escalationRepository,
          parts.integrationState, parts.warningManager, parts.onSwitchToNotch, optionsFrom(parts)))
{
}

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
