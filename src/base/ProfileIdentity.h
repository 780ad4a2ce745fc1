#pragma once

#include "base/IdentitySource.h"

#include <QString>
#include <memory>
#include <optional>

namespace quellix {

// The signed-in identity, read from the keychain profile shared with the command-line tool.
// This layer holds only the identity read; the keychain profile (account's
// KeychainProfileHelper) registers the source it reads through.
namespace ProfileIdentity {

// The signed-in identity stored in the first profile.
struct Identity {
    QString userId;                    // "user_id"
    QString organisationId;            // "organisation_id"
    QString organisationSlug;          // "organisation_slug"
    std::optional<QString> userEmail;  // "user_email", taken only when it is a string

    bool operator==(const Identity &) const = default;
};

// The identity of the first profile, as the registered source gives it (the keychain profile
// answers from its cache on the main thread and reads the item elsewhere). None when no source is
// registered, there is no item or profile, one of "user_id", "organisation_id" and
// "organisation_slug" is missing or not a string, or the source fails. Never throws; safe
// from any thread.
std::optional<Identity> readIdentity();

// The identity rules applied to one profile (what readIdentity() returns for it).
std::optional<Identity> identityFromProfile(const QJsonObject &profile);

// Makes `source` the one readIdentity() reads through (nullptr removes it).
void registerIdentitySource(std::shared_ptr<const IdentitySource> source);

} // namespace ProfileIdentity
} // namespace quellix
