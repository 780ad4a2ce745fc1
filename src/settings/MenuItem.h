#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace quellix {

// One entry of the settings menus, in the order every menu shows them. The raw value is the
// title the menus show (the mode switch shows a label of its own instead).
class MenuItem {
public:
    enum Case {
        authenticate,
        integrations,
        terminal,
        display,
        switchMode,
        launchAtLogin,
        updates,
        notifications,
        testNotification,
        mcpHelp,
        reset,
        quit,
    };

    constexpr MenuItem(Case value) : m_case(value) {}
    constexpr Case value() const { return m_case; }

    QString rawValue() const;
    static std::optional<MenuItem> fromRawValue(const QString &raw);
    static QList<MenuItem> allCases();

    // The icon's asset name; every icon is an asset, none a system symbol.
    QString icon() const;
    bool isSystemImage() const { return false; }
    // The ends of the menu's groups: after the integrations, the test notification and the MCP help.
    bool hasSeparatorAfter() const;
    // Factory reset and quit.
    bool isDestructive() const;

    constexpr bool operator==(const MenuItem &other) const = default;

private:
    Case m_case;
};

size_t qHash(MenuItem item, size_t seed = 0) noexcept;

} // namespace quellix
