// quit-helper DEADLINE_MS: installs the quit on SIGTERM and SIGINT with that deadline, says
// "ready" on standard output, and hangs for a minute in its quit step (aboutToQuit).
#include "app/QuitOnSignals.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    quellix::QuitOnSignals::install(std::chrono::milliseconds(std::atoi(argv[1])));
    quellix::QuitOnSignals::listen();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { std::this_thread::sleep_for(std::chrono::minutes(1)); });
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
