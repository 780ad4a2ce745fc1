// single-instance-helper <folder> serve            become the running app, print "primary",
//                                                   then print the first arguments received and exit
// single-instance-helper <folder> crash            become the running app, then die by SIGKILL
// single-instance-helper <folder> launch <args…>   start like the app; print the role (and the
//                                                   reason of a failure on standard error)
#include "links/SingleInstance.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

using quellix::SingleInstance;

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 64;
    const QString mode = args.at(2);
    SingleInstance instance(args.at(1));
    const auto role = instance.start(args.mid(3));
    const QString roleName = role == SingleInstance::Role::primary     ? QStringLiteral("primary")
                             : role == SingleInstance::Role::forwarded ? QStringLiteral("forwarded")
                                                                       : QStringLiteral("failed");
    say(roleName);
    if (role == SingleInstance::Role::failed) {
        std::fputs(qPrintable(instance.failureReason() + QLatin1Char('\n')), stderr);
        std::fflush(stderr);
    }
    if (mode == u"launch")
        return role == SingleInstance::Role::forwarded ? 0 : 1;
    if (role != SingleInstance::Role::primary)
        return 1;
    if (mode == u"crash") {
        std::raise(SIGKILL);
        return 1;
    }
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &app, [&app](const QStringList &received) {
        say(QStringLiteral("received ") + received.join(QLatin1Char('\t')));
        app.quit();
    });
    return app.exec();
}
