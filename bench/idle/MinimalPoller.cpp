// The least Qt program that polls the tool as the app does: one run at a time, INTERVAL_MS
// apart, through QProcess (its environment given explicitly, the null device as standard input,
// both outputs read), each run under a time limit: SIGTERM at TIMEOUT_MS, SIGKILL after a grace
// of GRACE_MS. Every HUNG_EVERY-th run asks for HUNG_SUBCOMMAND (0: none), the others for
// SUBCOMMAND. Prints its own CPU from the first start to the last end (RunCost.h).
//
//   minimal-poller TOOL RUNS INTERVAL_MS TIMEOUT_MS GRACE_MS HUNG_EVERY SUBCOMMAND HUNG_SUBCOMMAND
#include "RunCost.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 9)
        return 2;
    const QString tool = a[1];
    const int runs = a[2].toInt(), interval = a[3].toInt(), timeout = a[4].toInt(), grace = a[5].toInt(),
              hungEvery = a[6].toInt();
    int done = 0, timedOut = 0;
    quellix::bench::RunCost cost;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    QTimer limit, kill;
    limit.setSingleShot(true);
    kill.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] { ++timedOut; process.terminate(); kill.start(grace); });
    QObject::connect(&kill, &QTimer::timeout, [&] { process.kill(); });
    const auto start = [&] {
        if (done == 0)
            cost.start();
        const bool hung = hungEvery > 0 && done % hungEvery == hungEvery - 1;
        process.start(tool, {hung ? a[8] : a[7]}, QIODevice::ReadOnly);
        limit.start(timeout);
    };
    QObject::connect(&process, &QProcess::finished, [&] {
        limit.stop();
        kill.stop();
        process.readAllStandardOutput();
        process.readAllStandardError();
        if (++done >= runs) {
            cost.print(done, timedOut);
            app.quit();
            return;
        }
        QTimer::singleShot(interval, start);
    });
    QTimer::singleShot(interval, start);
    return app.exec();
}
