#pragma once

#include "base/DialogHelper.h"
#include "base/LoggerFactory.h"
#include "base/TimerSource.h"
#include "updater/UpdateBackend.h"
#include "updater/ondemand/UpdateTransfer.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

// The desktop's update machinery. A check reads the channel's feed over HTTPS (UpdateFeed),
// picks the newest release for this machine that is newer than the running build, and offers
// it in an alert. An accepted update is downloaded into the user's cache folder, its Ed25519
// signature checked against the key in info.json, unpacked into a folder beside the
// installation, checked again (the tree's own version must be newer than the running build),
// and handed to the delegate, whose go-ahead exchanges the two folders in one rename and
// relaunches the app. Nothing is unpacked before the signature holds, and nothing of the
// installation changes before the new tree is complete and checked.
//
// Every check ends: the feed and the download each have an overall deadline besides Qt's
// time-out for a stalled transfer, and both end as timed out. One check runs at a time; a check
// the user asks for while another is still reading its feed takes that one's place (the other
// ends without a word), and while an offer is open or an update is being downloaded and
// installed the user is told so.
//
// An installation that cannot be replaced (a system package, a folder shared with other
// programs, no signing key) still checks and reports, and never installs. Without a signing
// key the schedule of background checks does not start. Main thread only.
class LinuxUpdateBackend final : public QObject, public UpdateBackend {
    Q_OBJECT
public:
    struct Config {
        QString runningVersion;
        // The folder that holds bin/quellix-desktop.
        QString installationFolder;
        // base64 of the Ed25519 public key (from info.json).
        QString publicKey;
        // Where downloads are kept until they are installed.
        QString cacheFolder;
        // The processor architecture whose archives are taken (as Qt names it: "x86_64", "arm64").
        QString architecture;
        std::shared_ptr<TimerSource> timers;
        std::chrono::milliseconds checkInterval{std::chrono::hours(24)};
        qint64 maxFeedBytes = qint64(1) << 20;
        qint64 maxArchiveBytes = qint64(512) << 20;
        // A transfer that receives nothing for this long fails.
        std::chrono::milliseconds transferTimeout{std::chrono::seconds(60)};
        // The longest the feed and the download may take, however steadily their bytes arrive.
        std::chrono::milliseconds feedDeadline{std::chrono::seconds(60)};
        std::chrono::milliseconds downloadDeadline{std::chrono::minutes(30)};
        // Certificate authorities trusted besides the system's: only tests set them.
        QList<QSslCertificate> extraCaCertificates;
        // The app's normal quit.
        std::function<void()> quit;
        // Starts the installed build again; none on success.
        std::function<std::optional<QString>(const QString &executable)> relaunch;

        static Config production();
    };

    explicit LinuxUpdateBackend(Config config, QObject *parent = nullptr);
    ~LinuxUpdateBackend() override;

    void setDelegate(UpdateBackendDelegate *delegate) override;
    std::optional<UpdateError> start() override;
    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;

    bool isChecking() const { return m_check != nullptr; }

signals:
    // A check ended (after its download and installation, when there was one), also one that
    // gave way to a check the user asked for.
    void checkFinished();

private:
    struct Check;

    QCoro::Task<void> runCheck(UpdateCheckKind kind);
    QCoro::Task<UpdateTransfer::Result> transfer(std::shared_ptr<Check> check, QNetworkRequest request,
                                                 UpdateTransfer::Options options, std::chrono::milliseconds deadline,
                                                 QString what);
    QCoro::Task<std::optional<UpdateError>> prepare(std::shared_ptr<Check> check, UpdateItem item, QString *sibling);
    std::optional<QString> installBlocker() const;
    // The offer's alert; awaited, it gives the chosen button (0: install).
    DialogHelper::Confirmation offer(const UpdateItem &item) const;
    bool installNow(const QString &sibling);
    void fail(UpdateCheckKind kind, const UpdateError &error);
    void sayCheckInProgress(const Check &running) const;
    void scheduleNextCheck();

    Config m_config;
    std::optional<QByteArray> m_publicKey;
    UpdateBackendDelegate *m_delegate = nullptr;
    QNetworkAccessManager m_network;
    std::shared_ptr<TimerHandle> m_nextCheck;
    bool m_started = false;
    // The check that runs; none between checks.
    std::shared_ptr<Check> m_check;
    // Set when the backend goes or the app quits: an unpacking under way stops.
    std::shared_ptr<std::atomic<bool>> m_stopUnpacking = std::make_shared<std::atomic<bool>>(false);
    // A prepared tree left to be put in place when the app quits.
    QString m_installAtQuit;
    OLogger m_log;
};

} // namespace quellix
