/*
 * Runs the profile helper against an in-memory keychain item and checks the JSON it leaves behind.
 * A test puts a document or raw bytes in the store, awaits one of the helper's tasks, then
 * compares the stored document, the store's read and write counters and the captured log lines.
 * The edits read the item, change the first profile and write the whole document back, so most
 * checks are about what must survive that round trip. The last two tests cover threads: reads on
 * the main thread come from a cache, while edits from different threads must run one after
 * another.
 */
#include "support/KeychainTestSupport.h"
#include "account/KeychainError.h"
#include "base/Constants.h"
#include "base/ProfileIdentity.h"
#include "base/UITestMode.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"

#include <QDateTime>
#include <algorithm>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

using namespace quellix;
using namespace Qt::StringLiterals;
namespace Helper = quellix::KeychainProfileHelper;

namespace {

// A document as the tool may leave it: keys the app does not know at both levels, a second
// profile, a non-ASCII e-mail, a large integer and a token.
QJsonObject toolDocument()
{
    // The value under "big" is 2^53 + 1, which a double cannot hold: an edit that passed it
    // through one would write 9007199254740992 and fail the comparison. The .25 in the expiry does
    // the same job for fractions of a second.
    const QJsonObject first{
        {u"name"_s, u"default"_s},
        {u"api_key"_s, u"key-1"_s},
        {u"endpoint"_s, u"https://service.example"_s},
        {u"issued_at"_s, qint64(1700000000)},
        {u"user_id"_s, u"u-old"_s},
        {u"organisation_id"_s, u"o-old"_s},
        {u"organisation_slug"_s, u"old"_s},
        {u"user_email"_s, u"zoë@exämple.org"_s},
        {u"session_token"_s, u"st-old"_s},
        {u"session_token_expires_at"_s, 1700003600.25},
        {u"tool_cache"_s, QJsonObject{{u"k"_s, QJsonArray{1, u"ü"_s, QJsonValue::Null}}}},
        {u"big"_s, qint64(9007199254740993)},
    };
    const QJsonObject second{{u"name"_s, u"staging"_s}, {u"api_key"_s, u"key-2"_s}, {u"user_email"_s, u"ß@x.de"_s}};
    // The keys beside "profiles" and the second profile are there to catch an edit that rebuilds
    // the document instead of changing it in place.
    return {{u"profiles"_s, QJsonArray{first, second}}, {u"version"_s, 3}, {u"tool"_s, QJsonObject{{u"x"_s, true}}}};
}

// Builds an expected document. Qt's JSON types are values, so a change to the profile reaches the
// document only once the profile is put back into the array and the array back into the document.
// It needs at least one profile, as first() has no fallback on an empty array.
QJsonObject withFirstProfile(QJsonObject document, const std::function<void(QJsonObject &)> &change)
{
    QJsonArray profiles = document.value("profiles"_L1).toArray();
    QJsonObject first = profiles.first().toObject();
    change(first);
    profiles.replace(0, first);
    document.insert("profiles"_L1, profiles);
    return document;
}

// Adds nothing to the base fixture, which supplies the store; it gives these tests a suite name of
// their own.
class KeychainProfileHelperTest : public test::MemoryKeychainTest {};

} // namespace

TEST_F(KeychainProfileHelperTest, InPlaceEditsChangeOnlyTheirKeys)
{
    // Half a second past a whole second, so the stored number has to be 1800000000.5 and not a
    // rounded 1800000000.
    const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(1800000000500, Qt::UTC);
    struct Case {
        const char *name;
        // Held as a callable so that the edit starts inside the loop, after the fresh document has
        // been stored.
        std::function<QCoro::Task<void>()> edit;
        std::function<void(QJsonObject &)> expected;
    };
    // The clearing case has to stay at index 3, because its expected change is used again after
    // the loop.
    const Case cases[] = {
        {"identity with e-mail",
         [] { return Helper::async::updateIdentity(u"u-1"_s, u"o-1"_s, u"acme"_s, u"ñandú@acme.io"_s); },
         [](QJsonObject &p) {
             p.insert("user_id"_L1, u"u-1"_s), p.insert("organisation_id"_L1, u"o-1"_s);
             p.insert("organisation_slug"_L1, u"acme"_s), p.insert("user_email"_L1, u"ñandú@acme.io"_s);
         }},
        {"identity without e-mail removes the key",
         [] { return Helper::async::updateIdentity(u"u-1"_s, u"o-1"_s, u"acme"_s, std::nullopt); },
         [](QJsonObject &p) {
             p.insert("user_id"_L1, u"u-1"_s), p.insert("organisation_id"_L1, u"o-1"_s);
             // A missing e-mail removes the old one. Leaving it would pair the new user id with
             // the previous user's address.
             p.insert("organisation_slug"_L1, u"acme"_s), p.remove("user_email"_L1);
         }},
        {"session token",
         [expiry] { return Helper::async::updateSessionToken(u"st-new"_s, expiry); },
         [](QJsonObject &p) { p.insert("session_token"_L1, u"st-new"_s), p.insert("session_token_expires_at"_L1, 1800000000.5); }},
        {"clearing the token",
         [] { return Helper::async::clearSessionToken(); },
         [](QJsonObject &p) { p.remove("session_token"_L1), p.remove("session_token_expires_at"_L1); }},
    };
    for (const Case &c : cases) {
        // Each case starts from the full document again, so its result does not depend on the
        // cases before it.
        storeDocument(toolDocument());
        ASSERT_TRUE(test::awaitTask(c.edit()).ok()) << c.name;
        // Comparing whole documents also catches a lost unknown key, a changed number or a touched
        // second profile, not just a wrong value in the edited keys.
        EXPECT_EQ(storedDocument(), withFirstProfile(toolDocument(), c.expected)) << c.name;
    }

    // Clearing a token that is not there writes the same content back.
    const QJsonObject noToken = withFirstProfile(toolDocument(), cases[3].expected);
    storeDocument(noToken);
    ASSERT_TRUE(test::awaitTask(Helper::async::clearSessionToken()).ok());
    EXPECT_EQ(storedDocument(), noToken);
}

TEST_F(KeychainProfileHelperTest, UnusableDocumentsAreReadAsNothingAndNeverEdited)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> data;
        const char *logLine; // error line expected, if any
    };
    // Only data that cannot be parsed, or whose top level is not an object, is logged as an error.
    // A missing item or an unusable "profiles" value stays silent. In the last case the first
    // profile is fine, yet the string after it makes the whole list unusable.
    const Case cases[] = {
        {"no item", std::nullopt, nullptr},
        {"not JSON", QByteArray("api_key=secret"), "Failed to parse keychain config: "},
        {"JSON array", QByteArray(R"([{"profiles":[]}])"), "Keychain data is not a JSON object"},
        {"no profiles", QByteArray(R"({"other":1})"), nullptr},
        {"profiles not an array", QByteArray(R"({"profiles":{"user_id":"u"}})"), nullptr},
        {"empty profiles", QByteArray(R"({"profiles":[]})"), nullptr},
        {"a profile that is not an object", QByteArray(R"({"profiles":[{"user_id":"u"},"x"]})"), nullptr},
    };
    for (const Case &c : cases) {
        test::LogCapture logs;
        store->setData(c.data);
        // Taken after the data is set, so the later comparison counts only writes made by the
        // three edits.
        const int writesBefore = store->writes();
        const auto identity = test::awaitTask(Helper::async::readIdentity());
        const auto token = test::awaitTask(Helper::async::readSessionToken());
        // There are two layers here: the task succeeds, and the value inside it is an empty
        // optional. Unusable data therefore counts as "nothing stored" and not as a failure.
        ASSERT_TRUE(identity.ok() && token.ok()) << c.name;
        EXPECT_EQ(*identity.value, std::nullopt) << c.name;
        EXPECT_EQ(*token.value, std::nullopt) << c.name;
        // An edit with no usable profile still ends ok, so a caller cannot learn from the outcome
        // that nothing was stored.
        ASSERT_TRUE(test::awaitTask(Helper::async::updateIdentity(u"u"_s, u"o"_s, u"s"_s, std::nullopt)).ok());
        ASSERT_TRUE(test::awaitTask(Helper::async::updateSessionToken(u"t"_s, QDateTime::currentDateTimeUtc())).ok());
        ASSERT_TRUE(test::awaitTask(Helper::async::clearSessionToken()).ok());
        EXPECT_EQ(store->writes(), writesBefore) << c.name;
        // Compares the raw bytes, so even reformatting the unusable data would fail. For the
        // missing item it shows that an edit does not create one.
        EXPECT_EQ(store->data(), c.data) << c.name;
        const QStringList errors = logs.messages(u"keychain"_s);
        if (c.logLine) {
            ASSERT_FALSE(errors.isEmpty()) << c.name;
            // Only the start is compared, since the parse error's own text follows the prefix.
            EXPECT_TRUE(errors.first().startsWith(QString::fromUtf8(c.logLine))) << c.name << " " << errors.first().toStdString();
            EXPECT_FALSE(errors.join(u'\n').contains(u"secret"_s)) << "the item's data never reaches the log";
        } else {
            EXPECT_TRUE(errors.isEmpty()) << c.name;
        }
    }
}

TEST_F(KeychainProfileHelperTest, SaveProfileReplacesEverythingWithOneProfile)
{
    // A JSON array is data the edits refuse to touch. Saving a profile has to succeed over it,
    // because it replaces the item without needing its old content.
    store->setData(QByteArray(R"([1,2])"));
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(test::awaitTask(Helper::async::saveProfile(u"api-key-1"_s)).ok());
    const QJsonObject written = storedDocument();
    ASSERT_EQ(written.keys(), QStringList{u"profiles"_s});
    const QJsonArray profiles = written.value("profiles"_L1).toArray();
    ASSERT_EQ(profiles.size(), 1);
    const QJsonObject profile = profiles.first().toObject();
    EXPECT_EQ(profile.value("name"_L1), u"default"_s);
    EXPECT_EQ(profile.value("api_key"_L1), u"api-key-1"_s);
    EXPECT_EQ(profile.value("endpoint"_L1), Constants::URL::apiEndpoint());
    EXPECT_EQ(profile.value("auth_endpoint"_L1), Constants::URL::apiEndpoint());
    // The fifth key is issued_at, checked below; a new key in the saved profile has to be counted
    // here.
    EXPECT_EQ(profile.size(), 5);
    // Whole seconds, written as an integer.
    EXPECT_TRUE(QRegularExpression(uR"("issued_at":\d+[,}])"_s).match(QString::fromUtf8(*store->data())).hasMatch())
        << store->data()->toStdString();
    // The parsed value cannot show how the number was spelled, which is why the raw text is
    // matched above. Here the value is checked to be whole and to lie between the clock readings
    // taken before and after the save.
    const double issuedAt = profile.value("issued_at"_L1).toDouble();
    EXPECT_EQ(issuedAt, std::floor(issuedAt));
    EXPECT_GE(qint64(issuedAt), before);
    EXPECT_LE(qint64(issuedAt), QDateTime::currentSecsSinceEpoch());

    // Replacing a full document drops the identity, the token and the other profile.
    storeDocument(toolDocument());
    ASSERT_TRUE(test::awaitTask(Helper::async::saveProfile(u"api-key-2"_s)).ok());
    EXPECT_EQ(storedDocument().value("profiles"_L1).toArray().size(), 1);
    // The new profile has no identity keys, so the read succeeds with nothing in it; a leftover
    // user from the old document would show up here.
    EXPECT_EQ(test::awaitTask(Helper::async::readIdentity()).value.value(), std::nullopt);
}

TEST_F(KeychainProfileHelperTest, SessionTokenNeedsAStringAndANumber)
{
    struct Case {
        const char *name;
        // An undefined value stands for a key that is left out of the profile altogether.
        QJsonValue token;
        QJsonValue expiresAt;
        std::optional<Helper::SessionToken> expected;
    };
    // The expiry is in seconds and may have a fraction: 1800000000.25 becomes 1800000000250 ms.
    // Digits in a string are not converted, and a token without a usable expiry is treated as no
    // token at all.
    const Case cases[] = {
        {"fraction kept", u"st"_s, 1800000000.25,
         Helper::SessionToken{u"st"_s, QDateTime::fromMSecsSinceEpoch(1800000000250, Qt::UTC)}},
        {"integer", u"st"_s, 1800000000, Helper::SessionToken{u"st"_s, QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC)}},
        {"digits in a string", u"st"_s, u"1800000000"_s, std::nullopt},
        {"no expiry", u"st"_s, QJsonValue::Undefined, std::nullopt},
        {"token not a string", 5, 1800000000, std::nullopt},
    };
    for (const Case &c : cases) {
        QJsonObject profile{{u"name"_s, u"default"_s}};
        if (!c.token.isUndefined())
            profile.insert("session_token"_L1, c.token);
        if (!c.expiresAt.isUndefined())
            profile.insert("session_token_expires_at"_L1, c.expiresAt);
        storeDocument({{u"profiles"_s, QJsonArray{profile}}});
        const auto read = test::awaitTask(Helper::async::readSessionToken());
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(*read.value, c.expected) << c.name;
    }
}

TEST_F(KeychainProfileHelperTest, RefusedKeychainIsReportedAndNothingIsWrittenElsewhere)
{
    test::LogCapture logs;
    storeDocument(toolDocument());
    // Only writes are refused from here on. Reads still work, so the edit below gets as far as its
    // write before it fails.
    store->failWrites(5);
    const auto save = test::awaitTask(Helper::async::saveProfile(u"api-key"_s));
    ASSERT_TRUE(save.failed());
    // Saving is the call that passes the refusal on to its caller, as a typed error that carries
    // the keychain's status.
    const auto error = save.errorAs<KeychainError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 5);
    EXPECT_EQ(error->description(), u"Failed to save credentials to keychain (status: 5)"_s);

    // Unlike a save, an edit that cannot be written still ends ok, and the critical log line is
    // the only sign of it.
    ASSERT_TRUE(test::awaitTask(Helper::async::updateIdentity(u"u"_s, u"o"_s, u"s"_s, std::nullopt)).ok());
    EXPECT_TRUE(logs.contains(u"keychain"_s, QtCriticalMsg, u"Failed to write keychain config (status: 5): No keychain service available"_s));
    EXPECT_EQ(storedDocument(), toolDocument());

    store->failReads(5);
    const auto has = test::awaitTask(Helper::async::hasCredentials());
    ASSERT_TRUE(has.ok());
    // A refused read gives the same answer as an empty keychain; the log line below tells the two
    // apart.
    EXPECT_FALSE(*has.value);
    EXPECT_TRUE(logs.contains(u"keychain"_s, QtCriticalMsg, u"Failed to read keychain config (status: 5): No keychain service available"_s));

    store->failRemovals(5);
    // Deleting does not fail the task either: the keychain's status comes back as the plain value.
    EXPECT_EQ(test::awaitTask(Helper::async::deleteCredentials()).value, 5);
    EXPECT_EQ(storedDocument(), toolDocument());
    // The first string is the API key in the stored document, the second the one passed to the
    // refused save. Neither may appear in any keychain line logged so far.
    for (const QString &line : logs.messages(u"keychain"_s))
        EXPECT_FALSE(line.contains(u"key-1"_s) || line.contains(u"api-key"_s)) << line.toStdString();
}

TEST_F(KeychainProfileHelperTest, DeleteReportsSuccessThenNotFound)
{
    storeDocument(toolDocument());
    EXPECT_EQ(test::awaitTask(Helper::async::deleteCredentials()).value, Helper::statusSuccess);
    EXPECT_EQ(store->data(), std::nullopt);
    // Deleting an item that is already gone gives its own status, so callers can tell it from a
    // real removal and from a refusal.
    EXPECT_EQ(test::awaitTask(Helper::async::deleteCredentials()).value, Helper::statusItemNotFound);
    EXPECT_EQ(test::awaitTask(Helper::async::hasCredentials()).value, false);
}

TEST_F(KeychainProfileHelperTest, UITestModeTouchesNothing)
{
    storeDocument(toolDocument());
    // The checks up to the matching reset use EXPECT on purpose: a failing ASSERT leaves the test
    // at once and would skip the line that switches the mode off.
    quellix::testing::setUITestMode(true);
    const int readsBefore = store->reads();
    // The stored document does hold an API key, so false shows that the mode is checked before the
    // item is.
    EXPECT_EQ(test::awaitTask(Helper::async::hasCredentials()).value, false);
    EXPECT_EQ(test::awaitTask(Helper::async::readIdentity()).value.value(), std::nullopt);
    EXPECT_TRUE(test::awaitTask(Helper::async::saveProfile(u"k"_s)).ok());
    EXPECT_TRUE(test::awaitTask(Helper::async::updateIdentity(u"u"_s, u"o"_s, u"s"_s, std::nullopt)).ok());
    EXPECT_EQ(test::awaitTask(Helper::async::deleteCredentials()).value, Helper::statusSuccess);
    // Runs on a pool thread because the synchronous call on the main thread answers from the cache
    // and would prove nothing about reading the item.
    EXPECT_FALSE(QtConcurrent::run([] { return Helper::hasCredentials(); }).result());
    quellix::testing::setUITestMode(false);
    EXPECT_EQ(store->reads(), readsBefore);
    EXPECT_EQ(store->writes(), 0);
    EXPECT_EQ(storedDocument(), toolDocument());
}

// The main thread never waits for the keychain: its synchronous reads answer from what this
// process last read or wrote, and its edits are queued. Other threads wait and read afresh.
TEST_F(KeychainProfileHelperTest, MainThreadReadsTheCacheOtherThreadsReadTheItem)
{
    Helper::install();
    ASSERT_TRUE(test::waitUntil([&] { return store->reads() >= 1; })); // install primes the cache
    // Stored behind the helper's back after the cache was primed, so the cache learns of it only
    // through the edit that follows.
    storeDocument(toolDocument());
    ASSERT_TRUE(test::awaitTask(Helper::async::updateIdentity(u"u-1"_s, u"o-1"_s, u"acme"_s, std::nullopt)).ok());
    const ProfileIdentity::Identity written{u"u-1"_s, u"o-1"_s, u"acme"_s, std::nullopt};
    EXPECT_EQ(ProfileIdentity::readIdentity(), written);
    EXPECT_TRUE(Helper::hasCredentials());

    // The tool rewrites the item while the keychain is slow to answer.
    storeDocument(withFirstProfile(toolDocument(), [](QJsonObject &p) { p.insert("user_id"_L1, u"u-2"_s); }));
    // Calls to the store now stay unanswered until release(), which makes any wait for the
    // keychain visible.
    store->setAnswer(test::MemoryItemStore::Answer::held);
    const int readsBefore = store->reads();
    EXPECT_EQ(ProfileIdentity::readIdentity(), written); // at once, from the cache
    Helper::updateSessionToken(u"st"_s, QDateTime::currentDateTimeUtc()); // returns without waiting
    EXPECT_EQ(store->reads(), readsBefore);

    QFuture<std::optional<ProfileIdentity::Identity>> offMain =
        QtConcurrent::run([] { return ProfileIdentity::readIdentity(); });
    // Waits until a call is really stuck in the store, so the unfinished future below is not just
    // a thread that has yet to start. Asking for result() here would hang, as this same thread has
    // to call release().
    ASSERT_TRUE(test::waitUntil([&] { return store->heldCalls() >= 1; }));
    EXPECT_FALSE(offMain.isFinished()); // it waits for the keychain
    store->release();
    ASSERT_TRUE(test::waitUntil([&] { return offMain.isFinished(); }));
    // The queued edit ran first (it read the tool's document and added the token), then the read.
    EXPECT_EQ(offMain.result()->userId, u"u-2"_s);
    // The cache still held u-1 when the edit was queued. Had the edit started from that copy, its
    // write would have wiped out the tool's u-2.
    EXPECT_EQ(storedDocument().value("profiles"_L1).toArray().first().toObject().value("session_token"_L1), u"st"_s);
    EXPECT_EQ(ProfileIdentity::readIdentity()->userId, u"u-2"_s); // the cache followed
}

// Edits from several threads at once never lose one another (one write at a time).
TEST_F(KeychainProfileHelperTest, ConcurrentEditsAreSerialised)
{
    storeDocument(toolDocument());
    store->setAnswer(test::MemoryItemStore::Answer::deferred);
    QList<QFuture<void>> edits;
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop moves on while the threads run. Odd
        // numbers write a token and even ones an identity, four of each.
        edits.append(QtConcurrent::run([i] {
            if (i % 2)
                Helper::updateSessionToken(u"st-%1"_s.arg(i), QDateTime::fromSecsSinceEpoch(1800000000 + i, Qt::UTC));
            else
                Helper::updateIdentity(u"u-%1"_s.arg(i), u"o"_s, u"s"_s, std::nullopt);
        }));
    }
    ASSERT_TRUE(test::waitUntil([&] { return std::all_of(edits.begin(), edits.end(), [](auto &f) { return f.isFinished(); }); }));
    // One write for each edit: none is skipped and none are merged.
    EXPECT_EQ(store->writes(), 8);
    const QJsonObject first = storedDocument().value("profiles"_L1).toArray().first().toObject();
    // Whichever edits came last, one of each kind survives, and the other keys are intact.
    EXPECT_TRUE(first.value("session_token"_L1).toString().startsWith(u"st-"_s));
    // The old token also starts with "st-", so the prefix check alone would pass even if every
    // token edit had been lost.
    EXPECT_NE(first.value("session_token"_L1), u"st-old"_s);
    EXPECT_NE(first.value("user_id"_L1), u"u-old"_s);
    EXPECT_EQ(first.value("tool_cache"_L1), toolDocument().value("profiles"_L1).toArray().first().toObject().value("tool_cache"_L1));
}
