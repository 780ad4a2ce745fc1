#pragma once

#include "base/QuellixError.h"

namespace quellix {

// The sign-in flow's own failures; the description is what the sign-in views show.
class AuthError : public QuellixError {
public:
    enum class Kind { oauth, invalidURL, userCancelled, stateMismatch, noCode, serverStartFailed, tokenExchangeFailed, timeout, networkUnavailable };

    static AuthError oauth(QString message);
    static AuthError invalidURL();
    static AuthError userCancelled();
    static AuthError stateMismatch();
    static AuthError noCode();
    static AuthError serverStartFailed();
    static AuthError tokenExchangeFailed();
    static AuthError timeout();
    // The on-demand module with the sign-in's network side could not be loaded.
    static AuthError networkUnavailable();

    Kind kind() const { return m_kind; }
    // The service's message (oauth only).
    const QString &message() const { return m_message; }

private:
    AuthError(Kind kind, QString description, QString message = {});
    Kind m_kind;
    QString m_message;
};

} // namespace quellix
