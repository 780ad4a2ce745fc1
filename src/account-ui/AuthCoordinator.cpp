/*
 * Drives both sign-in windows through a single presenter slot. An expired session is reported
 * through the callback, queued to the main thread, takes the host's surfaces down and ends in
 * completeReauth(), which asks the host to launch again; the link's window leaves the running app
 * as it is. The host is held weakly and locked for each use, so it may go first.
 */
#include "account-ui/AuthCoordinator.h"

#include "account-ui/AuthCoordinatorHost.h"
#include "account/AuthManager.h"
#include "account-ui/AuthWindowConfig.h"
#include "account-ui/AuthWindowPresenter.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace quellix {

AuthCoordinator::AuthCoordinator(std::weak_ptr<AuthCoordinatorHost> host, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_log(LoggerFactory::logger(u"auth"_s))
{
}

AuthCoordinator::~AuthCoordinator()
{
    // The presenter is created without a parent, so it is deleted here; its destructor closes a
    // window it still holds.
    delete m_authWindowPresenter;
}

bool AuthCoordinator::isShowingAuth() const
{
    return m_isShowingPrompt || (m_authWindowPresenter && m_authWindowPresenter->isPresented());
}

AuthWindowPresenter *AuthCoordinator::makePresenter(AuthCoordinatorHost &host)
{
    // Deleting the old presenter also closes its window, for example one the link opened before
    // the session expired.
    delete m_authWindowPresenter;
    const std::weak_ptr<AuthCoordinatorHost> weakHost = m_host;
    AuthWindowPresenter::Services services;
    services.makeWindow = [weakHost]() -> std::unique_ptr<AuthWindow> {
        const auto h = weakHost.lock();
        return h ? h->makeAuthWindow() : nullptr;
    };
    services.setRegularActivationPolicy = [weakHost](bool regular) {
        if (const auto h = weakHost.lock())
            h->setRegularActivationPolicy(regular);
    };
    services.terminate = [weakHost] {
        if (const auto h = weakHost.lock())
            h->terminate();
    };
    m_authWindowPresenter = new AuthWindowPresenter(host.authManager(), std::move(services));
    return m_authWindowPresenter;
}

void AuthCoordinator::handleExpiredSession()
{
    const auto host = m_host.lock();
    // Tests the prompt flag alone, not isShowingAuth(), so a direct call replaces an open link
    // window.
    if (!host || m_isShowingPrompt)
        return;
    // Set before the teardown, so a call arriving during it returns above.
    m_isShowingPrompt = true;
    m_log.info(u"Session expired, stopping scheduler and tearing down UI"_s);
    if (AuthManager *manager = host->authManager())
        manager->markSessionExpired();
    host->stopTaskScheduler();
    host->teardownAll();
    AuthWindowPresenter *presenter = makePresenter(*host);
    QPointer<AuthCoordinator> self(this);
    presenter->present(AuthWindowConfig::reauth(), [self] {
        if (self)
            self->completeReauth();
    });
}

void AuthCoordinator::completeReauth()
{
    const auto host = m_host.lock();
    if (!host)
        return;
    m_log.info(u"Re-auth complete, restoring UI"_s);
    // This runs inside the presenter's own handleAuthComplete(), so its deletion waits for the
    // event loop.
    if (m_authWindowPresenter)
        m_authWindowPresenter->deleteLater();
    m_authWindowPresenter = nullptr;
    m_isShowingPrompt = false;
    // Comes last: with flag and pointer cleared, isShowingAuth() is false again when the launch
    // begins.
    host->launchNormally(true);
}

void AuthCoordinator::showCLIAuthWindow()
{
    if (isShowingAuth())
        return;
    const auto host = m_host.lock();
    if (!host)
        return;
    AuthWindowPresenter *presenter = makePresenter(*host);
    QPointer<AuthCoordinator> self(this);
    const std::weak_ptr<AuthCoordinatorHost> weakHost = m_host;
    presenter->present(AuthWindowConfig::cliAuth(), [self, weakHost] {
        if (!self)
            return;
        if (self->m_authWindowPresenter)
            self->m_authWindowPresenter->deleteLater();
        self->m_authWindowPresenter = nullptr;
        if (const auto h = weakHost.lock())
            h->setRegularActivationPolicy(false);
    });
}

std::function<void()> AuthCoordinator::sessionExpiredCallback()
{
    QPointer<AuthCoordinator> self(this);
    return [self] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                // Tested when the queued call runs, not when it is posted: of three reports queued
                // together, the first sets the prompt flag and the other two do nothing.
                if (self && !self->isShowingAuth())
                    self->handleExpiredSession();
            },
            Qt::QueuedConnection);
    };
}

} // namespace quellix
