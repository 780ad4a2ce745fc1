#pragma once

#include "core/SessionTokenManager.h"

#include <QDateTime>
#include <functional>

namespace quellix {

// The session-token manager of a running app. It keeps no token of its own: the token and
// its expiry live only in the keychain profile, so every manager (and the tool) sees what
// another stored. A stored token is handed out while more than 300 s of it are left;
// otherwise one is minted through "issue-session-token-json" and stored.
class KeychainSessionTokenManager final : public SessionTokenManager {
public:
    using Clock = std::function<QDateTime()>;

    // A token counts as usable only with strictly more than this left.
    static constexpr qint64 freshnessMarginSeconds = 300;

    // `clock` gives the current time (UTC); the system clock when empty.
    explicit KeychainSessionTokenManager(Clock clock = {});

    QCoro::Task<std::optional<QString>> validToken() override;
    QCoro::Task<void> invalidate() override;

private:
    QCoro::Task<std::optional<QString>> mint();
    Clock m_clock;
};

} // namespace quellix
