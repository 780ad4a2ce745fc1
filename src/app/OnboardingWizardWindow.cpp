/*
 * Builds the first-run window and links its two steps to the owner's callbacks. show() creates a
 * Frame holding the sign-in panel and a hidden Continue button; signing in reveals the button, and
 * pressing it reports completion once. The frame deletes itself on close, so it is tracked through
 * a QPointer, and it is detached from this object before the app closes it.
 */
#include "app/OnboardingWizardWindow.h"

#include "account/AuthManager.h"
#include "account/SignInPanel.h"
#include "base/Constants.h"
#include "base/DisplayPreference.h"
#include "core/CLIInstaller.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace quellix {

using namespace Qt::StringLiterals;

// The top-level widget; its owner pointer is null once it is detached or the user has closed it,
// and from then on a close runs no callback.
class OnboardingWizardWindow::Frame final : public QWidget {
public:
    explicit Frame(OnboardingWizardWindow *owner) : m_owner(owner) {}
    void detach() { m_owner = nullptr; }

protected:
    // Only the user's close (from the window system) asks the owner; the app's own quit does not.
    void closeEvent(QCloseEvent *event) override
    {
        if (event->spontaneous() && m_owner) {
            OnboardingWizardWindow *owner = m_owner;
            m_owner = nullptr;
            if (owner->shouldClose) {
                const std::function<bool()> ask = owner->shouldClose;
                ask();
            }
            if (owner->willClose) {
                const std::function<void()> tell = owner->willClose;
                tell();
            }
        }
        // Accepted whatever shouldClose answered, since its result is not used.
        event->accept();
    }

private:
    OnboardingWizardWindow *m_owner;
};

OnboardingWizardWindow::OnboardingWizardWindow(QPointer<AuthManager> authManager)
    : m_authManager(std::move(authManager))
{
}

OnboardingWizardWindow::~OnboardingWizardWindow()
{
    if (m_window) {
        static_cast<Frame *>(m_window.data())->detach();
        // The window outlives this object by an event-loop turn: nothing in it may call back.
        for (SignInPanel *panel : m_window->findChildren<SignInPanel *>())
            panel->onSignedIn = nullptr;
        // The click handler captures the wizard and is connected with the frame as its context, so
        // cutting the button off from the frame removes it.
        for (QPushButton *button : m_window->findChildren<QPushButton *>())
            button->disconnect(m_window);
        m_window->close();
        m_window->deleteLater();
    }
}

void OnboardingWizardWindow::show()
{
    auto *frame = new Frame(this);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(QString());
    frame->setFixedSize(640, 640);
    // The light appearance, whatever the desktop's theme.
    if (QStyle *fusion = QStyleFactory::create(u"Fusion"_s)) {
        // setStyle does not take ownership, so the frame is made the style's parent and deletes
        // it.
        fusion->setParent(frame);
        frame->setStyle(fusion);
    }
    QPalette palette = frame->style()->standardPalette();
    palette.setColor(QPalette::Window, Constants::Onboarding::backgroundColor());
    frame->setPalette(palette);
    frame->setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(frame);
    auto *signIn = new SignInPanel(m_authManager, u"Welcome to Quellix"_s,
                                   u"Sign in to get your pages and incidents on this desktop."_s, u"Sign in"_s,
                                   [manager = m_authManager] {
                                       if (manager)
                                           manager->authenticate();
                                   },
                                   frame);
    layout->addWidget(signIn);
    auto *finish = new QPushButton(u"Continue"_s, frame);
    finish->setObjectName(u"onboardingContinue"_s);
    finish->setAccessibleName(u"Continue"_s);
    finish->setVisible(false);
    layout->addWidget(finish, 0, Qt::AlignCenter);
    layout->addSpacing(32);

    signIn->onSignedIn = [this, finish] {
        CLIInstaller::ensureSymlink();
        finish->setVisible(true);
        if (onAuthenticated)
            onAuthenticated();
    };
    QObject::connect(finish, &QPushButton::clicked, frame, [this] {
        // A double click can emit clicked twice; the flag is set before the callback, so
        // onComplete runs at most once.
        if (m_completed)
            return;
        m_completed = true;
        if (onComplete)
            onComplete(UIMode::notch);
    });

    m_window = frame;
    // winId() forces the native window into being; before that windowHandle() may be null, and the
    // window could not be centred ahead of its first showing.
    frame->winId();
    if (QWindow *handle = frame->windowHandle())
        centerOnPreferredScreen(*handle);
    frame->show();
    frame->raise();
    frame->activateWindow();
}

void OnboardingWizardWindow::raise()
{
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
    }
}

void OnboardingWizardWindow::close()
{
    if (m_window) {
        static_cast<Frame *>(m_window.data())->detach();
        m_window->close();
    }
}

bool OnboardingWizardWindow::isOpen() const
{
    // After close() the frame stays behind, hidden, until the event loop deletes it, so a non-null
    // pointer alone does not mean the window is open.
    return m_window && m_window->isVisible();
}

} // namespace quellix
