/*
 * Supplies the fallbacks for an environment whose login-item pointer is null or whose quit
 * function is empty.
 */
#include "settings/SettingsEnvironment.h"

#include "base/LaunchAtLoginManager.h"

#include <QCoreApplication>

namespace quellix {

LaunchAtLoginManager &SettingsEnvironment::loginItem() const
{
    return launchAtLogin ? *launchAtLogin : LaunchAtLoginManager::shared();
}

void SettingsEnvironment::runQuit() const
{
    if (quit)
        quit();
    else
        QCoreApplication::quit();
}

} // namespace quellix
