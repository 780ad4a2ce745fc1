/*
 * Keeps the title and icon of every menu item in one table and answers lookups from it. rawValue()
 * and icon() index the table by enum value, while fromRawValue() and allCases() walk it from the
 * top, so its order matters both to the lookups and to the menus.
 */
#include "settings/MenuItem.h"

#include <QHashFunctions>

namespace quellix {

namespace {

struct Row {
    MenuItem::Case item;
    const char *title;
    const char *icon;
};

// Declaration order is the menus' order.
constexpr Row kRows[] = {
    {MenuItem::authenticate, "Re-authenticate", "user"},
    {MenuItem::integrations, "Manage integrations...", "integration"},
    {MenuItem::terminal, "Manage workspace", "terminal-code"},
    {MenuItem::display, "Switch display", "monitor"},
    {MenuItem::switchMode, "Toggle Notch UI", "notch"},
    {MenuItem::launchAtLogin, "Launch at login", "power-off"},
    {MenuItem::updates, "Manage updates", "update"},
    {MenuItem::notifications, "Mute notifications", "mute"},
    {MenuItem::testNotification, "Send test notification", "hand-wave"},
    {MenuItem::mcpHelp, "Problems with MCP?", "stack"},
    {MenuItem::reset, "Factory reset", "refresh1"},
    {MenuItem::quit, "Quit", "close"},
};

const Row &rowOf(MenuItem::Case item)
{
    // Row n must describe enum value n: display is 3 and finds the fourth row, "Switch display".
    // Moving an entry in the enum or the table alone would give items each other's titles.
    return kRows[static_cast<int>(item)];
}

} // namespace

QString MenuItem::rawValue() const
{
    return QString::fromUtf8(rowOf(m_case).title);
}

std::optional<MenuItem> MenuItem::fromRawValue(const QString &raw)
{
    for (const Row &row : kRows) {
        // The match is exact and case-sensitive; the titles are distinct, so a rawValue() leads
        // back to its own item.
        if (raw == QLatin1String(row.title))
            return MenuItem(row.item);
    }
    return std::nullopt;
}

QList<MenuItem> MenuItem::allCases()
{
    QList<MenuItem> items;
    for (const Row &row : kRows)
        items.append(row.item);
    return items;
}

QString MenuItem::icon() const
{
    return QString::fromUtf8(rowOf(m_case).icon);
}

bool MenuItem::hasSeparatorAfter() const
{
    return m_case == integrations || m_case == testNotification || m_case == mcpHelp;
}

bool MenuItem::isDestructive() const
{
    return m_case == reset || m_case == quit;
}

size_t qHash(MenuItem item, size_t seed) noexcept
{
    // Equal items have equal titles, so hashing the title agrees with operator==.
    return ::qHash(item.rawValue(), seed);
}

} // namespace quellix
