/*
 * Decides what closing the onboarding window does to the app: go on in the background once setup
 * is complete, or quit. Without an app delegate, closing has no further effect.
 */
#include "app/OnboardingWindowDelegate.h"

#include "app/AppDelegate.h"
#include "base/LaunchAtLoginManager.h"
#include "base/Settings.h"

namespace quellix {

using namespace Qt::StringLiterals;

bool OnboardingWindowDelegate::windowShouldClose()
{
    const auto delegate = m_appDelegate.lock();
    if (!delegate)
        return true;
    delegate->dropOnboardingWindow();
    // A setting that was never written counts as not completed, so the app quits.
    if (Settings::readBool(u"SetupCompleted"_s).value_or(false)) {
        delegate->setActivationPolicy(ActivationPolicy::accessory);
        LaunchAtLoginManager::shared().setEnabled(true);
    } else {
        delegate->terminate();
    }
    return true;
}

void OnboardingWindowDelegate::windowWillClose()
{
    if (const auto delegate = m_appDelegate.lock())
        delegate->dropOnboardingWindow();
}

} // namespace quellix
