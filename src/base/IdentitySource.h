#pragma once

#include <QJsonObject>
#include <optional>

namespace quellix {

// Where the signed-in identity is read from: the first profile of the keychain item shared
// with the command-line tool. The keychain profile registers its implementation at launch
// (ProfileIdentity::registerIdentitySource); until then there is no identity.
class IdentitySource {
public:
    virtual ~IdentitySource() = default;
    // The first profile of the item as a JSON object, or none when there is no item or no
    // profile. May throw on a keychain failure; the reader treats that as no identity.
    virtual std::optional<QJsonObject> readFirstProfile() const = 0;
};

} // namespace quellix
