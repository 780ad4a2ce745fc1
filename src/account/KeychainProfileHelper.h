#pragma once

// The keychain profile shared with the command-line tool: one Secret Service item (service
// "quellix.desktop", key "config") holding a JSON object whose "profiles" array the app reads
// only at index 0. This is the only code that touches the item.
//
// Every keychain call runs on the keychain thread (KeychainThread), one operation at a time;
// that queue is the process-wide lock held by every write. Two ways in:
//
//  - `async::` tasks, from any thread: the caller's coroutine suspends and resumes in its own
//    context with the outcome. The main thread uses these for anything that must reach the
//    keychain (launch, sign-in, session tokens).
//  - the synchronous forms. Off the main thread they wait for the keychain thread (a plain
//    blocking wait, no event loop). On the main thread they never wait: reads answer from the
//    document this process last read or wrote (refreshed by every read and write, whichever
//    thread asked), and in-place edits are queued and return at once. `saveProfile` and
//    `deleteCredentials`, whose callers need the outcome, exist only as tasks.
//
// A keychain that is missing, locked or refuses is never worked around (no plain-text copy):
// reads log it and yield nothing, edits log it, `saveProfile` throws `KeychainError`.
// In UI-test mode nothing is read, written or deleted.

#include "base/ProfileIdentity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {
class KeychainItemStore;
}

namespace quellix::KeychainProfileHelper {

// "session_token" with "session_token_expires_at".
struct SessionToken {
    QString token;
    QDateTime expiresAt; // UTC, to the millisecond

    bool operator==(const SessionToken &) const = default;
};

// Status codes of deleteCredentials() (the keychain's own codes otherwise).
inline constexpr qint32 statusSuccess = 0;
inline constexpr qint32 statusItemNotFound = 1;

// Registers the keychain profile as the process's identity source (what
// ProfileIdentity::readIdentity() reads through) and starts reading the item in the background
// so that the main thread's cache fills.
void install();

// Synchronous forms (see above).
bool hasCredentials();
// The first profile. Off the main thread a keychain failure throws KeychainError (the
// identity source turns that into no identity).
std::optional<QJsonObject> readFirstProfile();
std::optional<SessionToken> readSessionToken();
void updateIdentity(const QString &userId, const QString &organisationId, const QString &organisationSlug,
                    const std::optional<QString> &userEmail);
void updateSessionToken(const QString &token, const QDateTime &expiresAt);
void clearSessionToken();

namespace async {
// True when the item exists and returns data (the data is not parsed).
QCoro::Task<bool> hasCredentials();
QCoro::Task<std::optional<ProfileIdentity::Identity>> readIdentity();
QCoro::Task<std::optional<SessionToken>> readSessionToken();
// Replaces the whole document with one profile ("name" "default", "api_key", "endpoint",
// "auth_endpoint", "issued_at"). Throws KeychainError when the keychain refuses.
QCoro::Task<void> saveProfile(QString token);
// In-place edits of the first profile: every other key and profile is kept; nothing happens
// when there is no document, it is not JSON, or it has no first profile. Never throw.
QCoro::Task<void> updateIdentity(QString userId, QString organisationId, QString organisationSlug,
                                 std::optional<QString> userEmail);
QCoro::Task<void> updateSessionToken(QString token, QDateTime expiresAt);
QCoro::Task<void> clearSessionToken();
// Deletes the item; statusSuccess, statusItemNotFound or the keychain's failure code.
QCoro::Task<qint32> deleteCredentials();
} // namespace async

// The first profile as the main thread's cache holds it (none before any read).
std::optional<QJsonObject> cachedFirstProfile();

namespace testing {
// Runs every later operation against `store` (nullptr: the Secret Service again) and
// forgets the cache.
void useItemStore(std::shared_ptr<KeychainItemStore> store);
// Forgets the cache (as a fresh process would start).
void resetCache();
} // namespace testing

} // namespace quellix::KeychainProfileHelper
