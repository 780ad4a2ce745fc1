/*
 * Turns a user's close request into an optional termination, judged from the quit flag and the
 * manager's state at that moment.
 */
#include "account-ui/AuthWindowDelegate.h"

#include "account/AuthManager.h"

using namespace Qt::StringLiterals;

namespace quellix {

AuthWindowDelegate::AuthWindowDelegate(QPointer<AuthManager> authManager, bool quitOnClose, std::function<void()> terminate)
    : m_authManager(std::move(authManager))
    , m_quitOnClose(quitOnClose)
    , m_terminate(std::move(terminate))
    , m_log(LoggerFactory::logger(u"auth"_s))
{
}

bool AuthWindowDelegate::windowShouldClose()
{
    // A manager that is already gone counts as signed out, so with quitOnClose set the close still
    // terminates.
    const bool authenticated = m_authManager && m_authManager->isAuthenticated();
    m_log.info(u"[Auth] windowShouldClose called, quitOnClose=%1, isAuthenticated=%2"_s
                   .arg(m_quitOnClose ? u"true"_s : u"false"_s, authenticated ? u"true"_s : u"false"_s));
    if (!m_quitOnClose || authenticated)
        return true;
    // Reached only with quitOnClose=true and isAuthenticated=false; the other three combinations
    // have returned above.
    m_log.info(u"[Auth] Terminating app - user closed auth window without authenticating"_s);
    if (m_terminate)
        m_terminate();
    return true;
}

} // namespace quellix
