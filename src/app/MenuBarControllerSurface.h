#pragma once

#include "app/MenuBarSurface.h"

#include <memory>

namespace quellix {

class MenuBarController;

// The menu-bar surface of the desktop: the tray item and its panel.
class MenuBarControllerSurface final : public MenuBarSurface {
public:
    explicit MenuBarControllerSurface(MenuBarSurfaceParts parts);
    ~MenuBarControllerSurface() override;

    void setup() override;
    void show() override;
    void showPersistent() override;
    void teardown() override;
    MenuBarViewModel &viewModel() override;

    MenuBarController &controller() { return *m_controller; }

private:
    std::unique_ptr<MenuBarController> m_controller;
};

} // namespace quellix
