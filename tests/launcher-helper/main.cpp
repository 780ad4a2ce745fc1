// Starts `count` runs of `program subcommand` for each subcommand through the process launcher,
// prints "guardian <pid>" once they are started, and then waits until it is killed: the tests
// kill it to see what becomes of the processes of an app that died.
//     launcher-helper <program> <count> <subcommand>...
#include "core/ProcessLauncher.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <cstdio>

using namespace quellix;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: launcher-helper <program> <count> <subcommand>...\n");
        return 2;
    }
    ProcessLauncher::setGuardianProgram(QStringLiteral(QUELLIX_GUARDIAN_PATH));
    const QString program = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLocal8Bit(argv[2]).toInt();
    for (int a = 3; a < argc; ++a) {
        const QString subcommand = QString::fromLocal8Bit(argv[a]);
        for (int i = 0; i < count; ++i) {
            ProcessLauncher::dispatch([program, subcommand] {
                ProcessLauncher::instance().start(
                    ProcessLauncher::Command{program, {subcommand}, QProcessEnvironment::systemEnvironment(), 0, 0}, {},
                    [](ProcessLauncher::Outcome) {});
            });
        }
    }
    ProcessLauncher::dispatch([] {
        std::printf("guardian %lld\n", static_cast<long long>(ProcessLauncher::instance().guardianProcessId()));
        std::fflush(stdout);
    });
    return app.exec();
}
