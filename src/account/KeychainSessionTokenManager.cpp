/*
 * Hands out the stored session token while it is fresh enough and otherwise has the Go command
 * issue a new one. validToken() reads the keychain profile each time and falls back to mint(),
 * which writes the new token to the profile before returning it. invalidate() removes the stored
 * token, so the next validToken() mints again.
 */
#include "account/KeychainSessionTokenManager.h"

#include "account/KeychainProfileHelper.h"
#include "base/Iso8601Date.h"
#include "base/LoggerFactory.h"
#include "core/GoCommandRunner.h"
#include "model/IssueSessionTokenResult.h"

using namespace Qt::StringLiterals;

namespace quellix {

namespace {
const OLogger &log()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("session-token"));
    return logger;
}
} // namespace

// An empty std::function would throw when called, so it is replaced by the system clock here.
KeychainSessionTokenManager::KeychainSessionTokenManager(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

QCoro::Task<std::optional<QString>> KeychainSessionTokenManager::validToken()
{
    QCoro::Task<std::optional<KeychainProfileHelper::SessionToken>> read = KeychainProfileHelper::async::readSessionToken();
    const std::optional<KeychainProfileHelper::SessionToken> stored = co_await read;
    // Compared in milliseconds: with exactly 300000 ms left a new token is minted, with 300001 the
    // stored one is used.
    if (stored && m_clock().msecsTo(stored->expiresAt) > freshnessMarginSeconds * 1000) {
        const std::optional<QString> token = stored->token;
        co_return token;
    }
    QCoro::Task<std::optional<QString>> minted = mint();
    const std::optional<QString> token = co_await minted;
    co_return token;
}

QCoro::Task<void> KeychainSessionTokenManager::invalidate()
{
    QCoro::Task<void> clear = KeychainProfileHelper::async::clearSessionToken();
    co_await clear;
}

QCoro::Task<std::optional<QString>> KeychainSessionTokenManager::mint()
{
    std::optional<IssueSessionTokenResult> result;
    try {
        QCoro::Task<IssueSessionTokenResult> run =
            GoCommandRunner::run<IssueSessionTokenResult>(u"issue-session-token-json"_s, {});
        result = co_await run;
    } catch (const std::exception &error) {
        log().error(u"Session-token mint failed: "_s + describeException(error));
    }
    // Left empty by a failed command, which was logged above; the caller gets no token instead of
    // an exception.
    if (!result)
        co_return std::nullopt;

    const std::optional<QDateTime> expiresAt = iso8601Date(result->expiresAt);
    if (!expiresAt) {
        log().error(u"Bad expires_at: "_s + result->expiresAt);
        co_return std::nullopt;
    }
    // Storing reports no failure, so the token is returned even if it was not saved; the next
    // validToken() then mints another.
    QCoro::Task<void> store = KeychainProfileHelper::async::updateSessionToken(result->token, *expiresAt);
    co_await store;
    log().info(u"Minted session token, expires "_s + result->expiresAt);
    const std::optional<QString> token = result->token;
    co_return token;
}

} // namespace quellix
