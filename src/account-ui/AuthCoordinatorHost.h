#pragma once

#include "account-ui/AuthWindow.h"

#include <memory>

namespace quellix {

class AuthManager;

// What the sign-in coordinator needs of the application delegate: the object graph it stops
// and rebuilds, and the desktop services of its windows. Main thread only.
class AuthCoordinatorHost {
public:
    virtual ~AuthCoordinatorHost() = default;
    virtual AuthManager *authManager() = 0;
    // Stops the background task scheduler when there is one, and drops it in any case.
    virtual void stopTaskScheduler() = 0;
    // Every surface, the notification handlers and their timers go.
    virtual void teardownAll() = 0;
    // The normal launch again, from the top.
    virtual void launchNormally(bool setAccessoryPolicy) = 0;
    // A taskbar entry for the app (regular) or none (accessory).
    virtual void setRegularActivationPolicy(bool regular) = 0;
    // Quits the application.
    virtual void terminate() = 0;
    virtual std::unique_ptr<AuthWindow> makeAuthWindow() = 0;
};

} // namespace quellix
