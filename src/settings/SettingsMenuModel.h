#pragma once

#include "base/LoggerFactory.h"
#include "settings/SettingsEnvironment.h"
#include "settings/SettingsMenuLines.h"

#include <QObject>
#include <chrono>
#include <functional>

namespace quellix {

// What a surface hands its settings menu. The first five are optional: without one, its row is
// left out (its separator stays). The last two are required.
struct SettingsMenuCallbacks {
    std::function<void()> onShowTerminalSettings;
    std::function<void()> onShowDisplaySelection; // the island only
    std::function<void()> onShowMCPHelp;
    std::function<void()> onShowUpdateSettings;
    std::function<void()> onSendTestNotification;
    std::function<void()> onSwitchMode;
    std::function<void()> onClose;
};

// The state and the actions both settings menus share: which lines they draw, the muted switch
// (a copy of "NotificationsMuted" seeded by the creator and written through at once) and what a
// click on each item does. Rows that switch the surface's page or send the test leave the menu
// open; rows that leave the surface (integrations window, mode switch, factory reset, quit)
// close it first. Main thread.
class SettingsMenuModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kQuitDelay{200};

    SettingsMenuModel(SettingsSurface surface, QList<MenuItem> items, SettingsMenuCallbacks callbacks,
                      bool notificationsMuted, SettingsEnvironment environment,
                      OLogger log = LoggerFactory::logger(QStringLiteral("settings")), QObject *parent = nullptr);

    SettingsSurface surface() const { return m_surface; }
    const QList<MenuItem> &menuItems() const { return m_items; }
    const SettingsEnvironment &environment() const { return m_environment; }
    // The lines to draw now (the mode's label and the workspace badge read afresh).
    QList<SettingsMenuLine> lines() const { return lines(m_notificationsMuted); }
    // The lines the menu would draw with the muted switch at `muted`.
    QList<SettingsMenuLine> lines(bool notificationsMuted) const;

    bool notificationsMuted() const { return m_notificationsMuted; }
    // The mute switch: keeps the value, stores it and tracks "notifications.muted".
    void setNotificationsMuted(bool muted);
    // The login-item switch: registers or unregisters the app.
    void setLaunchAtLogin(bool enabled);
    bool launchAtLogin() const;

    // The click on an item's row (a switch row flips its value; the authenticate row starts or
    // cancels a sign-in).
    void activate(MenuItem item);

signals:
    // The drawn lines changed (the muted switch moved).
    void linesChanged();

private:
    SettingsSurface m_surface;
    QList<MenuItem> m_items;
    SettingsMenuCallbacks m_callbacks;
    bool m_notificationsMuted;
    SettingsEnvironment m_environment;
    OLogger m_log;
};

} // namespace quellix
