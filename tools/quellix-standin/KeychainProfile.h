#pragma once

#include "Handlers.h"

namespace quellix::standin {

// issue-session-token-json: reads the keychain profile the app writes (service
// "quellix.desktop", key "config", first element of "profiles") and mints a token from its
// "api_key": "st-" and the first 16 hex digits of the key's SHA-256, valid for an hour.
// Without an item, profile or key it fails with AUTH_NO_PROFILE, as the tool does.
Behaviour issueSessionToken(const Invocation &call);

} // namespace quellix::standin
