// agent-file-writer <path> <size>: writes <size> bytes of 'B', then of 'A', then 'B' again...
// atomically to <path>, for ever, printing one line after each completed write. The tests
// kill it at random moments and look at what is left.
#include "integrations/AgentConfigFile.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const qsizetype size = std::atoll(argv[2]);
    const QByteArray contents[2] = {QByteArray(size, 'B'), QByteArray(size, 'A')};
    for (unsigned long i = 0;; ++i) {
        QString error;
        if (!quellix::AgentConfigFile::writeAtomically(path, contents[i % 2], &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("%lu\n", i);
        std::fflush(stdout);
    }
}
