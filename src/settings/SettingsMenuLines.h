#pragma once

#include "base/UIMode.h"
#include "settings/MenuItem.h"

#include <QList>
#include <QString>
#include <optional>

namespace quellix {

// The two settings menus: the island's (custom look) and the menu-bar panel's (native look).
enum class SettingsSurface { island, menuBar };

// One line a settings menu draws: a row of an item, or the separator after one.
struct SettingsMenuLine {
    enum class Kind { authenticate, row, toggle, separator };

    Kind kind;
    MenuItem item;
    QString title;
    std::optional<QString> badge;
    bool showChevron = false;
    bool isDestructive = false;

    bool operator==(const SettingsMenuLine &) const = default;
};

// What a menu is built from besides its surface.
struct SettingsMenuInput {
    QList<MenuItem> items;
    bool notificationsMuted = false;
    // Which of the optional page callbacks the creator passed: a row needs its callback.
    bool hasTerminalSettings = false;
    bool hasDisplaySelection = false;
    bool hasMCPHelp = false;
    bool hasUpdateSettings = false;
    bool hasSendTestNotification = false;
    UIMode uiMode = UIMode::notch;
    // The workspace row's badge (the island's menu only).
    std::optional<QString> workspaceBadge;
};

// The menus' decisions, free of widgets.
namespace SettingsMenuLines {

// The items without the test notification while notifications are muted.
QList<MenuItem> visibleMenuItems(const QList<MenuItem> &items, bool notificationsMuted);

// After an item that ends a group; after "Mute notifications" when the test notification is not
// visible (its separator moves up). It depends on the item, not on whether its row is drawn.
bool showsSeparatorAfter(MenuItem item, const QList<MenuItem> &visibleItems);

// "Disable Notch UI" in the notch mode, "Enable Notch UI" in the menu-bar mode.
QString switchModeTitle(UIMode mode);

// The stored working folder shortened to its first and last components, the home folder as
// "~", when a terminal is stored and the folder is not empty; none otherwise.
std::optional<QString> workspaceBadge();

// Every line of the menu, in order.
QList<SettingsMenuLine> lines(SettingsSurface surface, const SettingsMenuInput &input);

} // namespace SettingsMenuLines

} // namespace quellix
