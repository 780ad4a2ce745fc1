#pragma once

#include "island/IslandPages.h"
#include "menubar/MenuBarRootView.h"
#include "settings/SettingsEnvironment.h"

namespace quellix {

// The settings pages as each surface shows them: the island's (custom look, placed in its body)
// and the menu-bar panel's (native look). The application builds them once with the shared
// environment and hands them to the two surfaces.
namespace SettingsScreens {

// The island's menu, workspace panel, display choice, update settings and test card, and the
// workspace panel's open-target chooser.
IslandPages::SettingsPageHooks islandPages(SettingsEnvironment environment);

// The menu-bar panel's menu, workspace panel and update settings.
MenuBarRootView::ScreenFactory menuBarScreens(SettingsEnvironment environment);

} // namespace SettingsScreens

} // namespace quellix
