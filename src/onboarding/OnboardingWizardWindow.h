#pragma once

#include "design/WindowFrame.h"
#include "onboarding/OnboardingCoordinator.h"
#include "onboarding/OnboardingWindow.h"

#include <QPointer>

namespace quellix {

class AuthManager;


// The first-run window: 640 x 640, light, centred on the preferred screen, hosting the
// onboarding wizard.
class OnboardingWizardWindow final : public OnboardingWindow {
public:
    explicit OnboardingWizardWindow(QPointer<AuthManager> authManager, OnboardingCoordinator::Options options = {});
    ~OnboardingWizardWindow() override;

    void show() override;
    void raise() override;
    void close() override;
    bool isOpen() const override;

    WindowFrame *frame() const { return m_window; }
    OnboardingCoordinator *coordinator() const;

private:
    QPointer<AuthManager> m_authManager;
    OnboardingCoordinator::Options m_options;
    QPointer<WindowFrame> m_window;
};

} // namespace quellix
