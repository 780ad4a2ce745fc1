#include "support/KeychainTestSupport.h"
#include "account/KeychainSessionTokenManager.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/StandinScenario.h"

#include <QJsonArray>
#include <QTimeZone>

using namespace quellix;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace Helper = quellix::KeychainProfileHelper;

namespace {

// An hour before the expiries the scripted tool hands out.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1799996400, Qt::UTC);

// Gives each test a profile without a token, a tool that answers with a valid one, and a manager
// whose clock always reads kNow.
class KeychainSessionTokenManagerTest : public test::MemoryKeychainTest {
protected:
    void SetUp() override
    {
        MemoryKeychainTest::SetUp();
        // Points the shared command runner at the scripted executable. This has to happen before
        // the manager first mints.
        GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable()));
        // A token can only be stored into an existing profile, so without this one nothing minted
        // would be kept.
        storeDocument({{u"profiles"_s, QJsonArray{QJsonObject{{u"name"_s, u"default"_s}, {u"api_key"_s, u"k"_s}}}}});
        mintAnswer(u"st-minted"_s, u"2027-01-15T08:00:00.5Z"_s);
    }
    void TearDown() override
    {
        GoCommandRunner::bootstrap(nullptr);
        MemoryKeychainTest::TearDown();
    }

    // Scripts what the tool prints for the mint command, replacing the earlier script. The delay
    // keeps the run going for that long, so that calls can overlap.
    void mintAnswer(const QString &token, const QString &expiresAt, std::chrono::milliseconds delay = 0ms)
    {
        const QJsonObject answer{{u"token"_s, token}, {u"expires_at"_s, expiresAt}};
        scenario.set(u"issue-session-token-json"_s,
                     {.stdoutBytes = QJsonDocument(answer).toJson(QJsonDocument::Compact), .delay = delay});
    }
    // A failing ASSERT leaves only this helper; the calling test carries on without the token.
    void storeToken(const QString &token, const QDateTime &expiresAt)
    {
        ASSERT_TRUE(test::awaitTask(Helper::async::updateSessionToken(token, expiresAt)).ok());
    }
    // A failed read and an absent token both come back as an empty optional.
    std::optional<Helper::SessionToken> stored()
    {
        return test::awaitTask(Helper::async::readSessionToken()).value.value_or(std::nullopt);
    }
    // Also records a test failure if the task itself fails. EXPECT is needed here because ASSERT
    // cannot be used in a function that returns a value.
    std::optional<QString> validToken()
    {
        const auto outcome = test::awaitTask(manager.validToken());
        EXPECT_TRUE(outcome.ok()) << outcome.errorDescription();
        return outcome.value.value_or(std::nullopt);
    }
    // Counts all runs since the scenario was created, so tests with several cases compare it
    // before and after a call.
    qsizetype mints() const { return scenario.calls(u"issue-session-token-json"_s).size(); }

    test::StandinScenario scenario;
    KeychainSessionTokenManager manager{[] { return kNow; }};
};

} // namespace

TEST_F(KeychainSessionTokenManagerTest, StoredTokenIsReusedOnlyWithMoreThanFiveMinutesLeft)
{
    struct Case {
        const char *name;
        std::optional<qint64> msLeft; // none: no stored token
        bool mints;
    };
    // The limit is strict: exactly 300 s left already mints. The case at 300.5 s shows that
    // fractions count, since cutting it to whole seconds would give 300 and mint.
    const Case cases[] = {
        {"301 s left", 301'000, false},
        {"300.5 s left", 300'500, false},
        {"hours left", 7'200'000, false},
        {"exactly 300 s left", 300'000, true},
        {"expired", -10'000, true},
        {"no token", std::nullopt, true},
    };
    for (const Case &c : cases) {
        // Clears the token minted by an earlier case. It expires an hour after kNow and would
        // otherwise be reused.
        storeDocument({{u"profiles"_s, QJsonArray{QJsonObject{{u"name"_s, u"default"_s}}}}});
        if (c.msLeft)
            storeToken(u"st-stored"_s, kNow.addMSecs(*c.msLeft));
        const qsizetype before = mints();
        const std::optional<QString> token = validToken();
        EXPECT_EQ(mints() - before, c.mints ? 1 : 0) << c.name;
        EXPECT_EQ(token, c.mints ? u"st-minted"_s : u"st-stored"_s) << c.name;
    }
}

TEST_F(KeychainSessionTokenManagerTest, MintStoresTheTokenAndItsExpiry)
{
    struct Case {
        const char *expiresAt;
        QDateTime expected;
    };
    // The last case is 08:00 UTC written with an offset: 09:00 minus one hour. The stored expiry
    // has to be that instant, not the local clock time.
    const Case cases[] = {
        {"2027-01-15T08:00:00.5Z", QDateTime::fromString(u"2027-01-15T08:00:00.500Z"_s, Qt::ISODateWithMs)},
        {"2027-01-15T08:00:00Z", QDateTime::fromString(u"2027-01-15T08:00:00Z"_s, Qt::ISODate)},
        {"2027-01-15T09:00:00+01:00", QDateTime::fromString(u"2027-01-15T08:00:00Z"_s, Qt::ISODate)},
    };
    for (const Case &c : cases) {
        test::LogCapture logs;
        // Without this the token from the previous case, still valid for an hour, would be
        // returned and the new answer never asked for.
        ASSERT_TRUE(test::awaitTask(manager.invalidate()).ok());
        mintAnswer(u"st-minted"_s, QString::fromLatin1(c.expiresAt));
        EXPECT_EQ(validToken(), u"st-minted"_s) << c.expiresAt;
        EXPECT_EQ(stored(), (Helper::SessionToken{u"st-minted"_s, c.expected})) << c.expiresAt;
        // The expiry is logged exactly as the tool wrote it, offset included, and not as the
        // converted time.
        EXPECT_TRUE(logs.contains(u"session-token"_s, QtInfoMsg, u"Minted session token, expires "_s + QString::fromLatin1(c.expiresAt)));
        for (const QString &line : logs.messages(u"session-token"_s))
            EXPECT_FALSE(line.contains(u"st-minted"_s)) << "the token never reaches the log";
        // The stored token now serves the next call without another run.
        const qsizetype before = mints();
        EXPECT_EQ(validToken(), u"st-minted"_s);
        EXPECT_EQ(mints(), before);
    }
}

TEST_F(KeychainSessionTokenManagerTest, FailedMintsGiveNoTokenAndLeaveTheStoredOne)
{
    // With 100 s left the token is under the five-minute limit, so every case below tries to mint,
    // yet it has not expired.
    storeToken(u"st-stale"_s, kNow.addSecs(100));
    const QByteArray before = *store->data();
    struct Case {
        const char *name;
        test::StandinBehaviour behaviour;
        const char *logPrefix;
    };
    // The first two fail before there is a usable record. The last two deliver a token, but it is
    // dropped because its expiry cannot be placed in time; a time without a zone is refused, not
    // taken as UTC or local.
    const Case cases[] = {
        {"tool fails", {.stderrBytes = "boom", .exitStatus = 1}, "Session-token mint failed: "},
        {"not the record", {.stdoutBytes = R"({"token":5})"}, "Session-token mint failed: "},
        {"expiry not ISO 8601", {.stdoutBytes = R"({"token":"st-new","expires_at":"tomorrow"})"}, "Bad expires_at: tomorrow"},
        {"expiry without zone", {.stdoutBytes = R"({"token":"st-new","expires_at":"2027-01-15T08:00:00"})"},
         "Bad expires_at: 2027-01-15T08:00:00"},
    };
    for (const Case &c : cases) {
        test::LogCapture logs;
        scenario.set(u"issue-session-token-json"_s, c.behaviour);
        // The manager does not fall back to the stored token, although that has 100 s left. The
        // failure shows as an empty result and a log line, not as a failed task.
        EXPECT_EQ(validToken(), std::nullopt) << c.name;
        EXPECT_EQ(*store->data(), before) << c.name;
        const QStringList lines = logs.messages(u"session-token"_s);
        ASSERT_EQ(lines.size(), 1) << c.name;
        EXPECT_TRUE(lines.first().startsWith(QString::fromLatin1(c.logPrefix))) << lines.first().toStdString();
    }
}

TEST_F(KeychainSessionTokenManagerTest, InvalidateMakesTheNextCallMint)
{
    // Three hours left is far above the limit, so only the invalidation can cause the mint that
    // follows.
    storeToken(u"st-stored"_s, kNow.addSecs(3 * 3600));
    ASSERT_TRUE(test::awaitTask(manager.invalidate()).ok());
    EXPECT_EQ(stored(), std::nullopt);
    const QJsonObject first = storedDocument().value("profiles"_L1).toArray().first().toObject();
    // The expiry has to go together with the token, while the API key in the same profile stays.
    EXPECT_FALSE(first.contains("session_token_expires_at"_L1));
    EXPECT_EQ(first.value("api_key"_L1), u"k"_s);
    EXPECT_EQ(validToken(), u"st-minted"_s);
    EXPECT_EQ(mints(), 1);

    // A second manager sees what the first stored: no token is kept in memory.
    KeychainSessionTokenManager other{[] { return kNow; }};
    // The outer optional says that the task delivered a value, the inner one that there is a
    // token.
    EXPECT_EQ(test::awaitTask(other.validToken()).value, std::optional<std::optional<QString>>(u"st-minted"_s));
    EXPECT_EQ(mints(), 1);
}

TEST_F(KeychainSessionTokenManagerTest, WithoutAProfileTheMintedTokenIsReturnedButNotStored)
{
    store->setData(std::nullopt);
    EXPECT_EQ(validToken(), u"st-minted"_s);
    EXPECT_EQ(validToken(), u"st-minted"_s);
    // The second call finds nothing stored and has to run the tool again. Storing the token does
    // not create the missing item, and the caller still gets its token each time.
    EXPECT_EQ(mints(), 2);
    EXPECT_EQ(store->data(), std::nullopt);
}

TEST_F(KeychainSessionTokenManagerTest, OverlappingCallsWithAStaleTokenBothMint)
{
    storeToken(u"st-stale"_s, kNow.addSecs(10));
    mintAnswer(u"st-minted"_s, u"2027-01-15T08:00:00Z"_s, 300ms);
    // Both calls are started before either is awaited, and the 300 ms delay keeps the first run
    // going meanwhile. Awaited one after the other, the second would find the stored token and
    // only one mint would be counted.
    auto first = manager.validToken();
    auto second = manager.validToken();
    const auto a = test::awaitTask(std::move(first));
    const auto b = test::awaitTask(std::move(second));
    EXPECT_EQ(a.value, std::optional<std::optional<QString>>(u"st-minted"_s));
    EXPECT_EQ(b.value, std::optional<std::optional<QString>>(u"st-minted"_s));
    // Overlapping calls do not share a run in progress; each one that sees the stale token starts
    // its own.
    EXPECT_EQ(mints(), 2);
}
