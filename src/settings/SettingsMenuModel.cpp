/*
 * Holds what a settings menu knows and carries out its clicks. lines() translates the callbacks
 * into flags and leaves the layout to SettingsMenuLines, and activate() sends each item to a
 * callback, a setter or the environment. A changed muted value emits linesChanged(), on which a
 * view can ask for the lines again. Items that leave the menu copy what they still need before
 * calling onClose, since that call may destroy this object.
 */
#include "settings/SettingsMenuModel.h"

#include "account/AuthManager.h"
#include "base/AnalyticsEvents.h"
#include "base/LaunchAtLoginManager.h"
#include "base/NotificationPreference.h"
#include "integrations/IntegrationState.h"

#include <QCoreApplication>

namespace quellix {

namespace {
void run(const std::function<void()> &callback)
{
    // Calling an empty std::function throws, so an absent callback is skipped here.
    if (callback)
        callback();
}
} // namespace

SettingsMenuModel::SettingsMenuModel(SettingsSurface surface, QList<MenuItem> items, SettingsMenuCallbacks callbacks,
                                     bool notificationsMuted, SettingsEnvironment environment, OLogger log,
                                     QObject *parent)
    : QObject(parent), m_surface(surface), m_items(std::move(items)), m_callbacks(std::move(callbacks)),
      m_notificationsMuted(notificationsMuted), m_environment(std::move(environment)), m_log(std::move(log))
{
}

QList<SettingsMenuLine> SettingsMenuModel::lines(bool notificationsMuted) const
{
    SettingsMenuInput input;
    input.items = m_items;
    input.notificationsMuted = notificationsMuted;
    // A callback converts to true when it holds a target; it is not called here.
    input.hasTerminalSettings = bool(m_callbacks.onShowTerminalSettings);
    input.hasDisplaySelection = bool(m_callbacks.onShowDisplaySelection);
    input.hasMCPHelp = bool(m_callbacks.onShowMCPHelp);
    input.hasUpdateSettings = bool(m_callbacks.onShowUpdateSettings);
    input.hasSendTestNotification = bool(m_callbacks.onSendTestNotification);
    input.uiMode = UIModes::current();
    if (m_surface == SettingsSurface::island)
        input.workspaceBadge = SettingsMenuLines::workspaceBadge();
    return SettingsMenuLines::lines(m_surface, input);
}

void SettingsMenuModel::setNotificationsMuted(bool muted)
{
    // Compared before the member is overwritten; a repeated value is still stored and tracked but
    // sends no signal.
    const bool changed = muted != m_notificationsMuted;
    // Set before the signal, so a slot that calls lines() sees the new state.
    m_notificationsMuted = muted;
    NotificationPreference::setMuted(muted);
    m_log.track(NotificationsMuted(muted));
    if (changed)
        emit linesChanged();
}

bool SettingsMenuModel::launchAtLogin() const
{
    return m_environment.loginItem().isEnabled();
}

void SettingsMenuModel::setLaunchAtLogin(bool enabled)
{
    m_environment.loginItem().setEnabled(enabled);
}

void SettingsMenuModel::activate(MenuItem item)
{
    switch (item.value()) {
    case MenuItem::authenticate:
        if (AuthManager *auth = m_environment.authManager) {
            // A click during a running sign-in cancels it rather than starting another.
            if (auth->isAuthenticating())
                auth->cancelAuthentication();
            else
                auth->reauthenticate();
        }
        return;
    case MenuItem::integrations: {
        // What runs after the close is kept first: closing may take this menu away.
        const auto open = m_environment.openIntegrationsWindow;
        // A guarded pointer, so a state destroyed during the close reaches the window opener as
        // null.
        const QPointer<IntegrationState> state = m_environment.integrationState;
        run(m_callbacks.onClose);
        if (open)
            open(state);
        return;
    }
    case MenuItem::terminal: run(m_callbacks.onShowTerminalSettings); return;
    case MenuItem::display: run(m_callbacks.onShowDisplaySelection); return;
    case MenuItem::switchMode: {
        const std::function<void()> switchMode = m_callbacks.onSwitchMode;
        run(m_callbacks.onClose);
        run(switchMode);
        return;
    }
    // No linesChanged() here: the lines do not depend on this value, and a view can follow the
    // login manager's own signal.
    case MenuItem::launchAtLogin: setLaunchAtLogin(!launchAtLogin()); return;
    case MenuItem::updates: run(m_callbacks.onShowUpdateSettings); return;
    case MenuItem::notifications: setNotificationsMuted(!m_notificationsMuted); return;
    case MenuItem::testNotification: run(m_callbacks.onSendTestNotification); return;
    case MenuItem::mcpHelp: run(m_callbacks.onShowMCPHelp); return;
    case MenuItem::reset: {
        // The confirmation, a modal alert, comes after the surface has closed, on a later turn
        // of the event loop.
        const std::function<void()> confirm = m_environment.showResetConfirmation;
        run(m_callbacks.onClose);
        // Posted to the application object, not to this one, so the call still arrives if the
        // close destroyed the menu.
        if (confirm)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [confirm] { confirm(); }, Qt::QueuedConnection);
        return;
    }
    case MenuItem::quit: {
        // The copy also holds the shared timer source, and the timer's closure takes a copy of its
        // own, so the quit 200 ms later needs nothing from this object.
        const SettingsEnvironment environment = m_environment;
        run(m_callbacks.onClose);
        environment.timers->singleShot(kQuitDelay, [environment] { environment.runQuit(); });
        return;
    }
    }
}

} // namespace quellix
