// The floor of the idle figures: the least Qt Widgets tray app (one QSystemTrayIcon, an event
// loop, nothing else). With "--spawn N INTERVAL_MS PROGRAM [ARGS...]" it also starts PROGRAM
// N times, one run at a time, INTERVAL_MS apart, through QProcess as an app would (its own
// environment given explicitly, the null device as standard input, both outputs read), then prints
// "cpu_ms <its own CPU plus its children's from the first start to the last end> self_ms <its
// own CPU alone over the same time> spawns <N>" and exits (its own start-up is left out).
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xE0, 0x4F, 0x2F));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(3, 3, 16, 16);
    }
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setToolTip(QStringLiteral("bare tray app"));
    tray.show();

    const QStringList args = app.arguments();
    int done = 0;
    double startCpu = -1;
    double startSelf = -1;
    QProcess process;
    if (args.size() >= 5 && args.at(1) == QLatin1String("--spawn")) {
        const int count = args.at(2).toInt();
        const int interval = args.at(3).toInt();
        const QString program = args.at(4);
        const QStringList programArgs = args.mid(5);
        process.setStandardInputFile(QProcess::nullDevice());
        // An app that sets variables for its tool gives QProcess a whole environment.
        process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        auto spawn = [&, program, programArgs] {
            if (startCpu < 0) {
                startSelf = cpuMs(RUSAGE_SELF);
                startCpu = startSelf + cpuMs(RUSAGE_CHILDREN);
            }
            process.start(program, programArgs, QIODevice::ReadOnly);
        };
        QObject::connect(&process, &QProcess::finished, &app, [&, count, interval, spawn] {
            process.readAllStandardOutput();
            process.readAllStandardError();
            if (++done >= count) {
                const double self = cpuMs(RUSAGE_SELF);
                std::printf("cpu_ms %.1f self_ms %.3f spawns %d\n", self + cpuMs(RUSAGE_CHILDREN) - startCpu,
                            self - startSelf, done);
                std::fflush(stdout);
                app.quit();
                return;
            }
            QTimer::singleShot(interval, &app, spawn);
        });
        QTimer::singleShot(interval, &app, spawn);
    }
    return app.exec();
}
