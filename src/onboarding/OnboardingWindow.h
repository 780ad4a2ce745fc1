#pragma once

#include "base/UIMode.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace quellix {

class AuthManager;

// The first-run window hosting the onboarding wizard. The wizard reports through the two
// hand-offs; the window asks `shouldClose` when the user closes it and reports `willClose`
// for any closing. Main thread only.
class OnboardingWindow {
public:
    virtual ~OnboardingWindow() = default;
    // Builds the 640 x 640 window, centres it on the preferred screen and shows it in front.
    virtual void show() = 0;
    // Makes the window key and brings it to the front.
    virtual void raise() = 0;
    // Closes the window (without asking shouldClose).
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // The wizard's sign-in step saw the user signed in.
    std::function<void()> onAuthenticated;
    // The wizard ended with the mode it passes (its default is notch).
    std::function<void(UIMode)> onComplete;
    // The user closes the window; the answer is always yes.
    std::function<bool()> shouldClose;
    std::function<void()> willClose;
};

using OnboardingWindowFactory = std::function<std::unique_ptr<OnboardingWindow>(QPointer<AuthManager>)>;

} // namespace quellix
