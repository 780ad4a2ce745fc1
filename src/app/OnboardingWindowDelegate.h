#pragma once

#include <memory>

namespace quellix {

class AppDelegate;

// The wizard window's delegate: closing the window before sign-in quits the app; closing it
// after sign-in hides the taskbar entry and turns launch at login on.
class OnboardingWindowDelegate {
public:
    explicit OnboardingWindowDelegate(std::weak_ptr<AppDelegate> appDelegate) : m_appDelegate(std::move(appDelegate)) {}
    bool windowShouldClose();
    void windowWillClose();

private:
    std::weak_ptr<AppDelegate> m_appDelegate;
};

} // namespace quellix
