#pragma once

#include "account-ui/AuthWindow.h"
#include "app/MenuBarSurface.h"
#include "base/TimerSource.h"
#include "onboarding/OnboardingWindow.h"
#include "settings/SettingsEnvironment.h"
#include "state/BackgroundTaskScheduler.h"
#include "state/NotificationRateLimiter.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quellix {

class CLIClient;
class SessionTokenManager;
class UpdateManager;

// What the application delegate takes from its surroundings. `production()` gives the desktop's
// own; tests replace members to run the delegate against doubles and the tool stand-in.
struct AppEnvironment {
    // The delays of the delegate and its surfaces (panel auto-open, welcome card, island motion).
    std::shared_ptr<TimerSource> timers = TimerSource::system();
    // Timers, chance and modality of each launch's scheduler (its own system defaults when empty).
    BackgroundTaskScheduler::Environment scheduler;
    // The wall clock of the notification coordinator's rate limits (the system's when empty).
    NotificationRateLimiter::Clock notificationClock;
    // The page limit's window in seconds (300 when empty). Black-box runs of the real binary
    // shorten it through QUELLIX_PAGE_LIMIT_WINDOW_S, so that what happens at the window's end
    // is seen in seconds; the limit of 3 pages stays.
    std::optional<double> pageLimitWindow;
    // The tool; none means the copy installed beside the executable.
    std::optional<QString> toolPath;
    // The app-state probe's time-out timer (the boot-time clock when empty).
    std::shared_ptr<TimerSource> probeTimers;
    // The session-token manager of each launch (the keychain-backed one when empty).
    std::function<std::shared_ptr<SessionTokenManager>()> makeTokenManager;
    MenuBarSurfaceFactory makeMenuBar;
    AuthWindowFactory makeAuthWindow;
    OnboardingWindowFactory makeOnboardingWindow;
    // Quits the application.
    std::function<void()> terminate;
    // Brings the app's windows forward, ignoring other apps.
    std::function<void()> activateApp;
    // What the settings pages reach above their library: the integrations window, the factory
    // reset's confirmation, the updater and the folder chooser (a row whose action is empty
    // does nothing beyond closing its surface). The integrations window runs `onDismiss` (may
    // be empty) once it has closed; the "Debug in" install nudge opens it too.
    std::function<void(IntegrationState *, std::function<void()> onDismiss)> openIntegrationsWindow;
    // Opens the factory-reset confirmation; once confirmed, runs `confirmed`, then the reset.
    std::function<void(std::function<void()> confirmed)> showResetConfirmation;
    std::function<void(bool enabled)> setPreReleaseUpdates;
    std::function<void()> checkForUpdates;
    SettingsEnvironment::DirectoryChooser chooseDirectory;
    // The process's updater (made on first use); none: this run has no updater.
    std::function<UpdateManager *()> updater;
    // The relaunch-after-update marker as the entry point took it, first thing at start; none:
    // the delegate takes it itself when launch finishes.
    std::optional<bool> relaunchMarker;

    static AppEnvironment production();
};

} // namespace quellix
