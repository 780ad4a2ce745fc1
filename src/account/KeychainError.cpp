/*
 * Builds the keychain error: the status goes into the message shown to the user, while the detail
 * is only stored.
 */
#include "account/KeychainError.h"

namespace quellix {

KeychainError::KeychainError(qint32 status, QString detail)
    : QuellixError(QStringLiteral("Failed to save credentials to keychain (status: %1)").arg(status))
    , m_status(status)
    , m_detail(std::move(detail))
{
}

KeychainError KeychainError::saveFailed(qint32 status, QString detail)
{
    return KeychainError(status, std::move(detail));
}

} // namespace quellix
