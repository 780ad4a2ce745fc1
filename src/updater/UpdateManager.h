#pragma once

#include "base/LoggerFactory.h"
#include "updater/BuildVersionComparator.h"
#include "updater/UpdateBackend.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

class SessionTokenManager;

// Keeps the app up to date: chooses the release channel (the public feed, or the internal feed
// of pre-release builds for staff with pre-release updates on), gates and authorises internal
// checks and downloads with a session token, reports what the update backend finds, and has a
// verified update installed at once with a relaunch. One per process (`shared()`); main thread
// only.
//
// Other parts of the app use `startUpdater()` (every normal launch), `checkForUpdates()` and
// `setPreReleaseUpdates()` (the update settings), `setInternalBuild()` (feature access) and
// `isInternal()`.
class UpdateManager final : public QObject, public UpdateBackendDelegate {
    Q_OBJECT
public:
    // What the manager works with; `production()` gives the desktop's own.
    struct Environment {
        // The update machinery; none: the updater never starts.
        std::unique_ptr<UpdateBackend> backend;
        // The updater's own session-token manager (the keychain-backed one when empty).
        std::shared_ptr<SessionTokenManager> sessionTokens;
        // The current time (the system clock when empty).
        std::function<QDateTime()> clock;
        // Run after the pre-release preference changed (the plugin reconcile when empty).
        std::function<QCoro::Task<void>()> reconcileIntegrations;
        // Where downloads are kept (the user's update cache when empty); archives that earlier
        // runs left there are removed at the start.
        QString cacheFolder;

        static Environment production();
    };

    static UpdateManager &shared();

    explicit UpdateManager(Environment environment);
    ~UpdateManager() override;

    void startUpdater();
    void checkForUpdates();
    void setPreReleaseUpdates(bool enabled);
    void setInternalBuild(bool enabled);

    bool hasStarted() const { return m_hasStarted; }

    // Values computed afresh on every use.
    static bool isInternal();
    static bool resolveInternalFeed(bool isInternal, bool preReleaseUpdates);
    bool usesInternalFeed() const;
    QUrl appcastURL() const;
    bool hasFreshSessionToken() const;

    // The folder both feeds are in: the preference "UpdateFeedFolderURL" when it holds an https
    // address, otherwise the service's release folder.
    static QUrl feedFolder();
    static QString feedFolderKey();

    static const UpdateError &deferredForTokenRefresh();
    static const QList<int> &transientNetworkErrorCodes();
    // The code of the network error in `error` or in the chain of errors it wraps.
    static std::optional<int> urlErrorCode(const UpdateError &error);

    // UpdateBackendDelegate.
    const BuildVersionComparator &versionComparator() const override { return m_comparator; }
    QUrl feedURL() override;
    std::optional<UpdateError> mayPerformCheck(UpdateCheckKind kind) override;
    QList<std::pair<QByteArray, QByteArray>> willDownloadUpdate(const UpdateItem &item, const QUrl &url) override;
    void didFindValidUpdate(const UpdateItem &item) override;
    void didNotFindUpdate() override;
    void didAbort(const UpdateError &error) override;
    bool willInstallUpdateOnQuit(const UpdateItem &item, const std::function<bool()> &installNow) override;

private:
    QCoro::Task<void> runUserInitiatedCheck();
    QCoro::Task<void> refreshTokenAndRecheck();
    QCoro::Task<void> runReconcile();
    QCoro::Task<void> runStaffChangeReconcile();
    void removeStaleDownloads();
    QDateTime now() const;

    std::unique_ptr<UpdateBackend> m_backend;
    bool m_hasStarted = false;
    OLogger m_log;
    std::shared_ptr<SessionTokenManager> m_sessionTokens;
    std::function<QCoro::Task<void>()> m_reconcileIntegrations;
    std::function<QDateTime()> m_clock;
    BuildVersionComparator m_comparator;
    QString m_cacheFolder;
};

} // namespace quellix
