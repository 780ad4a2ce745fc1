/*
 * Turns a list of items into the rows and separators a settings menu draws, without touching a
 * widget. lines() first drops the item hidden by muting, then gives each remaining one its kind,
 * badge and chevron, and last decides separately on its row and on the separator after it. It
 * works from its arguments alone, whereas workspaceBadge() reads the stored preferences so that a
 * caller can put the result into the input.
 */
#include "settings/SettingsMenuLines.h"

#include "base/TerminalPreference.h"

namespace quellix::SettingsMenuLines {

QList<MenuItem> visibleMenuItems(const QList<MenuItem> &items, bool notificationsMuted)
{
    QList<MenuItem> visible;
    for (const MenuItem item : items) {
        if (notificationsMuted && item == MenuItem::testNotification)
            continue;
        visible.append(item);
    }
    return visible;
}

bool showsSeparatorAfter(MenuItem item, const QList<MenuItem> &visibleItems)
{
    if (item.hasSeparatorAfter())
        return true;
    // With [notifications, mcpHelp] the answer for notifications is true; with testNotification
    // between them it is false, and the separator follows that item instead.
    return item == MenuItem::notifications && !visibleItems.contains(MenuItem(MenuItem::testNotification));
}

QString switchModeTitle(UIMode mode)
{
    return mode == UIMode::notch ? QStringLiteral("Disable Notch UI") : QStringLiteral("Enable Notch UI");
}

std::optional<QString> workspaceBadge()
{
    if (!TerminalPreference::isConfigured() || !TerminalPreference::isWorkspaceDirectorySet())
        return std::nullopt;
    return TerminalPreference::truncatingComponents(TerminalPreference::workspaceDisplayName(), 1);
}

QList<SettingsMenuLine> lines(SettingsSurface surface, const SettingsMenuInput &input)
{
    using Kind = SettingsMenuLine::Kind;
    const bool island = surface == SettingsSurface::island;
    // The filtered list feeds both the loop and the separator test, so the two agree on whether
    // the test notification is there.
    const QList<MenuItem> visible = visibleMenuItems(input.items, input.notificationsMuted);
    QList<SettingsMenuLine> out;
    for (const MenuItem item : visible) {
        SettingsMenuLine line{Kind::row, item, item.rawValue(), std::nullopt, false, false};
        bool drawn = true;
        switch (item.value()) {
        case MenuItem::authenticate: line.kind = Kind::authenticate; break;
        case MenuItem::integrations: break;
        case MenuItem::terminal:
            drawn = input.hasTerminalSettings;
            line.showChevron = true;
            if (island)
                line.badge = input.workspaceBadge;
            break;
        case MenuItem::display:
            // The menu-bar panel has no display choice.
            drawn = island && input.hasDisplaySelection;
            line.showChevron = true;
            break;
        case MenuItem::switchMode: line.title = switchModeTitle(input.uiMode); break;
        case MenuItem::launchAtLogin:
        case MenuItem::notifications: line.kind = Kind::toggle; break;
        case MenuItem::updates:
            drawn = input.hasUpdateSettings;
            line.showChevron = true;
            break;
        case MenuItem::testNotification: drawn = input.hasSendTestNotification; break;
        case MenuItem::mcpHelp:
            drawn = input.hasMCPHelp;
            line.showChevron = true;
            break;
        case MenuItem::reset:
        case MenuItem::quit:
            // The native rows carry no destructive flag.
            line.isDestructive = island;
            break;
        }
        if (drawn)
            out.append(line);
        // Asked even when the row was left out: an unmuted menu without hasSendTestNotification
        // still gets the separator of testNotification, which keeps the groups apart.
        if (showsSeparatorAfter(item, visible))
            out.append(SettingsMenuLine{Kind::separator, item, QString(), std::nullopt, false, false});
    }
    return out;
}

} // namespace quellix::SettingsMenuLines
