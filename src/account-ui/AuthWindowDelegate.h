#pragma once

#include "base/LoggerFactory.h"

#include <QPointer>
#include <functional>

namespace quellix {

class AuthManager;

// Decides what closing a sign-in window means: with `quitOnClose`, closing it while signed
// out quits the app.
class AuthWindowDelegate {
public:
    AuthWindowDelegate(QPointer<AuthManager> authManager, bool quitOnClose, std::function<void()> terminate);
    // Answers the close request (always yes) after logging it and quitting when due.
    bool windowShouldClose();

private:
    QPointer<AuthManager> m_authManager;
    bool m_quitOnClose;
    std::function<void()> m_terminate;
    OLogger m_log;
};

} // namespace quellix
