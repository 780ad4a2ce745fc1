/*
 * Turns the JSON document in the keychain item into typed reads, edits, saves and deletes. Each
 * operation is a Body, a function that gets the store and a callback, and submit() queues it on
 * the keychain thread. The result is then waited for by blockingCall(), awaited through callOf(),
 * or dropped by an edit made on the main thread. Successful operations, and reads or deletes that
 * find no item, also update the mutex-guarded cache, from which the main thread's synchronous
 * reads answer. In UI-test mode reads, edits, saves and deletes return before anything is queued.
 */
#include "account/KeychainProfileHelper.h"

#include "account/KeychainError.h"
#include "account/KeychainIdentitySource.h"
#include "account/KeychainItemStore.h"
#include "account/KeychainThread.h"
#include "base/Constants.h"
#include "base/LoggerFactory.h"
#include "base/UITestMode.h"
#include "core/OffThreadCall.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <chrono>
#include <cmath>
#include <future>

using namespace Qt::StringLiterals;

namespace quellix::KeychainProfileHelper {

namespace {

// How long a blocking caller off the main thread waits for the keychain thread (an unlock
// prompt may be showing) before it gives up on the answer.
constexpr auto kBlockingWaitLimit = std::chrono::minutes(2);
// Stands in where the keychain gave no usable code: a wait that timed out, or a failed save
// reported with code 0. It is negative so that it can't be mistaken for one of the
// KeychainItemResult codes, which start at 0.
constexpr qint32 kNoAnswerStatus = -1;

const OLogger &log()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("keychain"));
    return logger;
}

// False when there is no application object, so callers then take the blocking path instead of the
// cache.
bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// What this process last read or wrote, for the main thread's synchronous reads.
struct Cache {
    QMutex mutex;
    // Kept apart from the document because an item can exist without holding a usable one: data
    // that fails to parse leaves this true and `document` empty.
    bool itemExists = false;
    std::optional<QJsonObject> document;
};
Cache &cache()
{
    static Cache instance;
    return instance;
}
// Sets both fields under one lock, so a reader on another thread can't see the flag of one
// operation with the document of another.
void remember(bool itemExists, std::optional<QJsonObject> document)
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    c.itemExists = itemExists;
    c.document = std::move(document);
}

// --- the document ---

std::optional<QJsonObject> parseConfig(const QByteArray &data)
{
    // A parse failure is logged and yields no document, but it is not a keychain failure: the read
    // that led here still counts as ok.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        log().error(u"Failed to parse keychain config: "_s + error.errorString());
        return std::nullopt;
    }
    if (!document.isObject()) {
        log().error(u"Keychain data is not a JSON object"_s);
        return std::nullopt;
    }
    return document.object();
}

// "profiles" as an array of objects (every element an object), none otherwise.
std::optional<QJsonArray> profilesOf(const QJsonObject &document)
{
    const QJsonValue value = document.value("profiles"_L1);
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray profiles = value.toArray();
    // One element that is not an object rejects the whole array, even when the first profile is
    // fine. An edit therefore never rewrites a list of unexpected shape.
    for (const QJsonValue &profile : profiles) {
        if (!profile.isObject())
            return std::nullopt;
    }
    return profiles;
}

// No document, no valid "profiles" array and an empty array all give the same answer: no profile.
std::optional<QJsonObject> firstProfileOf(const std::optional<QJsonObject> &document)
{
    if (!document)
        return std::nullopt;
    const std::optional<QJsonArray> profiles = profilesOf(*document);
    if (!profiles || profiles->isEmpty())
        return std::nullopt;
    return profiles->first().toObject();
}

// Both keys must be there with the right type; a token without a numeric expiry counts as no
// token.
std::optional<SessionToken> sessionTokenOf(const std::optional<QJsonObject> &profile)
{
    if (!profile)
        return std::nullopt;
    const QJsonValue token = profile->value("session_token"_L1);
    const QJsonValue expiresAt = profile->value("session_token_expires_at"_L1);
    if (!token.isString() || !expiresAt.isDouble())
        return std::nullopt;
    const double seconds = expiresAt.toDouble();
    // Keeps the conversion below in range: 1e14 seconds is 1e17 milliseconds, well inside a qint64
    // (about 9.2e18), whereas a larger or non-finite number could overflow llround.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14)
        return std::nullopt;
    // The expiry is stored as Unix seconds with a fraction, so 1700000000.5 becomes 1700000000500
    // ms. Rounding rather than truncating keeps the millisecond when the double falls just below
    // it.
    return SessionToken{token.toString(), QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC)};
}

// --- operations on the keychain thread ---

template <typename R>
using Body = std::function<void(KeychainItemStore &, std::function<void(R)>)>;

// The result of a read with its data already parsed. Status ok with no document means that the
// item exists but its data is not a JSON object.
struct ReadOutcome {
    KeychainItemResult::Status status = KeychainItemResult::Status::notFound;
    qint32 code = 0;
    QString errorText;
    std::optional<QJsonObject> document; // when the item holds a JSON object
};

// The shared read step of plain reads and edits. The cache is brought up to date before `then`
// runs, so whoever receives the outcome finds the cache already matching it.
void readDocument(KeychainItemStore &store, std::function<void(ReadOutcome)> then)
{
    store.read([then = std::move(then)](KeychainItemResult result) {
        ReadOutcome outcome;
        outcome.status = result.status;
        outcome.code = result.code;
        outcome.errorText = result.errorText;
        switch (result.status) {
        case KeychainItemResult::Status::ok:
            outcome.document = parseConfig(result.data);
            remember(true, outcome.document);
            break;
        case KeychainItemResult::Status::notFound:
            // A missing item is a definite answer, so it clears whatever an earlier read or write
            // left in the cache.
            remember(false, std::nullopt);
            break;
        case KeychainItemResult::Status::failed:
            // The cache is left alone here: a failure says nothing about the item, so the main
            // thread goes on seeing the last known document.
            log().error(u"Failed to read keychain config (status: %1): %2"_s
                            .arg(QString::number(result.code), result.errorText));
            break;
        }
        then(std::move(outcome));
    });
}

// Queues `body`; `deliver` gets its result (on the keychain thread) after the queue moved on.
template <typename R>
void submit(Body<R> body, std::function<void(R)> deliver)
{
    KeychainThread::shared().enqueue(
        [body = std::move(body), deliver = std::move(deliver)](KeychainItemStore &store, std::function<void()> finished) {
            body(store, [finished = std::move(finished), deliver](R result) {
                // Releases the queue before delivering, so that whatever `deliver` does can't keep
                // the next operation from being scheduled.
                finished();
                deliver(std::move(result));
            });
        });
}

// Wraps a queued operation for awaitCall(). Nothing is queued until the OffThreadCall runs its
// starter, and the completion is resolved on the keychain thread.
template <typename R>
OffThreadCall<R> callOf(Body<R> body)
{
    return OffThreadCall<R>(&dispatchInline, [body = std::move(body)](Completion<R> completion) {
        submit<R>(body, [completion](R result) { completion.resolve(std::move(result)); });
    });
}

// Waits (off the main thread only) for `body`'s result; none when no answer came in time.
template <typename R>
std::optional<R> blockingCall(Body<R> body)
{
    // Waiting here would block the very thread that has to produce the answer, so the call is
    // refused at once rather than stalling until the time limit.
    if (KeychainThread::shared().isCurrentThread()) {
        log().error(u"Keychain call made on the keychain thread itself"_s);
        return std::nullopt;
    }
    // Shared with the delivery callback because the answer may arrive after this function has
    // timed out and returned; a promise on the stack would be gone by then.
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> future = promise->get_future();
    submit<R>(std::move(body), [promise](R result) { promise->set_value(std::move(result)); });
    // Giving up ends only the wait. The operation stays queued, so an edit reported here as
    // unanswered may still be carried out later.
    if (future.wait_for(kBlockingWaitLimit) != std::future_status::ready) {
        log().error(u"The keychain did not answer in time"_s);
        return std::nullopt;
    }
    return future.get();
}

Body<ReadOutcome> readBody()
{
    return [](KeychainItemStore &store, std::function<void(ReadOutcome)> done) { readDocument(store, std::move(done)); };
}

// The in-place edit of the first profile (nothing when there is none to edit).
Body<bool> editBody(std::function<void(QJsonObject &)> change)
{
    // Read and write form one queued operation, so no other operation of this process can change
    // the item between them and have its change overwritten.
    return [change = std::move(change)](KeychainItemStore &store, std::function<void(bool)> done) {
        readDocument(store, [&store, change, done](ReadOutcome read) {
            if (!read.document)
                return done(false);
            QJsonObject document = *read.document;
            std::optional<QJsonArray> profiles = profilesOf(document);
            if (!profiles || profiles->isEmpty())
                return done(false);
            QJsonObject first = profiles->first().toObject();
            // `first` is a copy, as Qt's JSON values are. The change reaches the document only by
            // putting the profile back into the array and the array back into the document, which
            // also preserves the other keys and profiles.
            change(first);
            profiles->replace(0, first);
            document.insert("profiles"_L1, *profiles);
            const QByteArray data = QJsonDocument(document).toJson(QJsonDocument::Compact);
            store.write(data, [document, done](KeychainItemResult written) {
                if (written.status != KeychainItemResult::Status::ok) {
                    log().error(u"Failed to write keychain config (status: %1)"_s.arg(written.code)
                                + (written.errorText.isEmpty() ? QString() : u": "_s + written.errorText));
                    return done(false);
                }
                // Remembered only once the write succeeded. After a failed write the cache still
                // holds the document as it was just read, not the edit that was lost.
                remember(true, document);
                done(true);
            });
        });
    };
}

// A missing value removes its key instead of storing null, so sessionTokenOf() finds no token
// afterwards.
void setSessionToken(QJsonObject &profile, const std::optional<QString> &token, std::optional<double> expiresAtUnix)
{
    if (token)
        profile.insert("session_token"_L1, *token);
    else
        profile.remove("session_token"_L1);
    if (expiresAtUnix)
        profile.insert("session_token_expires_at"_L1, *expiresAtUnix);
    else
        profile.remove("session_token_expires_at"_L1);
}

// Builds the change now and applies it later on the keychain thread. The lambda therefore captures
// copies; the caller's references may be dead by the time it runs.
std::function<void(QJsonObject &)> identityChange(const QString &userId, const QString &organisationId,
                                                  const QString &organisationSlug, const std::optional<QString> &userEmail)
{
    return [=](QJsonObject &profile) {
        profile.insert("user_id"_L1, userId);
        profile.insert("organisation_id"_L1, organisationId);
        profile.insert("organisation_slug"_L1, organisationSlug);
        // An empty address is treated like none. The key is then removed so that the previous
        // user's address does not stay beside the new user_id.
        if (userEmail && !userEmail->isEmpty())
            profile.insert("user_email"_L1, *userEmail);
        else
            profile.remove("user_email"_L1);
    };
}

// The inverse of the conversion in sessionTokenOf(): 1700000000500 ms is stored as 1700000000.5,
// so the milliseconds survive the round trip.
std::function<void(QJsonObject &)> tokenChange(const QString &token, const QDateTime &expiresAt)
{
    const double seconds = double(expiresAt.toMSecsSinceEpoch()) / 1000.0;
    return [=](QJsonObject &profile) { setSessionToken(profile, token, seconds); };
}

std::function<void(QJsonObject &)> tokenRemoval()
{
    return [](QJsonObject &profile) { setSessionToken(profile, std::nullopt, std::nullopt); };
}

// Runs an edit: queued without waiting on the main thread, waited for elsewhere.
void edit(std::function<void(QJsonObject &)> change)
{
    if (UITestMode::isActive())
        return;
    if (onMainThread()) {
        // The outcome is dropped, as nobody waits for it. Until the queued edit has been written,
        // a read on the main thread still answers with the old profile.
        submit<bool>(editBody(std::move(change)), [](bool) {});
        return;
    }
    blockingCall<bool>(editBody(std::move(change)));
}

struct SaveOutcome {
    bool ok = false;
    qint32 code = 0;
    QString errorText;
};

// The awaited bool is discarded, so a caller learns when the edit is over but not whether it took
// effect; keychain failures show only in the log.
QCoro::Task<void> runEdit(std::function<void(QJsonObject &)> change)
{
    if (UITestMode::isActive())
        co_return;
    OffThreadCall<bool> call = callOf<bool>(editBody(std::move(change)));
    QCoro::Task<bool> task = awaitCall(std::move(call));
    co_await task;
}

// Does not look at UI-test mode itself, so each caller has to check it before calling.
QCoro::Task<ReadOutcome> readAsync()
{
    OffThreadCall<ReadOutcome> call = callOf<ReadOutcome>(readBody());
    return awaitCall(std::move(call));
}

// The second half of deleteCredentials(). An item that was already gone clears the cache as a
// deletion does, while a failure leaves the cache alone because the item may still exist.
void removeItem(KeychainItemStore &store, std::function<void(qint32)> done)
{
    store.remove([done](KeychainItemResult result) {
        switch (result.status) {
        case KeychainItemResult::Status::ok:
            remember(false, std::nullopt);
            return done(statusSuccess);
        case KeychainItemResult::Status::notFound:
            remember(false, std::nullopt);
            return done(statusItemNotFound);
        case KeychainItemResult::Status::failed:
            log().error(u"Failed to delete keychain config (status: %1): %2"_s
                            .arg(QString::number(result.code), result.errorText));
            return done(result.code);
        }
    });
}

} // namespace

// --- synchronous forms ---

void install()
{
    // Registered in UI-test mode too, where readFirstProfile() simply yields nothing.
    ProfileIdentity::registerIdentitySource(std::make_shared<KeychainIdentitySource>());
    if (!UITestMode::isActive())
        submit<ReadOutcome>(readBody(), [](ReadOutcome) {});
}

// Copies the profile out while holding the lock, since the keychain thread may replace the
// document at any moment.
std::optional<QJsonObject> cachedFirstProfile()
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    return firstProfileOf(c.document);
}

bool hasCredentials()
{
    if (UITestMode::isActive())
        return false;
    // Before the first read has finished this answers false, even if the item exists.
    if (onMainThread()) {
        Cache &c = cache();
        QMutexLocker lock(&c.mutex);
        return c.itemExists;
    }
    const std::optional<ReadOutcome> read = blockingCall<ReadOutcome>(readBody());
    return read && read->status == KeychainItemResult::Status::ok;
}

// A missing item, or one without a usable first profile, is a normal empty answer. Off the main
// thread, only a failed read or a missing answer throws.
std::optional<QJsonObject> readFirstProfile()
{
    if (UITestMode::isActive())
        return std::nullopt;
    if (onMainThread())
        return cachedFirstProfile();
    const std::optional<ReadOutcome> read = blockingCall<ReadOutcome>(readBody());
    // No answer must not look like an empty keychain, so it is raised as an error with the status
    // -1.
    if (!read)
        throw KeychainError::saveFailed(kNoAnswerStatus, u"no answer"_s);
    if (read->status == KeychainItemResult::Status::failed)
        throw KeychainError::saveFailed(read->code, read->errorText);
    return firstProfileOf(read->document);
}

// Here a keychain failure and an absent token look alike to the caller.
std::optional<SessionToken> readSessionToken()
{
    try {
        return sessionTokenOf(readFirstProfile());
    } catch (const KeychainError &) {
        return std::nullopt; // logged where the read failed
    }
}

void updateIdentity(const QString &userId, const QString &organisationId, const QString &organisationSlug,
                    const std::optional<QString> &userEmail)
{
    edit(identityChange(userId, organisationId, organisationSlug, userEmail));
}

void updateSessionToken(const QString &token, const QDateTime &expiresAt)
{
    edit(tokenChange(token, expiresAt));
}

void clearSessionToken()
{
    edit(tokenRemoval());
}

// --- tasks ---

namespace async {

// Asks only whether the read succeeded: an item with unreadable JSON counts as credentials, while
// a failed read gives false.
QCoro::Task<bool> hasCredentials()
{
    if (UITestMode::isActive())
        co_return false;
    QCoro::Task<ReadOutcome> task = readAsync();
    const ReadOutcome read = co_await task;
    co_return read.status == KeychainItemResult::Status::ok;
}

QCoro::Task<std::optional<ProfileIdentity::Identity>> readIdentity()
{
    if (UITestMode::isActive())
        co_return std::nullopt;
    QCoro::Task<ReadOutcome> task = readAsync();
    const ReadOutcome read = co_await task;
    // A failed read and a missing item both leave the document empty, so neither throws and both
    // end as no identity.
    const std::optional<QJsonObject> profile = firstProfileOf(read.document);
    const std::optional<ProfileIdentity::Identity> identity =
        profile ? ProfileIdentity::identityFromProfile(*profile) : std::nullopt;
    co_return identity;
}

QCoro::Task<std::optional<SessionToken>> readSessionToken()
{
    if (UITestMode::isActive())
        co_return std::nullopt;
    QCoro::Task<ReadOutcome> task = readAsync();
    const ReadOutcome read = co_await task;
    const std::optional<SessionToken> token = sessionTokenOf(firstProfileOf(read.document));
    co_return token;
}

QCoro::Task<void> saveProfile(QString token)
{
    if (UITestMode::isActive())
        co_return;
    const QString endpoint = Constants::URL::apiEndpoint();
    const QJsonObject profile{
        {u"name"_s, u"default"_s},
        {u"api_key"_s, token},
        {u"endpoint"_s, endpoint},
        {u"auth_endpoint"_s, endpoint},
        {u"issued_at"_s, QDateTime::currentSecsSinceEpoch()},
    };
    const QJsonObject document{{u"profiles"_s, QJsonArray{profile}}};
    // Writes without reading first, as nothing of the old document is kept. The lambda holds its
    // own copy of the document, which is needed again for the cache once the write is done.
    Body<SaveOutcome> body = [document](KeychainItemStore &store, std::function<void(SaveOutcome)> done) {
        store.write(QJsonDocument(document).toJson(QJsonDocument::Compact), [document, done](KeychainItemResult result) {
            SaveOutcome outcome;
            outcome.ok = result.status == KeychainItemResult::Status::ok;
            // A failure that came with code 0 is turned into -1, since the error would otherwise
            // tell the user "status: 0", the code for success. A failure with code 4 stays 4.
            outcome.code = !outcome.ok && result.code == 0 ? kNoAnswerStatus : result.code;
            outcome.errorText = result.errorText;
            if (outcome.ok)
                remember(true, document);
            else
                log().error(u"Failed to save keychain config (status: %1): %2"_s
                                .arg(QString::number(outcome.code), outcome.errorText));
            done(outcome);
        });
    };
    OffThreadCall<SaveOutcome> call = callOf<SaveOutcome>(std::move(body));
    QCoro::Task<SaveOutcome> task = awaitCall(std::move(call));
    const SaveOutcome outcome = co_await task;
    // Thrown here, after the await, so that the exception reaches whoever awaits this task rather
    // than the keychain thread's callback.
    if (!outcome.ok)
        throw KeychainError::saveFailed(outcome.code, outcome.errorText);
}

QCoro::Task<void> updateIdentity(QString userId, QString organisationId, QString organisationSlug,
                                 std::optional<QString> userEmail)
{
    // The strings are copied into the change before the edit starts, so the task does not depend
    // on these parameters.
    return runEdit(identityChange(userId, organisationId, organisationSlug, userEmail));
}

QCoro::Task<void> updateSessionToken(QString token, QDateTime expiresAt)
{
    return runEdit(tokenChange(token, expiresAt));
}

QCoro::Task<void> clearSessionToken()
{
    return runEdit(tokenRemoval());
}

QCoro::Task<qint32> deleteCredentials()
{
    if (UITestMode::isActive())
        co_return statusSuccess;
    // The Secret Service reports no difference between deleting an item and finding none, so
    // the item is looked up first (in the same queued operation).
    Body<qint32> body = [](KeychainItemStore &store, std::function<void(qint32)> done) {
        // Only a definite "not found" ends the operation here. If the lookup fails, the removal is
        // still tried, and its status is the one returned.
        store.read([&store, done](KeychainItemResult found) {
            if (found.status == KeychainItemResult::Status::notFound) {
                remember(false, std::nullopt);
                return done(statusItemNotFound);
            }
            removeItem(store, done);
        });
    };
    OffThreadCall<qint32> call = callOf<qint32>(std::move(body));
    QCoro::Task<qint32> task = awaitCall(std::move(call));
    const qint32 status = co_await task;
    co_return status;
}

} // namespace async

namespace testing {
// The cache is cleared as well because it describes the item of the previous store.
void useItemStore(std::shared_ptr<KeychainItemStore> store)
{
    KeychainThread::shared().setStore(std::move(store));
    resetCache();
}
void resetCache()
{
    remember(false, std::nullopt);
}
} // namespace testing

} // namespace quellix::KeychainProfileHelper
