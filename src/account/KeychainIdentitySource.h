#pragma once

#include "base/IdentitySource.h"

namespace quellix {

// The identity source of a running app: the first profile of the keychain item. On the main
// thread it answers from the keychain profile's cache (never waiting for the keychain);
// elsewhere it reads the item afresh, which also refreshes that cache.
class KeychainIdentitySource final : public IdentitySource {
public:
    std::optional<QJsonObject> readFirstProfile() const override;
};

} // namespace quellix
