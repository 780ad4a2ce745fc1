// agent-file-writer <path> <size> [writes]: writes <size> bytes of 'B', then of 'A', then 'B'
// again... atomically to <path>, for ever (or <writes> times, then exits with 0), printing one
// line after each completed write; a failed write prints its reason on stderr and exits with 1.
// The tests kill it at random moments and look at what is left, or run it as another user.
#include "integrations/AgentConfigFile.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const qsizetype size = std::atoll(argv[2]);
    const unsigned long writes = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 0;
    const QByteArray contents[2] = {QByteArray(size, 'B'), QByteArray(size, 'A')};
    for (unsigned long i = 0; writes == 0 || i < writes; ++i) {
        QString error;
        if (!quellix::AgentConfigFile::writeAtomically(path, contents[i % 2], &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("%lu\n", i);
        std::fflush(stdout);
    }
    return 0;
}
