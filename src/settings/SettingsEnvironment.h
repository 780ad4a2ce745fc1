#pragma once

#include "base/TimerSource.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quellix {

class AuthManager;
class IntegrationState;
class LaunchAtLoginManager;

// What the settings pages reach besides their own callbacks: the app's shared objects and the
// actions that belong to libraries above this one (the factory reset and the updater live in
// the app). Each surface hands the same environment to every page it builds. Main thread.
struct SettingsEnvironment {
    // The login-item switch (LaunchAtLoginManager::shared() when null).
    LaunchAtLoginManager *launchAtLogin = nullptr;
    QPointer<AuthManager> authManager;
    QPointer<IntegrationState> integrationState;
    // Opens the "Manage integrations" window over this state (nothing happens when empty).
    std::function<void(IntegrationState *)> openIntegrationsWindow;
    // Asks for the factory reset (returns at once); when the user confirms, runs it and quits.
    // Empty: nothing is asked.
    std::function<void()> showResetConfirmation;
    // Ends the application (QCoreApplication::quit when empty).
    std::function<void()> quit;
    // The updater's channel switch and its user-initiated check.
    std::function<void(bool enabled)> setPreReleaseUpdates;
    std::function<void()> checkForUpdates;
    // Opens the folder chooser and returns; `answered` gets the chosen folder, or none when
    // cancelled, once it closes (the page that asked may be gone by then).
    using DirectoryAnswer = std::function<void(std::optional<QString> chosenFolder)>;
    using DirectoryChooser = std::function<void(const std::optional<QString> &initialPath, DirectoryAnswer answered)>;
    DirectoryChooser chooseDirectory;
    // The menus' quit delay, the footers' confirmations and the switches' motion run on it.
    std::shared_ptr<TimerSource> timers = TimerSource::system();

    LaunchAtLoginManager &loginItem() const;
    void runQuit() const;
};

} // namespace quellix
