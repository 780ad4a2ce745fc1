// The desktop app's entry point: one running app per user, then the delegate's start-up.
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/OnDemandModuleBuild.h"
#include "app/QuitOnSignals.h"
#include "account/KeychainProfileHelper.h"
#include "updater/Relaunch.h"
#include "links/SingleInstance.h"
#include "base/LoggerFactory.h"
#include "base/OnDemandModule.h"
#include "base/testing/TestSeams.h"
#include "design/Typography.h"
#include "platform/DisplayPlatform.h"

#include <QFileInfo>

#include <QApplication>

#include <cstdio>
#include <unistd.h>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace {

// QUELLIX_DESKTOP_HOME runs the app against another home folder (demo runs and black-box
// tests use a throw-away one): the tool's folder, the coding agents' files and the links all go
// there instead of the account's home. Only an existing folder of this user is taken.
void useHomeFromEnvironment()
{
    const QString path = qEnvironmentVariable("QUELLIX_DESKTOP_HOME");
    if (path.isEmpty())
        return;
    const QFileInfo folder(path);
    if (!folder.isAbsolute() || !folder.isDir() || folder.ownerId() != ::getuid()) {
        qWarning("QUELLIX_DESKTOP_HOME is not an absolute folder of this user; using the account's home");
        return;
    }
    quellix::testing::overrideHomeDirectory(folder.canonicalFilePath());
}

} // namespace

int main(int argc, char **argv)
{
    QuitOnSignals::install();
    // Started by an update's relaunch: the build that installed it ends first.
    Relaunch::waitForPreviousProcess();
    // On a Wayland desktop the app starts on its X server (XWayland) when there is one: the
    // island can place itself there. The choice goes through the app's own arguments only.
    platform::DisplayPlatform::Arguments qtArguments(argc, argv);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    QApplication::setApplicationName(u"quellix-desktop"_s);
    QApplication::setApplicationDisplayName(u"Quellix"_s);
    QApplication::setApplicationVersion(QStringLiteral(QUELLIX_APP_VERSION));
    QApplication::setDesktopFileName(u"quellix-desktop"_s);
    // The app lives in the tray and the island: closing its last window never quits it.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = app.arguments().mid(1);
    SingleInstance instance(SingleInstance::defaultDirectory());
    const SingleInstance::Role role = instance.start(arguments);
    if (role == SingleInstance::Role::forwarded)
        return 0;
    if (role == SingleInstance::Role::failed) {
        // Another app may be running: this process touches nothing the running app owns (its
        // tray icon, its polling, the tool's folder) and only says why it stops.
        std::fprintf(stderr, "quellix-desktop: not started: %s\n", qPrintable(instance.failureReason()));
        return 1;
    }
    // The running app's on-demand code is the build that started, whatever replaces it later.
    OnDemandModule::prepare(onDemandModuleBuild());

    // The relaunch-after-update marker goes before anything else of the start can fail, so it
    // never outlives this start, however this process ends.
    const bool relaunchMarker = Relaunch::takeMarker();

    QuitOnSignals::listen();
    useHomeFromEnvironment();
    if (platform::DisplayPlatform::isWaylandOnly())
        LoggerFactory::logger(u"app"_s).info(platform::DisplayPlatform::waylandOnlyNotice());
    Fonts::registerFonts();
    KeychainProfileHelper::install();

    AppEnvironment environment = AppEnvironment::production();
    environment.relaunchMarker = relaunchMarker;
    const std::shared_ptr<AppDelegate> delegate = AppDelegate::create(std::move(environment));
    // The connections hold the delegate by plain pointer (it is their context object, so they end
    // with it): the local above stays its only owner, and it is destroyed, surfaces first, while
    // the application object still exists.
    AppDelegate *const receiver = delegate.get();
    QObject::connect(&instance, &SingleInstance::argumentsReceived, receiver,
                     [receiver](const QStringList &received) { receiver->handleLaunchArguments(received); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, receiver,
                     [receiver] { receiver->applicationWillTerminate(); });
    QuitOnSignals::atDeadline(delegate->cleanUpAtQuit());

    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    // Links given to this first launch (the desktop entry passes them as arguments); those that
    // need the launch's store or surfaces wait for them.
    delegate->handleFirstLaunchArguments(arguments);

    return app.exec();
}
