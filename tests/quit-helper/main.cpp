// quit-helper DEADLINE_MS [FOLDER | hang]: installs the quit on SIGTERM and SIGINT with that
// deadline, says "ready" on standard output, and hangs for a minute in its quit step
// (aboutToQuit). With FOLDER the deadline's clean-up removes it; with "hang" the clean-up hangs.
#include "app/QuitOnSignals.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3)
        return 2;
    quellix::QuitOnSignals::install(std::chrono::milliseconds(std::atoi(argv[1])));
    quellix::QuitOnSignals::listen();
    if (argc == 3) {
        const std::string folder = argv[2];
        quellix::QuitOnSignals::atDeadline([folder] {
            if (folder == "hang")
                std::this_thread::sleep_for(std::chrono::minutes(1));
            else
                std::filesystem::remove_all(folder);
        });
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { std::this_thread::sleep_for(std::chrono::minutes(1)); });
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
