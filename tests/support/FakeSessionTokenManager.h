#pragma once

#include "core/SessionTokenManager.h"

namespace quellix::test {

// Serves a settable token and counts the calls; invalidate() clears the token.
class FakeSessionTokenManager final : public SessionTokenManager {
public:
    std::optional<QString> token;
    int validTokenCalls = 0;
    int invalidateCalls = 0;

    QCoro::Task<std::optional<QString>> validToken() override
    {
        ++validTokenCalls;
        co_return token;
    }
    QCoro::Task<void> invalidate() override
    {
        ++invalidateCalls;
        token.reset();
        co_return;
    }
};

} // namespace quellix::test
