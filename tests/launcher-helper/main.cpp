// Starts `count` runs of `program subcommand` through the process launcher and then waits
// until it is killed: the tests kill it to see what becomes of children whose app died.
//     launcher-helper <program> <subcommand> <count>
#include "core/ProcessLauncher.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <cstdio>

using namespace quellix;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: launcher-helper <program> <subcommand> <count>\n");
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QString subcommand = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    for (int i = 0; i < count; ++i) {
        ProcessLauncher::dispatch([program, subcommand] {
            ProcessLauncher::instance().start(
                ProcessLauncher::Command{program, {subcommand}, QProcessEnvironment::systemEnvironment(), 0, 0}, {},
                [](ProcessLauncher::Outcome) {});
        });
    }
    return app.exec();
}
