// update-test-build: a stand-in for an installed build of the app, for the test of a whole
// update. Installed as <installation>/bin/quellix-desktop behind a launcher script that execs
// it with QUELLIX_TEST_INSTALLATION set to the installation folder. It reads its version and
// signing key from the installation's info.json, appends one line about itself to the file
// named by QUELLIX_TEST_REPORT, and, unless the update's relaunch started it, runs the app's
// updater (feed folder from the preferences, the test's certificate authority from
// QUELLIX_TEST_CA) and accepts the offer. The app's own relaunch then starts the new build.
#include "base/AppInfo.h"
#include "platform/Dialogs.h"
#include "updater/ondemand/LinuxUpdateBackend.h"
#include "updater/Relaunch.h"
#include "updater/UpdateManager.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>

#include <unistd.h>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace {

// Accepts every offer.
class AcceptingDialogs final : public platform::Dialogs {
public:
    void openAlert(const platform::AlertRequest &, AlertAnswer answered) override { answered(0); }
    void openDirectoryChooser(const platform::DirectoryRequest &, DirectoryAnswer answered) override
    {
        answered(std::nullopt);
    }
};

// Whether a process is still running (a zombie has ended).
bool running(pid_t pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

void report(const QJsonObject &line)
{
    QFile file(qEnvironmentVariable("QUELLIX_TEST_REPORT"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace

int main(int argc, char **argv)
{
    const pid_t previous = qEnvironmentVariableIntValue("QUELLIX_DESKTOP_RELAUNCH_AFTER");
    Relaunch::waitForPreviousProcess();
    const bool previousEnded = previous == 0 || !running(previous);

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"quellix-desktop"_s);
    const QString installation = qEnvironmentVariable("QUELLIX_TEST_INSTALLATION");
    QFile infoFile(installation + u"/share/quellix-desktop/info.json"_s);
    const AppInfo info = infoFile.open(QIODevice::ReadOnly) ? AppInfo::fromJson(infoFile.readAll()) : AppInfo{};
    QCoreApplication::setApplicationVersion(info.appVersion);

    // As the app does, first thing at start.
    const bool relaunched = Relaunch::takeMarker();
    report({{u"version"_s, info.appVersion},
            {u"pid"_s, qint64(::getpid())},
            {u"relaunched"_s, relaunched},
            {u"previousEnded"_s, previousEnded},
            {u"relaunchVariableLeft"_s, qEnvironmentVariableIsSet("QUELLIX_DESKTOP_RELAUNCH_AFTER")}});
    if (relaunched)
        return 0;

    AcceptingDialogs dialogs;
    platform::Dialogs::setInstance(&dialogs);
    LinuxUpdateBackend::Config config = LinuxUpdateBackend::Config::production();
    config.installationFolder = installation;
    config.runningVersion = info.appVersion;
    config.publicKey = info.updatePublicKey;
    config.extraCaCertificates = QSslCertificate::fromPath(qEnvironmentVariable("QUELLIX_TEST_CA"));
    bool installed = false;
    config.quit = [&installed] {
        installed = true;
        QCoreApplication::quit();
    };
    auto backend = std::make_unique<LinuxUpdateBackend>(config);
    // A check that ends without quitting the app means no update was installed.
    QObject::connect(backend.get(), &LinuxUpdateBackend::checkFinished, &app, [&installed] {
        if (!installed)
            QCoreApplication::exit(3);
    });
    UpdateManager::Environment environment;
    environment.backend = std::move(backend);
    environment.reconcileIntegrations = []() -> QCoro::Task<void> { co_return; };
    UpdateManager manager(std::move(environment));
    manager.startUpdater();
    const int status = app.exec();
    platform::Dialogs::setInstance(nullptr);
    return status;
}
