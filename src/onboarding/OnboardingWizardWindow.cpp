/*
 * Hosts the onboarding wizard in a window frame and passes its results on to the host's callbacks.
 * show() builds the frame and the wizard together, and the other calls reach them through a
 * guarded pointer, doing nothing while there is no frame. The callbacks are looked up when they
 * fire, so the host may set them after show().
 */
#include "onboarding/OnboardingWizardWindow.h"

#include "base/Constants.h"
#include "design/WindowFrame.h"

namespace quellix {

OnboardingWizardWindow::OnboardingWizardWindow(QPointer<AuthManager> authManager, OnboardingCoordinator::Options options)
    : m_authManager(std::move(authManager)), m_options(std::move(options))
{
}

OnboardingWizardWindow::~OnboardingWizardWindow()
{
    if (m_window) {
        // The window outlives this object by an event-loop turn: nothing in it may call back.
        m_window->onCloseRequested = nullptr;
        m_window->onClosed = nullptr;
        // The wizard's hand-offs capture this object, so it is disabled to keep further input from
        // setting them off.
        if (OnboardingCoordinator *wizard = coordinator())
            wizard->setEnabled(false);
        m_window->closeQuietly();
    }
}

OnboardingCoordinator *OnboardingWizardWindow::coordinator() const
{
    return m_window ? qobject_cast<OnboardingCoordinator *>(m_window->content()) : nullptr;
}

void OnboardingWizardWindow::show()
{
    auto *frame = new WindowFrame(OnboardingCoordinator::windowSize, QString(), Constants::Onboarding::backgroundColor());
    frame->setObjectName(QStringLiteral("onboardingWindow"));
    auto *wizard = new OnboardingCoordinator(
        m_authManager,
        [this] {
            if (onAuthenticated)
                onAuthenticated();
        },
        [this](UIMode mode) {
            if (onComplete)
                onComplete(mode);
        },
        m_options);
    frame->setContent(wizard);
    // The user's close: the host's rule decides (quit before sign-in, keep running after).
    frame->onCloseRequested = [this] {
        // The answer is not used here: willClose follows either way. Each callback is copied
        // first, so that it survives its member being reassigned while it runs.
        if (shouldClose) {
            const std::function<bool()> ask = shouldClose;
            ask();
        }
        if (willClose) {
            const std::function<void()> tell = willClose;
            tell();
        }
    };
    m_window = frame;
    frame->present();
}

void OnboardingWizardWindow::raise()
{
    if (m_window)
        m_window->bringToFront();
}

void OnboardingWizardWindow::close()
{
    if (m_window) {
        // Dropped first, so that a close made by the program does not ask shouldClose.
        m_window->onCloseRequested = nullptr;
        m_window->closeQuietly();
    }
}

bool OnboardingWizardWindow::isOpen() const
{
    return m_window && m_window->isOpen();
}

} // namespace quellix
