#include "updater/ondemand/LinuxUpdateBackend.h"

#include "base/AppInfo.h"
#include "base/DialogHelper.h"
#include "base/FileRemoval.h"
#include "core/OffThreadCall.h"
#include "updater/Relaunch.h"
#include "updater/UpdateCache.h"
#include "updater/ondemand/UpdateArchive.h"
#include "updater/UpdateFeed.h"
#include "updater/UpdateInstallation.h"
#include "updater/ondemand/UpdateSignature.h"
#include "updater/ondemand/UpdateTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSysInfo>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace quellix {

namespace {

UpdateError backendError(int code, const QString &description, std::optional<UpdateError> underlying = std::nullopt)
{
    return UpdateError(UpdateError::backendDomain(), code, description,
                       underlying ? std::make_shared<const UpdateError>(*underlying) : nullptr);
}

const QString kAppName = u"Quellix"_s;

// "60 seconds", "30 minutes".
QString durationText(std::chrono::milliseconds duration)
{
    const qint64 ms = duration.count();
    if (ms >= 120'000 && ms % 60'000 == 0)
        return u"%1 minutes"_s.arg(ms / 60'000);
    return u"%1 seconds"_s.arg(double(ms) / 1000.0);
}

// What the worker made of a downloaded archive.
struct Unpacked {
    std::optional<UpdateError> failure;
    QString sibling; // the folder the tree went into, also a refused one (the caller removes it)
    QString treeVersion;
};

// Checks the archive's signature, unpacks it into a new folder beside the installation and
// checks the tree; any thread. Nothing of the archive is looked into before its signature holds.
Unpacked unpackArchive(const QString &archive, const UpdateItem &item, const QByteArray &publicKey,
                       const QString &installationFolder, const std::atomic<bool> *stop)
{
    Unpacked result;
    const auto refused = [&item](const QString &refusal) {
        return backendError(UpdateBackendError::archiveRejected, u"Refused update %1: "_s.arg(item.displayVersion) + refusal);
    };
    if (const std::optional<QString> refusal = UpdateSignature::verifyFile(archive, item.signature, publicKey)) {
        result.failure =
            backendError(UpdateBackendError::signatureRejected, u"Refused update %1: "_s.arg(item.displayVersion) + *refusal);
        return result;
    }
    const QString installation = QFileInfo(installationFolder).canonicalFilePath();
    QString error;
    const std::optional<QString> folder = UpdateInstallation::makeSiblingFolder(installation, &error);
    if (!folder) {
        result.failure = backendError(UpdateBackendError::installationFailed, error);
        return result;
    }
    result.sibling = *folder;
    if (const std::optional<QString> refusal = UpdateArchive::unpack(archive, *folder, {}, stop))
        result.failure = refused(*refusal);
    else if (const std::optional<QString> wrongTree = UpdateInstallation::checkTree(*folder))
        result.failure = refused(*wrongTree);
    else
        result.treeVersion = UpdateInstallation::treeVersion(*folder);
    return result;
}

OffThreadCall<Unpacked> unpackOffThread(QString archive, UpdateItem item, QByteArray publicKey, QString installationFolder,
                                        std::shared_ptr<const std::atomic<bool>> stop)
{
    return OffThreadCall<Unpacked>(&dispatchToWorkerPool, [=](Completion<Unpacked> done) {
        done.resolve(unpackArchive(archive, item, publicKey, installationFolder, stop.get()));
    });
}

} // namespace

// What the running check is doing, and how to end it.
struct LinuxUpdateBackend::Check {
    enum class Phase {
        feed,   // reading the feed
        offer,  // the feed is read; its result or the offer is being shown
        update, // the offer was accepted: download, verification, installation
    };
    Phase phase = Phase::feed;
    QString version; // the accepted update's display version
    // Ends the transfer in flight (the feed's or the download's).
    std::shared_ptr<UpdateTransfer::Stop> stop;
    // Gave way to a check the user asked for: ends without a report.
    bool superseded = false;
};

LinuxUpdateBackend::Config LinuxUpdateBackend::Config::production()
{
    Config config;
    config.runningVersion = QCoreApplication::applicationVersion();
    config.installationFolder = QDir::cleanPath(QCoreApplication::applicationDirPath() + u"/.."_s);
    config.publicKey = AppInfo::load().updatePublicKey;
    config.cacheFolder = UpdateCache::folder();
    config.architecture = QSysInfo::buildCpuArchitecture();
    config.timers = TimerSource::system();
    config.quit = [] { QCoreApplication::quit(); };
    config.relaunch = &Relaunch::start;
    return config;
}

LinuxUpdateBackend::LinuxUpdateBackend(Config config, QObject *parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_publicKey(UpdateSignature::decodePublicKey(m_config.publicKey)),
      m_log(LoggerFactory::logger(u"update"_s))
{
    if (!m_config.timers)
        m_config.timers = TimerSource::system();
    if (!m_config.quit)
        m_config.quit = [] { QCoreApplication::quit(); };
    if (!m_config.relaunch)
        m_config.relaunch = &Relaunch::start;
    // An update prepared but left for the quit is put in place then (without a relaunch).
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // An unpacking under way ends now rather than hold up the quit.
            m_stopUnpacking->store(true);
            if (m_installAtQuit.isEmpty())
                return;
            QString leftover;
            if (const std::optional<QString> failure =
                    UpdateInstallation::replace(m_config.installationFolder, m_installAtQuit, &leftover))
                m_log.error(u"Could not install the update at quit: "_s + *failure);
            m_installAtQuit.clear();
        });
    }
}

LinuxUpdateBackend::~LinuxUpdateBackend()
{
    m_stopUnpacking->store(true);
    if (m_nextCheck)
        m_nextCheck->cancel();
    if (!m_installAtQuit.isEmpty())
        removeItem(m_installAtQuit);
}

void LinuxUpdateBackend::setDelegate(UpdateBackendDelegate *delegate)
{
    m_delegate = delegate;
}

std::optional<UpdateError> LinuxUpdateBackend::start()
{
    if (!m_publicKey)
        return UpdateError::noSigningKey();
    m_started = true;
    scheduleNextCheck();
    return std::nullopt;
}

void LinuxUpdateBackend::scheduleNextCheck()
{
    const QPointer<LinuxUpdateBackend> self(this);
    m_nextCheck = m_config.timers->singleShot(m_config.checkInterval, [self] {
        if (!self)
            return;
        self->checkForUpdatesInBackground();
        self->scheduleNextCheck();
    });
}

void LinuxUpdateBackend::checkForUpdatesInBackground()
{
    // Background checks belong to a started backend (one with a signing key).
    if (!m_started)
        return;
    runCheck(UpdateCheckKind::background);
}

void LinuxUpdateBackend::checkForUpdates()
{
    runCheck(UpdateCheckKind::userInitiated);
}

std::optional<QString> LinuxUpdateBackend::installBlocker() const
{
    if (!m_publicKey)
        return u"It has no update signing key."_s;
    if (std::optional<QString> reason = UpdateInstallation::whyNotUpdatable(m_config.installationFolder))
        return *reason + u"."_s;
    return std::nullopt;
}

DialogHelper::Confirmation LinuxUpdateBackend::offer(const UpdateItem &item) const
{
    const QString message = u"%1 %2 is available (you have %3). It is installed in a moment, and %1 restarts."_s.arg(
        kAppName, item.displayVersion, m_config.runningVersion);
    // Escape (or closing the alert) is "Later".
    return DialogHelper::confirmation(u"A new version of Quellix is available"_s, message,
                                      {u"Install and Relaunch"_s, u"Later"_s}, DialogHelper::AlertStyle::informational,
                                      std::nullopt, false, 1);
}

void LinuxUpdateBackend::fail(UpdateCheckKind kind, const UpdateError &error)
{
    if (m_delegate)
        m_delegate->didAbort(error);
    if (kind == UpdateCheckKind::userInitiated)
        DialogHelper::showError(u"Update error"_s, error.description());
}

void LinuxUpdateBackend::sayCheckInProgress(const Check &running) const
{
    if (running.phase == Check::Phase::update)
        DialogHelper::showInfo(u"Update in progress"_s,
                               u"%1 %2 is being downloaded and installed. %1 restarts when it is in place."_s.arg(
                                   kAppName, running.version));
    else
        DialogHelper::showInfo(u"Already checking for updates"_s, u"A check for updates is already running."_s);
}

QCoro::Task<void> LinuxUpdateBackend::runCheck(UpdateCheckKind kind)
{
    if (m_check) {
        if (kind != UpdateCheckKind::userInitiated)
            co_return;
        if (m_check->phase != Check::Phase::feed) {
            sayCheckInProgress(*m_check);
            co_return;
        }
        // The check the user asks for takes the place of one still waiting for its feed (a
        // feed that trickles or hangs would otherwise keep the user's check out until its
        // deadline).
        const std::shared_ptr<Check> replaced = m_check;
        replaced->superseded = true;
        m_check.reset();
        if (replaced->stop)
            replaced->stop->stop(
                UpdateError(UpdateError::networkDomain(), NetworkErrorCode::other, u"A newer check took its place"_s));
    }
    const auto check = std::make_shared<Check>();
    m_check = check;
    const QPointer<LinuxUpdateBackend> self(this);
    // Ends the check on every path (the backend may be gone by then).
    const auto finish = [self, check] {
        if (!self)
            return;
        if (self->m_check == check)
            self->m_check.reset();
        emit self->checkFinished();
    };

    if (!m_delegate) {
        finish();
        co_return;
    }
    if (const std::optional<UpdateError> refusal = m_delegate->mayPerformCheck(kind)) {
        m_delegate->didAbort(*refusal);
        finish();
        co_return;
    }

    const QUrl feed = m_delegate->feedURL();
    UpdateTransfer::Options feedOptions;
    feedOptions.maxBytes = m_config.maxFeedBytes;
    QCoro::Task<UpdateTransfer::Result> fetching =
        transfer(check, QNetworkRequest(feed), feedOptions, m_config.feedDeadline, u"The update feed"_s);
    const UpdateTransfer::Result fetched = co_await fetching;
    if (!self || !m_delegate || check->superseded) {
        finish();
        co_return;
    }
    check->phase = Check::Phase::offer;
    if (fetched.error) {
        fail(kind, backendError(UpdateBackendError::feedFailed,
                                u"Could not read the update feed: "_s + fetched.error->description(), fetched.error));
        finish();
        co_return;
    }
    const UpdateFeed::Parsed parsed = UpdateFeed::parse(fetched.body, feed, m_config.architecture);
    if (!parsed.error.isEmpty()) {
        fail(kind, backendError(UpdateBackendError::feedUnreadable, u"The update feed is unreadable: "_s + parsed.error));
        finish();
        co_return;
    }

    const std::optional<UpdateItem> item =
        UpdateFeed::newest(parsed.items, m_config.runningVersion, m_delegate->versionComparator());
    if (!item) {
        m_delegate->didNotFindUpdate();
        if (kind == UpdateCheckKind::userInitiated)
            DialogHelper::showInfo(u"You're up to date"_s,
                                   u"%1 %2 is the newest version available."_s.arg(kAppName, m_config.runningVersion));
        finish();
        co_return;
    }
    m_delegate->didFindValidUpdate(*item);

    if (const std::optional<QString> blocker = installBlocker()) {
        m_log.info(u"Update %1 is available; this installation does not update itself: %2"_s.arg(item->displayVersion,
                                                                                                 *blocker));
        if (kind == UpdateCheckKind::userInitiated)
            DialogHelper::showInfo(u"A new version of Quellix is available"_s,
                                   u"%1 %2 is available (you have %3). This installation does not update itself: %4 "
                                   "Install the new version the way you installed this one."_s
                                       .arg(kAppName, item->displayVersion, m_config.runningVersion, *blocker));
        finish();
        co_return;
    }
    if (kind == UpdateCheckKind::updateInformation) {
        finish();
        co_return;
    }
    DialogHelper::Confirmation offered = offer(*item);
    const int choice = co_await offered;
    // The backend may have gone while the offer was open.
    if (!self)
        co_return;
    if (choice != 0 || !m_delegate || check->superseded) {
        finish();
        co_return;
    }
    check->phase = Check::Phase::update;
    check->version = item->displayVersion;
    // The user chose to install: whatever stops the update now is shown, whichever check found it.
    const UpdateCheckKind accepted = UpdateCheckKind::userInitiated;

    QString sibling;
    QCoro::Task<std::optional<UpdateError>> preparing = prepare(check, *item, &sibling);
    const std::optional<UpdateError> failure = co_await preparing;
    if (!self) {
        if (!sibling.isEmpty())
            removeItem(sibling);
        co_return;
    }
    if (failure || !m_delegate) {
        if (!sibling.isEmpty())
            removeItem(sibling);
        if (failure)
            fail(accepted, *failure);
        finish();
        co_return;
    }

    const bool handled = m_delegate->willInstallUpdateOnQuit(*item, [this, sibling] { return installNow(sibling); });
    if (!handled)
        m_installAtQuit = sibling;
    finish();
}

QCoro::Task<UpdateTransfer::Result> LinuxUpdateBackend::transfer(std::shared_ptr<Check> check, QNetworkRequest request,
                                                                 UpdateTransfer::Options options,
                                                                 std::chrono::milliseconds deadline, QString what)
{
    const auto stop = std::make_shared<UpdateTransfer::Stop>();
    check->stop = stop;
    options.stop = stop;
    options.transferTimeout = m_config.transferTimeout;
    options.extraCaCertificates = m_config.extraCaCertificates;
    // However steadily its bytes arrive, the transfer ends at its deadline, as timed out.
    const std::shared_ptr<TimerHandle> timer = m_config.timers->singleShot(deadline, [stop, deadline, what] {
        stop->stop(UpdateError(UpdateError::networkDomain(), NetworkErrorCode::timedOut,
                               u"%1 took longer than %2"_s.arg(what, durationText(deadline))));
    });
    QCoro::Task<UpdateTransfer::Result> running = UpdateTransfer::get(&m_network, std::move(request), std::move(options));
    UpdateTransfer::Result result = co_await running;
    timer->cancel();
    co_return result;
}

QCoro::Task<std::optional<UpdateError>> LinuxUpdateBackend::prepare(std::shared_ptr<Check> check, UpdateItem item,
                                                                    QString *sibling)
{
    const QPointer<LinuxUpdateBackend> self(this);
    if (!QDir().mkpath(m_config.cacheFolder))
        co_return backendError(UpdateBackendError::downloadFailed, u"Could not make the folder "_s + m_config.cacheFolder);
    QFile::setPermissions(m_config.cacheFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTemporaryFile archive(UpdateCache::archiveTemplate(m_config.cacheFolder));
    if (!archive.open())
        co_return backendError(UpdateBackendError::downloadFailed,
                               u"Could not store the download: "_s + archive.errorString());
    // Held while it exists, so that the start's sweep of archives left by ended processes
    // passes it by (only one app runs, so a file system without locks costs nothing more).
    UpdateCache::hold(archive.handle());

    QNetworkRequest request(item.archiveURL);
    for (const auto &[name, value] : m_delegate->willDownloadUpdate(item, item.archiveURL))
        request.setRawHeader(name, value);
    UpdateTransfer::Options options;
    options.maxBytes = item.length >= 0 ? std::min(item.length, m_config.maxArchiveBytes) : m_config.maxArchiveBytes;
    options.sink = &archive;
    QCoro::Task<UpdateTransfer::Result> downloading =
        transfer(check, request, options, m_config.downloadDeadline, u"The download"_s);
    const UpdateTransfer::Result downloaded = co_await downloading;
    if (!self || !m_delegate)
        co_return std::nullopt;
    if (downloaded.error)
        co_return backendError(UpdateBackendError::downloadFailed,
                               u"Could not download the update: "_s + downloaded.error->description(), downloaded.error);
    if (!archive.flush())
        co_return backendError(UpdateBackendError::downloadFailed, u"Could not store the download"_s);
    if (item.length >= 0 && archive.size() != item.length)
        co_return backendError(UpdateBackendError::downloadFailed,
                               u"The download has %1 bytes where the feed says %2"_s.arg(archive.size()).arg(item.length));

    // The signature, the unpacking and the tree's checks read and write up to the archive's
    // limits (gigabytes): off the main thread, so that polls and pages go on meanwhile.
    QCoro::Task<Unpacked> unpacking = awaitCall(unpackOffThread(archive.fileName(), item, *m_publicKey,
                                                                m_config.installationFolder, m_stopUnpacking));
    const Unpacked unpacked = co_await unpacking;
    *sibling = unpacked.sibling;
    if (!self || !m_delegate)
        co_return std::nullopt;
    if (unpacked.failure)
        co_return *unpacked.failure;
    const QString &treeVersion = unpacked.treeVersion;
    // The version inside the signed archive counts, not the feed's word for it.
    if (m_delegate->versionComparator().compareVersion(m_config.runningVersion, treeVersion)
        != BuildVersionComparator::Order::ascending)
        co_return backendError(UpdateBackendError::versionNotNewer,
                               u"Refused update %1: its build %2 is not newer than the running %3"_s.arg(
                                   item.displayVersion, treeVersion.isEmpty() ? u"(none)"_s : treeVersion,
                                   m_config.runningVersion));
    co_return std::nullopt;
}

bool LinuxUpdateBackend::installNow(const QString &sibling)
{
    const QString installation = QFileInfo(m_config.installationFolder).canonicalFilePath();
    QString leftover;
    if (const std::optional<QString> failure = UpdateInstallation::replace(installation, sibling, &leftover)) {
        if (m_delegate)
            m_delegate->didAbort(backendError(UpdateBackendError::installationFailed, *failure));
        return false;
    }
    if (!leftover.isEmpty())
        m_log.error(leftover);
    // The marker is set only now, right before the relaunch is handed over: a process that
    // ends before this point (killed during the exchange) leaves none, so the next start is
    // an ordinary one.
    Relaunch::setMarker();
    if (const std::optional<QString> failure = m_config.relaunch(UpdateInstallation::executablePath(installation))) {
        Relaunch::clearMarker();
        m_log.error(u"The update is installed but the app could not be started again: "_s + *failure);
        return true;
    }
    m_config.quit();
    return true;
}

} // namespace quellix
