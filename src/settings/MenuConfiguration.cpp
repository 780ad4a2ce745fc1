/*
 * Filters the full item list by the screen count and the staff test. The overloads without
 * arguments take both from the running app and pass them on, and the menu-bar list is the main
 * list with one more removal.
 */
#include "settings/MenuConfiguration.h"

#include "integrations/IntegrationConfig.h"
#include "platform/Screens.h"

namespace quellix::MenuConfiguration {

QList<MenuItem> mainMenuItems(int screenCount, const std::function<bool()> &isInternal)
{
    QList<MenuItem> items;
    for (const MenuItem item : MenuItem::allCases()) {
        if (item == MenuItem::display && screenCount < 2)
            continue;
        // An empty isInternal counts as a no, so the item is left out.
        if (item == MenuItem::updates && !(isInternal && isInternal()))
            continue;
        items.append(item);
    }
    return items;
}

QList<MenuItem> mainMenuItems()
{
    return mainMenuItems(int(platform::Screens::instance().screens().size()), &IntegrationConfig::isInternal);
}

QList<MenuItem> menuBarMenuItems(int screenCount, const std::function<bool()> &isInternal)
{
    QList<MenuItem> items = mainMenuItems(screenCount, isInternal);
    // Needed with two or more screens, where the main list keeps this item.
    items.removeAll(MenuItem(MenuItem::display));
    return items;
}

QList<MenuItem> menuBarMenuItems()
{
    return menuBarMenuItems(int(platform::Screens::instance().screens().size()), &IntegrationConfig::isInternal);
}

} // namespace quellix::MenuConfiguration
