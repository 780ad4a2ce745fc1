#pragma once

#include "integrations-ui/IntegrationsStepView.h"

#include <functional>

namespace quellix {

class IntegrationState;
class WindowFrame;

// The "Manage integrations" window: the agent list for settings use (uninstalling allowed), at
// most one at a time. The settings menus and the "Debug in" button open it. While it is open
// the app shows in the taskbar; the detection state is refreshed when it opens and when it
// goes, and the first opener's dismissal action runs exactly once, after that refresh, however
// the window closes. Used only through its static members; main thread only.
class IntegrationSetupWindow {
public:
    IntegrationSetupWindow() = delete;

    // What the window takes from the app.
    struct Environment {
        // Regular (true) while the window is open, accessory (false) when it goes.
        std::function<void(bool regular)> setRegularActivationPolicy;
        // Brings the app's windows forward, ignoring other apps.
        std::function<void()> activateApp;
        IntegrationsStepView::Options listOptions;
    };
    static void setEnvironment(Environment environment);

    // Opens the window, or brings the open one to the front (then `onDismiss` is dropped and the
    // state is not refreshed).
    static void show(IntegrationState *integrationState, std::function<void()> onDismiss);

    static bool isOpen();
    // Brings the open window to the front; false when there is none.
    static bool bringToFront();
    // The open window (none when closed).
    static WindowFrame *window();

private:
    // "I'm all set".
    static void dismiss();
    // Any closing of the window, the close button's included.
    static void windowDidClose();
    // After either close: the taskbar presence goes, and the opener's action runs after a
    // fresh detection.
    static void finish();
};

} // namespace quellix
