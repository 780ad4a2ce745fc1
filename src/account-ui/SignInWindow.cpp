/*
 * Puts the sign-in page into a WindowFrame and relays the frame's close request to shouldClose.
 * The frame is held by a QPointer, so the other methods test whether it still exists before using
 * it.
 */
#include "account-ui/SignInWindow.h"

#include "design/Tokens.h"
#include "design/WindowFrame.h"
#include "onboarding/AuthenticateStepView.h"

namespace quellix {

SignInWindow::SignInWindow() = default;

SignInWindow::~SignInWindow()
{
    if (m_window) {
        // The handler captures this object, so it must be gone before the object is.
        m_window->onCloseRequested = nullptr;
        m_window->closeQuietly();
    }
}

void SignInWindow::show(const AuthWindowConfig &config, AuthWindowContent content)
{
    auto *frame = new WindowFrame(QSize(int(config.width), int(config.height)), config.title,
                                  config.backgroundColor.value_or(
                                      Tokens::color(ColorToken::surfacePrimary, ColorScheme::light)));
    frame->setObjectName(QStringLiteral("signInWindow"));
    AuthenticateStepView::Texts texts;
    texts.title = content.title;
    texts.subtitle = content.subtitle;
    texts.skipCLISetup = content.skipCLISetup;
    texts.useAppIcon = content.useAppIcon;
    frame->setContent(new AuthenticateStepView(content.manager, content.onNext, content.authCallback, texts));
    frame->onCloseRequested = [this] {
        if (shouldClose) {
            // Called through a copy, so the function stays alive even if the call replaces
            // shouldClose or destroys this window.
            const std::function<void()> ask = shouldClose;
            ask();
        }
    };
    m_window = frame;
    frame->present();
}

void SignInWindow::raise()
{
    if (m_window)
        m_window->bringToFront();
}

void SignInWindow::close()
{
    if (m_window) {
        // Detached first, so a close made from code cannot reach shouldClose and, through it, the
        // delegate's termination.
        m_window->onCloseRequested = nullptr;
        m_window->closeQuietly();
    }
}

bool SignInWindow::isOpen() const
{
    return m_window && m_window->isOpen();
}

} // namespace quellix
