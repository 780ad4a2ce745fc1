// Runs the telemetry clients in a process of their own, for what a test process cannot do
// to itself:
//   telemetry-helper crash <report dir> <signal number> <user id>
//       starts a crash reporter that handles fatal signals, leaves a few breadcrumbs,
//       then raises the signal.
//   telemetry-helper quit <analytics endpoint> <write key>
//       tracks one event, then quits the application right away and tracks and flushes a
//       last one while quitting; both must reach the endpoint before the process ends.
#include "base/AnalyticsClient.h"
#include "base/CrashReporter.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

using namespace quellix;

namespace {

int crash(const QStringList &args)
{
    CrashReporter::Config config;
    config.endpoint = *TelemetryEndpoint::fromDsn(QStringLiteral("http://key@127.0.0.1:9/ingest"));
    config.release = QStringLiteral("quellix-desktop@9.9.9");
    config.reportDirectory = args.at(2);
    config.watchAppHangs = false;
    CrashReporter reporter(config);
    reporter.addBreadcrumb(QStringLiteral("first"), QStringLiteral("launch"), BreadcrumbLevel::info);
    for (int i = 0; i < 40; ++i)
        reporter.addBreadcrumb(QStringLiteral("step %1").arg(i), QStringLiteral("loop"), BreadcrumbLevel::debug);
    // Text that needs escaping in JSON must still give a well-formed report.
    reporter.addBreadcrumb(QStringLiteral("quote \" backslash \\ newline \n tab \t caf\u00e9"),
                           QStringLiteral("cli"), BreadcrumbLevel::error);
    reporter.setUser(args.at(4));
    std::raise(args.at(3).toInt());
    return 3;  // not reached: the signal ends the process
}

int quitAfterOneEvent(QCoreApplication &app, const QStringList &args)
{
    AnalyticsClient::Config config;
    config.endpoint = {QUrl(args.at(2)), args.at(3)};
    config.appVersion = QStringLiteral("9.9.9");
    config.flushInterval = std::chrono::hours(1);
    config.recordLifecycleEvents = false;
    AnalyticsClient client(config);
    const auto track = [&](const char *name) {
        client.track(QStringLiteral("desktop_app"), {{QStringLiteral("event_name"), QString::fromUtf8(name)}});
    };
    track("app.launched");
    QTimer::singleShot(0, &app, [&] {
        // Connected after the client's own quit handler: the app's last event comes late.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] {
            track("app.terminated");
            client.flush();
        });
        app.quit();
    });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("crash"))
        return crash(args);
    if (args.size() == 4 && args.at(1) == QLatin1String("quit"))
        return quitAfterOneEvent(app, args);
    std::fprintf(stderr, "usage: telemetry-helper crash DIR SIGNAL USER | quit URL KEY\n");
    return 2;
}
