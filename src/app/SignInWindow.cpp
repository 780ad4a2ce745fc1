#include "app/SignInWindow.h"

#include "account/AuthManager.h"
#include "account/SignInPanel.h"
#include "base/DisplayPreference.h"
#include "design/Tokens.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace quellix {

// The top-level window; asks the owner's `shouldClose` when the user closes it.
class SignInWindow::Frame final : public QWidget {
public:
    explicit Frame(SignInWindow *owner) : m_owner(owner) {}
    void detach() { m_owner = nullptr; }

protected:
    // Only the user's close (from the window system) asks the owner; the app's own quit does not.
    void closeEvent(QCloseEvent *event) override
    {
        if (event->spontaneous() && m_owner && m_owner->shouldClose && isVisible()) {
            const std::function<void()> ask = m_owner->shouldClose;
            ask();
        }
        event->accept();
    }

private:
    SignInWindow *m_owner;
};

SignInWindow::SignInWindow() = default;

SignInWindow::~SignInWindow()
{
    if (m_window) {
        static_cast<Frame *>(m_window.data())->detach();
        m_window->deleteLater();
    }
}

void SignInWindow::show(const AuthWindowConfig &config, AuthWindowContent content)
{
    auto *frame = new Frame(this);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(config.title);
    frame->setFixedSize(int(config.width), int(config.height));
    // The light colour scheme, whatever the desktop's theme: dark text (errors included) on the
    // window's light fill.
    QPalette palette = Tokens::lightPalette();
    palette.setColor(QPalette::Window, config.backgroundColor.value_or(Tokens::lightPalette().color(QPalette::Window)));
    frame->setPalette(palette);
    frame->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(frame);
    const QString button = content.useAppIcon ? QStringLiteral("Sign in") : QStringLiteral("Authenticate");
    auto *panel = new SignInPanel(content.manager, content.title, content.subtitle, button, content.authCallback, frame);
    panel->onSignedIn = content.onNext;
    layout->addWidget(panel);
    m_window = frame;
    frame->winId();
    if (QWindow *handle = frame->windowHandle())
        centerOnPreferredScreen(*handle);
    frame->show();
    frame->raise();
    frame->activateWindow();
}

void SignInWindow::raise()
{
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
    }
}

void SignInWindow::close()
{
    if (m_window) {
        static_cast<Frame *>(m_window.data())->detach();
        m_window->close();
    }
}

bool SignInWindow::isOpen() const
{
    return m_window && m_window->isVisible();
}

} // namespace quellix
