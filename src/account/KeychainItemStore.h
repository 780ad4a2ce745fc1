#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace quellix {

// What one operation on the keychain item came to.
struct KeychainItemResult {
    enum class Status { ok, notFound, failed };
    // The status codes the app logs and shows ("status: n"); the numbers are the ones it has
    // always used, so logs and reports read alike across versions.
    enum Code : qint32 {
        noError = 0,
        entryNotFound = 1,
        couldNotDelete = 2,
        deniedByUser = 3,    // the keyring's prompt was dismissed or went unanswered
        accessDenied = 4,    // the keyring refused (a locked item, no encrypted session)
        noKeyring = 5,       // no Secret Service on the session bus
        otherError = 7,
    };
    Status status = Status::ok;
    qint32 code = 0;      // the keychain's status code: 0 when ok
    QString errorText;    // the keychain's explanation of a failure
    QByteArray data;      // what a read returned
};

// The one keychain item the app shares with its tool, as raw bytes. Every call is made on
// the keychain thread (KeychainThread) and answers there through `done`, exactly once,
// possibly later.
class KeychainItemStore {
public:
    using Done = std::function<void(KeychainItemResult)>;
    virtual ~KeychainItemStore() = default;
    virtual void read(Done done) = 0;
    // Creates the item or replaces its data.
    virtual void write(QByteArray data, Done done) = 0;
    virtual void remove(Done done) = 0;
};

} // namespace quellix
