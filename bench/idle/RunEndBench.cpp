// The app's way of running the tool, and the bare floor, for the run-end figures
// (run-end-figures.sh): the same runs at the same cadence as the minimal poller
// (MinimalPoller.cpp), one at a time, INTERVAL_MS apart, each under a time limit of TIMEOUT_MS;
// every HUNG_EVERY-th run asks for HUNG_SUBCOMMAND (0: none).
//
//   run-end-bench bridge|bare TOOL RUNS INTERVAL_MS TIMEOUT_MS HUNG_EVERY SUBCOMMAND HUNG_SUBCOMMAND
//
// "bridge" runs through the app's tool client and launcher (SubprocessCLIClient, ProcessLauncher,
// with its guardian, its grace period of 2 s) and also prints the launcher thread's CPU; "bare"
// is posix_spawn into a group of its own, poll on the outputs until the time limit, SIGTERM to
// the group (SIGKILL after 2 s), waitpid: no Qt in the run.
#include "RunCost.h"
#include "../BareSpawn.h"

#include "base/testing/TestSeams.h"
#include "core/ProcessLauncher.h"
#include "core/SubprocessCLIClient.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <string>
#include <vector>

using namespace quellix;

extern char **environ;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 9 || (a[1] != QLatin1String("bridge") && a[1] != QLatin1String("bare")))
        return 2;
    const bool bridge = a[1] == QLatin1String("bridge");
    const QString tool = a[2];
    const int runs = a[3].toInt(), interval = a[4].toInt(), timeout = a[5].toInt(), hungEvery = a[6].toInt();
    const QString subcommand = a[7], hungSubcommand = a[8];

    ProcessLauncher::setGuardianProgram(QStringLiteral(QUELLIX_GUARDIAN_PATH));
    std::vector<std::string> environment;
    for (char **entry = environ; entry && *entry; ++entry)
        environment.emplace_back(*entry);
    QTemporaryDir home;
    testing::overrideHomeDirectory(home.path());
    testing::overrideSettingsFile(home.path() + QStringLiteral("/settings.conf"));
    const auto client = std::make_shared<SubprocessCLIClient>(tool);
    bench::RunCost cost{bridge ? QByteArray("quellix-launch") : QByteArray()};
    int done = 0;
    int timedOut = 0;
    std::function<void()> next;
    const auto finished = [&](bool wasTimedOut) {
        timedOut += wasTimedOut ? 1 : 0;
        if (++done >= runs) {
            cost.print(done, timedOut);
            app.quit();
            return;
        }
        QTimer::singleShot(interval, &app, next);
    };
    next = [&] {
        if (done == 0)
            cost.start();
        const bool hung = hungEvery > 0 && done % hungEvery == hungEvery - 1;
        const QString sub = hung ? hungSubcommand : subcommand;
        if (!bridge) {
            bool timedOut = false;
            bench::spawnAndWait(tool.toStdString(), sub.toStdString(), environment, timeout, &timedOut);
            finished(timedOut);
            return;
        }
        client->startRun(sub, {}, RunControl::timeout(std::chrono::milliseconds(timeout)),
                         [&app, &finished](QString, std::exception_ptr error) {
                             QMetaObject::invokeMethod(&app, [&finished, error] { finished(error != nullptr); },
                                                       Qt::QueuedConnection);
                         });
    };
    QTimer::singleShot(interval, &app, next);
    return app.exec();
}
