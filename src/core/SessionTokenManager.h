#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

// Hands out the session token that the tool uses, kept in the shared keychain profile.
// validToken() never fails: no usable token gives none. invalidate() clears the stored token
// so that the next request mints a new one.
class SessionTokenManager {
public:
    virtual ~SessionTokenManager() = default;
    virtual QCoro::Task<std::optional<QString>> validToken() = 0;
    virtual QCoro::Task<void> invalidate() = 0;
};

} // namespace quellix
