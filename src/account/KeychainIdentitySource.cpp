/*
 * Answers identity reads by handing them on to KeychainProfileHelper, whose exceptions pass
 * through.
 */
#include "account/KeychainIdentitySource.h"

#include "account/KeychainProfileHelper.h"

namespace quellix {

std::optional<QJsonObject> KeychainIdentitySource::readFirstProfile() const
{
    return KeychainProfileHelper::readFirstProfile();
}

} // namespace quellix
