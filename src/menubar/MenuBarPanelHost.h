#pragma once

namespace quellix {

// What the menu-bar view model asks of the panel that hosts it (the menu-bar controller).
class MenuBarPanelHost {
public:
    virtual ~MenuBarPanelHost() = default;
    // Opens the panel when it is hidden.
    virtual void show() = 0;
    // Closes the panel when it is visible; closing reports back through panelDismissed().
    virtual void close() = 0;
    // Lets outside clicks and screen changes close the panel again.
    virtual void restoreTransientBehavior() = 0;
};

} // namespace quellix
