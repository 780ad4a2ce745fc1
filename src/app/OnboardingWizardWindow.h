#pragma once

#include "app/OnboardingWindow.h"

#include <QPointer>
#include <QWidget>

namespace quellix {

class AuthManager;

// The first-run window: 640 x 640, light, centred on the preferred screen. It holds the sign-in
// step and, once signed in, a button that ends the wizard in notch mode. The wizard's further
// steps (agents, completion) are not part of this window yet.
class OnboardingWizardWindow final : public OnboardingWindow {
public:
    explicit OnboardingWizardWindow(QPointer<AuthManager> authManager);
    ~OnboardingWizardWindow() override;

    void show() override;
    void raise() override;
    void close() override;
    bool isOpen() const override;

private:
    class Frame;
    QPointer<AuthManager> m_authManager;
    QPointer<QWidget> m_window;
    bool m_completed = false;
};

} // namespace quellix
