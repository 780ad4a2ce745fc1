#pragma once

// What the run-end figures (run-end-figures.sh) print for each way of running the tool: the
// process's own CPU (every thread, children left out) from the first run's start to the last
// run's end, and the CPU of the thread named `thread` over the same time (0 when none).

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <sys/resource.h>

namespace quellix::bench {

inline double ownCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// A thread's run time from its schedstat (nanoseconds), found by its name's start.
inline double threadCpuMs(const QByteArray &name)
{
    if (name.isEmpty())
        return 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(name))
            continue;
        QFile stat(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            return stat.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return 0;
}

struct RunCost {
    QByteArray thread;
    double startOwn = 0;
    double startThread = 0;

    void start()
    {
        startOwn = ownCpuMs();
        startThread = threadCpuMs(thread);
    }
    void print(int runs, int timedOut) const
    {
        std::printf("own_ms %.3f thread_ms %.3f runs %d timed_out %d\n", ownCpuMs() - startOwn,
                    thread.isEmpty() ? 0.0 : threadCpuMs(thread) - startThread, runs, timedOut);
        std::fflush(stdout);
    }
};

} // namespace quellix::bench
