#pragma once

#include "app/MenuBarSurface.h"

#include <QPointer>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace quellix {

// A status item without its panel: the tray icon with a menu to switch modes and quit, and the
// panel's view model. Used where the menu-bar panel is not built.
class TrayMenuBarSurface final : public MenuBarSurface {
public:
    explicit TrayMenuBarSurface(MenuBarSurfaceParts parts);
    ~TrayMenuBarSurface() override;

    void setup() override;
    void show() override;
    void showPersistent() override;
    void teardown() override;
    MenuBarViewModel &viewModel() override { return *m_viewModel; }

private:
    MenuBarSurfaceParts m_parts;
    std::unique_ptr<MenuBarViewModel> m_viewModel;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
};

} // namespace quellix
