/*
 * Connects the app's settings and session token to the update backend, acting as its delegate. The
 * app starts it once, and from then on a change of the pre-release or staff setting asks for
 * another background check. The backend calls back to learn the feed, to have a check allowed, to
 * get download headers and to report results. The feed is worked out from the settings on every
 * call, so nothing here caches the choice. Work that waits for a token runs in coroutines that may
 * outlive the manager, and most reports are queued to a later turn of the event loop.
 */
#include "updater/UpdateManager.h"

#include "account/KeychainProfileHelper.h"
#include "account/KeychainSessionTokenManager.h"
#include "base/AnalyticsEvents.h"
#include "base/DialogHelper.h"
#include "base/PreReleaseUpdatesPreference.h"
#include "base/ProfileIdentity.h"
#include "base/Settings.h"
#include "base/UITestMode.h"
#include "integrations/IntegrationConfig.h"
#include "updater/OnDemandUpdateBackend.h"
#include "updater/UpdateCache.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace quellix {

namespace {

const QString kStaffUserIDKey = u"InternalBuildStaffUserID"_s;
const QString kFeedFolderKey = u"UpdateFeedFolderURL"_s;
// Where the service publishes the desktop's Linux releases.
constexpr auto kDefaultFeedFolder = "https://downloads.quellix.com/desktop/linux/"_L1;
// Five minutes: a token with four minutes left counts as stale, one with six as fresh.
constexpr qint64 kFreshnessMarginMs = 300'000;

// Runs `work` on a later turn of the main thread's event loop, unless `context` is gone by then.
template <typename Work>
void later(QObject *context, Work work)
{
    // Queued even when called on the main thread, so `work` never runs inside the caller; it must
    // own copies of what it uses.
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

} // namespace

UpdateManager::Environment UpdateManager::Environment::production()
{
    Environment environment;
    environment.backend = std::make_unique<OnDemandUpdateBackend>();
    return environment;
}

UpdateManager &UpdateManager::shared()
{
    // Made on first use and kept until the application object goes.
    static QPointer<UpdateManager> instance;
    // The pointer turns null when the application object deletes its child, so a dangling manager
    // is never returned.
    if (!instance) {
        instance = new UpdateManager(Environment::production());
        instance->setParent(QCoreApplication::instance());
    }
    return *instance;
}

// Fills each part the environment leaves empty with the real one, so a caller can replace only
// what it needs. Nothing is started or checked here.
UpdateManager::UpdateManager(Environment environment)
    : m_backend(std::move(environment.backend)),
      m_log(LoggerFactory::logger(u"update"_s)),
      m_sessionTokens(environment.sessionTokens ? std::move(environment.sessionTokens)
                                                : std::make_shared<KeychainSessionTokenManager>()),
      m_reconcileIntegrations(std::move(environment.reconcileIntegrations)),
      m_clock(std::move(environment.clock)),
      m_cacheFolder(environment.cacheFolder.isEmpty() ? UpdateCache::folder() : std::move(environment.cacheFolder))
{
    if (!m_reconcileIntegrations) {
        m_reconcileIntegrations = []() -> QCoro::Task<void> {
            QCoro::Task<bool> apply = IntegrationConfig::apply(IntegrationConfig::Action::reconcile, std::nullopt,
                                                               IntegrationConfig::Trigger::preReleaseToggle);
            co_await apply;
        };
    }
    if (m_backend)
        m_backend->setDelegate(this);
    m_log.info(u"Updater initialised (not started)"_s);
}

UpdateManager::~UpdateManager()
{
    // The backend holds a plain pointer to this object and can still be alive while the members
    // are destroyed, so the link is cut first.
    if (m_backend)
        m_backend->setDelegate(nullptr);
}

QDateTime UpdateManager::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// MARK: - Called by the app

void UpdateManager::startUpdater()
{
    if (UITestMode::isActive() || m_hasStarted || !m_backend)
        return;
    // Set before the attempt: a start that fails is not tried again in this process.
    m_hasStarted = true;
    removeStaleDownloads();
    if (const std::optional<UpdateError> failure = m_backend->start()) {
        // A build without a signing key is built not to update itself: said once, as a fact,
        // not reported as a failure at every launch.
        if (failure->domain() == UpdateError::backendDomain() && failure->code() == UpdateBackendError::noSigningKey)
            m_log.info(u"Updater not started: "_s + failure->description());
        else
            m_log.error(u"Failed to start updater: "_s + failure->description(), &*failure);
        return;
    }
    m_log.info(u"Updater started; checking for updates in the background"_s);
    m_backend->checkForUpdatesInBackground();
}

void UpdateManager::removeStaleDownloads()
{
    // Before any check of this process; a download of another process (there is none while the
    // single instance runs) would be passed by all the same.
    const UpdateCache::Sweep sweep = UpdateCache::removeStaleArchives(m_cacheFolder);
    if (!sweep.removed.isEmpty())
        m_log.info(u"Removed %1 update download(s) left by an earlier run"_s.arg(sweep.removed.size()));
    for (const QString &failure : sweep.failures)
        m_log.info(u"Could not remove an update download left by an earlier run: "_s + failure);
}

void UpdateManager::checkForUpdates()
{
    // The returned task can be dropped, because a QCoro task starts at once and runs on without
    // its owner.
    runUserInitiatedCheck();
}

QCoro::Task<void> UpdateManager::runUserInitiatedCheck()
{
    // The manager may be destroyed while the coroutine is suspended. `self` shows that afterwards,
    // and the local `tokens` keeps the token manager alive, so no member is touched between the
    // first wait and the test.
    const QPointer<UpdateManager> self(this);
    if (usesInternalFeed()) {
        // A check the user asked for always gets a new token, whatever the stored one has left.
        const std::shared_ptr<SessionTokenManager> tokens = m_sessionTokens;
        QCoro::Task<void> invalidate = tokens->invalidate();
        co_await invalidate;
        QCoro::Task<std::optional<QString>> minting = tokens->validToken();
        const std::optional<QString> token = co_await minting;
        if (!self)
            co_return;
        if (!token) {
            DialogHelper::showError(u"Couldn't check for updates"_s,
                                    u"Your sign-in couldn't be refreshed. Choose Re-authenticate in settings, then try again."_s,
                                    true);
            co_return;
        }
    }
    // On the public feed this is reached without any wait, and no token is involved.
    if (m_backend)
        m_backend->checkForUpdates();
}

void UpdateManager::setPreReleaseUpdates(bool enabled)
{
    // Stored before the check is requested, because feedURL() reads the preference to choose the
    // feed.
    PreReleaseUpdatesPreference::setEnabled(enabled);
    m_log.info(u"Pre-release updates "_s + (enabled ? u"enabled"_s : u"disabled"_s));
    runReconcile();
    if (m_hasStarted)
        m_backend->checkForUpdatesInBackground();
}

QCoro::Task<void> UpdateManager::runReconcile()
{
    // Copied into the coroutine: a lambda's captures live in its function object, which has to
    // last until the task ends even if the manager does not.
    const std::function<QCoro::Task<void>()> reconcile = m_reconcileIntegrations;
    QCoro::Task<void> running = reconcile();
    co_await running;
}

// Stores which user is staff rather than a plain flag. With "u1" stored, enabling for "u1" returns
// early, while "u2" overwrites it and triggers a reconcile and a check. An identity that cannot be
// read is treated like disabling: the key is removed.
void UpdateManager::setInternalBuild(bool enabled)
{
    std::optional<QString> staffUserID;
    if (enabled) {
        if (const std::optional<ProfileIdentity::Identity> identity = ProfileIdentity::readIdentity())
            staffUserID = identity->userId;
    }
    // Two missing values are equal too, so disabling twice does nothing the second time.
    if (staffUserID == Settings::readString(kStaffUserIDKey))
        return;
    if (staffUserID)
        Settings::write(kStaffUserIDKey, *staffUserID);
    else
        Settings::remove(kStaffUserIDKey);
    m_log.info(u"Internal build "_s + (enabled ? u"enabled"_s : u"disabled"_s) + u" by feature access"_s);
    runStaffChangeReconcile();
    if (m_hasStarted)
        m_backend->checkForUpdatesInBackground();
}

QCoro::Task<void> UpdateManager::runStaffChangeReconcile()
{
    QCoro::Task<bool> apply =
        IntegrationConfig::apply(IntegrationConfig::Action::reconcile, std::nullopt, IntegrationConfig::Trigger::staffChange);
    co_await apply;
}

// MARK: - Values

bool UpdateManager::isInternal()
{
    // The integration rollout sits below the app and owns the rule; both read it there.
    return IntegrationConfig::isInternal();
}

bool UpdateManager::resolveInternalFeed(bool isInternal, bool preReleaseUpdates)
{
    // Both are required: staff without pre-release updates, or pre-release updates without staff,
    // stay on the public feed.
    return isInternal && preReleaseUpdates;
}

bool UpdateManager::usesInternalFeed() const
{
    return resolveInternalFeed(isInternal(), PreReleaseUpdatesPreference::isEnabled());
}

QString UpdateManager::feedFolderKey()
{
    return kFeedFolderKey;
}

QUrl UpdateManager::feedFolder()
{
    // A stored address that is malformed, not HTTPS or without a host is passed over silently in
    // favour of the default.
    if (const std::optional<QString> stored = Settings::readString(kFeedFolderKey)) {
        QUrl folder(*stored, QUrl::StrictMode);
        if (folder.isValid() && folder.scheme() == "https"_L1 && !folder.host().isEmpty()) {
            // Without the final slash, resolving would drop the last segment: "appcast.xml"
            // against /desktop/linux gives /desktop/appcast.xml instead of
            // /desktop/linux/appcast.xml.
            if (!folder.path().endsWith(u'/'))
                folder.setPath(folder.path() + u'/');
            return folder;
        }
    }
    return QUrl(QString(kDefaultFeedFolder));
}

QUrl UpdateManager::appcastURL() const
{
    return feedFolder().resolved(QUrl(usesInternalFeed() ? u"appcast-internal.xml"_s : u"appcast.xml"_s));
}

bool UpdateManager::hasFreshSessionToken() const
{
    const std::optional<KeychainProfileHelper::SessionToken> token = KeychainProfileHelper::readSessionToken();
    // An expired token gives a negative difference and a missing one reads as false, so both count
    // as not fresh.
    return token && now().msecsTo(token->expiresAt) > kFreshnessMarginMs;
}

const UpdateError &UpdateManager::deferredForTokenRefresh()
{
    // didAbort() recognises this by its domain, so another error in the app domain would go
    // unreported as well.
    static const UpdateError error(UpdateError::appDomain(), 1, u"Deferred update check while refreshing session token"_s);
    return error;
}

const QList<int> &UpdateManager::transientNetworkErrorCodes()
{
    static const QList<int> codes{NetworkErrorCode::notConnectedToInternet, NetworkErrorCode::timedOut,
                                  NetworkErrorCode::networkConnectionLost, NetworkErrorCode::cannotConnectToHost,
                                  NetworkErrorCode::cannotFindHost};
    return codes;
}

// Walks from the outermost error inwards to the first one of the network domain. A downloadFailed
// error that wraps timedOut gives -1001; a chain without a network error gives none. The raw
// pointer stays valid because `error` owns the chain.
std::optional<int> UpdateManager::urlErrorCode(const UpdateError &error)
{
    const UpdateError *current = &error;
    while (current->domain() != UpdateError::networkDomain()) {
        current = current->underlying().get();
        if (!current)
            return std::nullopt;
    }
    return current->code();
}

// MARK: - The backend's questions

QUrl UpdateManager::feedURL()
{
    return appcastURL();
}

std::optional<UpdateError> UpdateManager::mayPerformCheck(UpdateCheckKind kind)
{
    // Only background checks are held back. One the user asked for through checkForUpdates() has
    // already renewed the token before the backend sees it.
    if (kind == UpdateCheckKind::background && usesInternalFeed() && !hasFreshSessionToken()) {
        // The backend needs its answer now and cannot wait for a token, so this check is refused
        // and the refresh asks for a new one when it succeeds.
        refreshTokenAndRecheck();
        return deferredForTokenRefresh();
    }
    return std::nullopt;
}

QCoro::Task<void> UpdateManager::refreshTokenAndRecheck()
{
    const QPointer<UpdateManager> self(this);
    const std::shared_ptr<SessionTokenManager> tokens = m_sessionTokens;
    QCoro::Task<std::optional<QString>> minting = tokens->validToken();
    // The minted value itself is ignored; what counts is the token the keychain then holds, since
    // willDownloadUpdate() reads it from there.
    co_await minting;
    if (!self)
        co_return;
    // Asking again without a fresh token would be refused by mayPerformCheck() and start another
    // refresh, round and round.
    if (hasFreshSessionToken())
        m_backend->checkForUpdatesInBackground();
    else
        m_log.error(u"Session token refresh failed; internal update check waits for the next schedule"_s);
}

QList<std::pair<QByteArray, QByteArray>> UpdateManager::willDownloadUpdate(const UpdateItem &, const QUrl &target)
{
    if (!usesInternalFeed())
        return {};
    // The session token is for the service's own feed host only, and only over HTTPS.
    const QUrl feed = appcastURL();
    // port(443) fills in the HTTPS default, so an address without a port and one with ":443"
    // match, while port 8443 on the same host does not.
    if (target.scheme() != "https"_L1 || target.host() != feed.host() || target.port(443) != feed.port(443))
        return {};
    const std::optional<KeychainProfileHelper::SessionToken> token = KeychainProfileHelper::readSessionToken();
    if (!token) {
        // The download goes ahead without the header; only the log entry is deferred.
        later(this, [this] { m_log.error(u"Internal update download has no session token; sign in and retry"_s); });
        return {};
    }
    return {{QByteArrayLiteral("Authorization"), "Bearer " + token->token.toUtf8()}};
}

void UpdateManager::didFindValidUpdate(const UpdateItem &item)
{
    // Copied out, since `item` is a reference that may be gone when the queued work runs.
    const QString version = item.displayVersion;
    later(this, [this, version] {
        m_log.info(u"Update available: "_s + version);
        m_log.track(UpdateAvailable(version));
    });
}

void UpdateManager::didNotFindUpdate()
{
    later(this, [this] {
        m_log.info(u"No update available"_s);
        m_log.track(UpdateNotAvailable());
    });
}

void UpdateManager::didAbort(const UpdateError &error)
{
    // Finding nothing new and a cancelled installation are ordinary outcomes, not failures to
    // report.
    if (error.domain() == UpdateError::backendDomain()
        && (error.code() == UpdateBackendError::noUpdateFound || error.code() == UpdateBackendError::installationCanceled))
        return;
    if (error.domain() == UpdateError::appDomain())
        return;
    // Looks through wrapped errors, so a download that failed because the machine was offline
    // stays quiet. badServerResponse is not in the list and is reported.
    if (const std::optional<int> code = urlErrorCode(error); code && transientNetworkErrorCodes().contains(*code))
        return;
    // `error` is captured by value, so the address given to the logger is that of the lambda's own
    // copy.
    later(this, [this, error] {
        m_log.error(u"Update check aborted: "_s + error.description(), &error);
        m_log.track(UpdateCheckFailed(error.description()));
    });
}

bool UpdateManager::willInstallUpdateOnQuit(const UpdateItem &item, const std::function<bool()> &installNow)
{
    // The relaunch marker is not set here: the installation sets it right before it hands the
    // relaunch over, so a process that ends during the exchange leaves none behind.
    m_log.info(u"Auto-installing update "_s + item.displayVersion + u", restarting app"_s);
    // Recorded directly and flushed before installNow(), because the app is about to quit and
    // queued work might not get its turn.
    m_log.track(UpdateInstalling(item.displayVersion));
    m_log.flush();
    installNow();
    return true;
}

} // namespace quellix
