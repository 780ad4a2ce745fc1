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
        const std::optional<QString> current = token; // QCoro 0.8 moves from a non-const lvalue given to co_return
        co_return current;
    }
    QCoro::Task<void> invalidate() override
    {
        ++invalidateCalls;
        token.reset();
        co_return;
    }
};

} // namespace quellix::test
