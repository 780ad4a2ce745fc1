/*
 * Answers the request for a first profile straight from KeychainProfileHelper, keeping no copy.
 */
#include "app/KeychainIdentitySource.h"

#include "app/KeychainProfileHelper.h"

namespace quellix {

std::optional<QJsonObject> KeychainIdentitySource::readFirstProfile() const
{
    return KeychainProfileHelper::readFirstProfile();
}

} // namespace quellix
