/*
 * Ties a window, its close delegate and a completion together for one sign-in. present() wires the
 * manager and the view to this object; the view's onNext leads through handleAuthComplete() to
 * dismiss() and then the stored completion, while a user's close goes to the delegate and leaves
 * the completion unrun.
 */
#include "account-ui/AuthWindowPresenter.h"

#include "account/AuthManager.h"

namespace quellix {

AuthWindowPresenter::AuthWindowPresenter(QPointer<AuthManager> authManager, Services services, QObject *parent)
    : QObject(parent)
    , m_authManager(std::move(authManager))
    , m_services(std::move(services))
{
}

AuthWindowPresenter::~AuthWindowPresenter()
{
    if (m_window)
        m_window->close();
}

void AuthWindowPresenter::present(const AuthWindowConfig &config, std::function<void()> onComplete)
{
    if (!m_authManager || !m_services.makeWindow)
        return;
    m_onAuthComplete = std::move(onComplete);
    if (config.showInDock && m_services.setRegularActivationPolicy)
        m_services.setRegularActivationPolicy(true);

    if (m_window)
        m_window->close();
    // The old window is destroyed here, before its delegate is replaced below, because its
    // shouldClose holds a raw pointer to that delegate.
    m_window = m_services.makeWindow();
    m_windowDelegate = std::make_unique<AuthWindowDelegate>(m_authManager, config.quitOnClose, m_services.terminate);
    AuthWindowDelegate *delegate = m_windowDelegate.get();
    m_window->shouldClose = [delegate] { delegate->windowShouldClose(); };

    QPointer<AuthWindowPresenter> self(this);
    // Replaces the handler an earlier presenter set; the guarded pointer makes it do nothing once
    // this presenter is deleted.
    m_authManager->onAuthCallbackReceived = [self] {
        if (self && self->m_window)
            self->m_window->raise();
    };

    AuthWindowContent content;
    content.manager = m_authManager;
    content.title = config.authTitle;
    content.subtitle = config.authSubtitle;
    content.skipCLISetup = config.skipCLISetup;
    content.useAppIcon = config.useAppIcon;
    const QPointer<AuthManager> manager = m_authManager;
    content.authCallback = [manager, callback = config.authCallback] {
        if (manager && callback)
            callback(*manager);
    };
    content.onNext = [self] {
        if (self)
            self->handleAuthComplete();
    };
    m_window->show(config, std::move(content));
}

void AuthWindowPresenter::dismiss()
{
    if (m_window)
        m_window->close();
    // Window before delegate, again because of the raw pointer in shouldClose.
    m_window.reset();
    m_windowDelegate.reset();
    m_onAuthComplete = nullptr;
}

bool AuthWindowPresenter::isPresented() const
{
    return m_window && m_window->isOpen();
}

bool AuthWindowPresenter::raise()
{
    if (!isPresented())
        return false;
    m_window->raise();
    return true;
}

void AuthWindowPresenter::handleAuthComplete()
{
    // Taken out first because dismiss() clears the member, which would lose the completion.
    std::function<void()> completion = std::move(m_onAuthComplete);
    m_onAuthComplete = nullptr;
    dismiss();
    if (completion)
        completion();
}

} // namespace quellix
