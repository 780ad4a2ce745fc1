#pragma once

#include "base/QuellixError.h"
#include "updater/BuildVersionComparator.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quellix {

// An error of the update machinery: a domain and a code, a description, and the error it
// wraps (a download error wraps the network error that caused it).
class UpdateError : public QuellixError {
public:
    UpdateError(QString domain, int code, QString description, std::shared_ptr<const UpdateError> underlying = {});

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    const std::shared_ptr<const UpdateError> &underlying() const { return m_underlying; }

    // The app's own errors (the deferred check).
    static QString appDomain();
    // The update backend's errors (codes in UpdateBackendError).
    static QString backendDomain();
    // Network errors, with the codes of NetworkErrorCode.
    static QString networkDomain();

    // The refusal to start of an installation without an update signing key.
    static UpdateError noSigningKey();

private:
    QString m_domain;
    int m_code;
    std::shared_ptr<const UpdateError> m_underlying;
};

// Codes of the backend's domain.
namespace UpdateBackendError {
inline constexpr int noUpdateFound = 1001;
inline constexpr int installationCanceled = 4007;
inline constexpr int invalidFeedURL = 2001;
inline constexpr int feedFailed = 2002;
inline constexpr int feedUnreadable = 2003;
inline constexpr int downloadFailed = 3001;
inline constexpr int signatureRejected = 3002;
inline constexpr int versionNotNewer = 3003;
inline constexpr int archiveRejected = 3004;
inline constexpr int installationFailed = 3005;
inline constexpr int notStarted = 4001;
// The installation has no update signing key: a choice of the build, not a failure.
inline constexpr int noSigningKey = 4002;
} // namespace UpdateBackendError

// Codes of the network domain: the ones a passing network problem gives have these values,
// every other failure of a transfer is `other`.
namespace NetworkErrorCode {
inline constexpr int notConnectedToInternet = -1009;
inline constexpr int timedOut = -1001;
inline constexpr int networkConnectionLost = -1005;
inline constexpr int cannotConnectToHost = -1004;
inline constexpr int cannotFindHost = -1003;
inline constexpr int badServerResponse = -1011;
inline constexpr int secureConnectionFailed = -1200;
inline constexpr int other = -1;
} // namespace NetworkErrorCode

// What a check is for.
enum class UpdateCheckKind { userInitiated, background, updateInformation };

// One release in a feed.
struct UpdateItem {
    QString version;          // compared with the running build's version
    QString displayVersion;   // shown to the user (the version when the feed gives none)
    QUrl archiveURL;
    qint64 length = -1;       // bytes; -1 when the feed does not say
    QString signature;        // base64 of the archive's Ed25519 signature

    bool operator==(const UpdateItem &) const = default;
};

// The app's answers to the update backend. Called on the main thread; the backend waits for
// the answer of every call that returns one.
class UpdateBackendDelegate {
public:
    virtual ~UpdateBackendDelegate() = default;

    // The order of version strings.
    virtual const BuildVersionComparator &versionComparator() const = 0;
    // The feed to read, asked before every check.
    virtual QUrl feedURL() = 0;
    // None allows the check; an error refuses it (and is reported through didAbort).
    virtual std::optional<UpdateError> mayPerformCheck(UpdateCheckKind kind) = 0;
    // The headers the app adds to the download of an archive from `url`.
    virtual QList<std::pair<QByteArray, QByteArray>> willDownloadUpdate(const UpdateItem &item, const QUrl &url) = 0;
    virtual void didFindValidUpdate(const UpdateItem &item) = 0;
    virtual void didNotFindUpdate() = 0;
    virtual void didAbort(const UpdateError &error) = 0;
    // A verified update is ready. `installNow` installs it and relaunches the app (true when
    // it did; the app then quits), setting the relaunch marker right before the relaunch.
    // Returning false leaves the update to be installed when the app quits.
    virtual bool willInstallUpdateOnQuit(const UpdateItem &item, const std::function<bool()> &installNow) = 0;
};

// The software-update machinery the updater drives: it reads a feed, compares versions,
// offers and downloads an update, verifies and installs it, and shows its own windows.
// Main thread only.
class UpdateBackend {
public:
    virtual ~UpdateBackend() = default;

    virtual void setDelegate(UpdateBackendDelegate *delegate) = 0;
    // Starts the schedule of background checks (no check runs at once); an error when the
    // backend cannot work (for instance without a signing key).
    virtual std::optional<UpdateError> start() = 0;
    virtual void checkForUpdatesInBackground() = 0;
    // A check the user asked for: its windows show the result and any offer.
    virtual void checkForUpdates() = 0;
};

} // namespace quellix
