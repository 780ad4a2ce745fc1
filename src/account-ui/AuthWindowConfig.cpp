/*
 * Fills in the two presets as plain values. The presenter later binds authCallback to its manager,
 * and the window takes its size, title and fill from here.
 */
#include "account-ui/AuthWindowConfig.h"

#include "account/AuthManager.h"
#include "base/Constants.h"

using namespace Qt::StringLiterals;

namespace quellix {

AuthWindowConfig AuthWindowConfig::reauth()
{
    AuthWindowConfig config;
    config.title = QString();
    config.width = 640;
    config.height = 640;
    config.authTitle = u"Session expired"_s;
    config.authSubtitle = u"Your **Quellix Desktop** session has expired.\nPlease sign in again to continue."_s;
    config.skipCLISetup = true;
    // Read by AuthWindowDelegate. By the time this window shows, handleExpiredSession() has torn
    // the surfaces down, so closing it while signed out ends the app.
    config.quitOnClose = true;
    config.showInDock = true;
    config.useAppIcon = true;
    config.backgroundColor = Constants::Onboarding::backgroundColor();
    config.authCallback = [](AuthManager &manager) { manager.reauthenticate(); };
    return config;
}

AuthWindowConfig AuthWindowConfig::cliAuth()
{
    AuthWindowConfig config;
    config.title = u"Quellix Authentication"_s;
    config.width = 400;
    config.height = 500;
    config.authTitle = u"Connect to Quellix"_s;
    config.authSubtitle = u"Opens a secure browser for authentication"_s;
    config.skipCLISetup = true;
    config.quitOnClose = false;
    config.showInDock = true;
    config.useAppIcon = false;
    // SignInWindow resolves the empty value to the surfacePrimary token of the light scheme.
    config.backgroundColor = std::nullopt;
    config.authCallback = [](AuthManager &manager) { manager.authenticate(); };
    return config;
}

} // namespace quellix
