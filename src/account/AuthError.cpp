/*
 * Each factory pairs a kind with the fixed text that goes to QuellixError as the description; only
 * oauth() builds its text and fills the separate message.
 */
#include "account/AuthError.h"

using namespace Qt::StringLiterals;

namespace quellix {

// The description is kept by the base class and the message here; factories that pass no message
// leave it empty.
AuthError::AuthError(Kind kind, QString description, QString message)
    : QuellixError(std::move(description))
    , m_kind(kind)
    , m_message(std::move(message))
{
}

AuthError AuthError::oauth(QString message)
{
    // Copied, not moved, as the text is used twice: "access_denied" gives the description "OAuth
    // error: access_denied" and the message "access_denied".
    return AuthError(Kind::oauth, u"OAuth error: "_s + message, message);
}
AuthError AuthError::invalidURL() { return AuthError(Kind::invalidURL, u"Invalid authorization URL"_s); }
AuthError AuthError::userCancelled() { return AuthError(Kind::userCancelled, u"Authentication cancelled"_s); }
AuthError AuthError::stateMismatch() { return AuthError(Kind::stateMismatch, u"State parameter mismatch (possible CSRF)"_s); }
AuthError AuthError::noCode() { return AuthError(Kind::noCode, u"No authorization code received"_s); }
AuthError AuthError::serverStartFailed() { return AuthError(Kind::serverStartFailed, u"Failed to start local callback server"_s); }
AuthError AuthError::tokenExchangeFailed() { return AuthError(Kind::tokenExchangeFailed, u"Failed to exchange code for token"_s); }
AuthError AuthError::timeout() { return AuthError(Kind::timeout, u"Authentication timed out. Please try again."_s); }
AuthError AuthError::networkUnavailable()
{
    return AuthError(Kind::networkUnavailable, u"Sign-in is unavailable: part of the app could not be loaded. Reinstalling the app should fix this."_s);
}

} // namespace quellix
