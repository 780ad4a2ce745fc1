// The app's way of running the tool, and the bare floor, for the run-end figures
// (run-end-figures.sh): the same runs at the same cadence as the minimal poller
// (MinimalPoller.cpp), one at a time, INTERVAL_MS apart, each under a time limit of TIMEOUT_MS;
// every HUNG_EVERY-th run asks for HUNG_SUBCOMMAND (0: none).
//
//   run-end-bench bridge|bare TOOL RUNS INTERVAL_MS TIMEOUT_MS HUNG_EVERY SUBCOMMAND HUNG_SUBCOMMAND
//
// "bridge" runs through the app's tool client and launcher (SubprocessCLIClient, ProcessLauncher,
// with its guardian, its grace period of 2 s) and also prints the launcher thread's CPU; "bare"
// is posix_spawn into a group of its own, poll on the outputs until the time limit, SIGTERM to
// the group (SIGKILL after 2 s), waitpid: no Qt in the run.
#include "RunCost.h"

#include "base/testing/TestSeams.h"
#include "core/ProcessLauncher.h"
#include "core/SubprocessCLIClient.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quellix;

extern char **environ;

namespace {

// One run, bare. Returns whether it was ended at its time limit.
bool bareRun(const std::string &tool, const std::string &subcommand, int timeoutMs)
{
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    char *argv[] = {const_cast<char *>(tool.c_str()), const_cast<char *>(subcommand.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), &actions, &attributes, argv, environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    bool timedOut = false;
    char buffer[65536];
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!timedOut && left.count() <= 0) {
            timedOut = true;
            ::kill(-pid, SIGTERM);
        }
        if (poll(fds, 2, timedOut ? 2000 : int(left.count())) == 0 && timedOut) {
            ::kill(-pid, SIGKILL);
        }
        for (pollfd &p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (read(p.fd, buffer, sizeof buffer) <= 0) {
                close(p.fd);
                p.fd = -1;
                --open;
            }
        }
    }
    waitpid(pid, nullptr, 0);
    return timedOut;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 9 || (a[1] != QLatin1String("bridge") && a[1] != QLatin1String("bare")))
        return 2;
    const bool bridge = a[1] == QLatin1String("bridge");
    const QString tool = a[2];
    const int runs = a[3].toInt(), interval = a[4].toInt(), timeout = a[5].toInt(), hungEvery = a[6].toInt();
    const QString subcommand = a[7], hungSubcommand = a[8];

    ProcessLauncher::setGuardianProgram(QStringLiteral(QUELLIX_GUARDIAN_PATH));
    QTemporaryDir home;
    testing::overrideHomeDirectory(home.path());
    testing::overrideSettingsFile(home.path() + QStringLiteral("/settings.conf"));
    const auto client = std::make_shared<SubprocessCLIClient>(tool);
    bench::RunCost cost{bridge ? QByteArray("quellix-launch") : QByteArray()};
    int done = 0;
    int timedOut = 0;
    std::function<void()> next;
    const auto finished = [&](bool wasTimedOut) {
        timedOut += wasTimedOut ? 1 : 0;
        if (++done >= runs) {
            cost.print(done, timedOut);
            app.quit();
            return;
        }
        QTimer::singleShot(interval, &app, next);
    };
    next = [&] {
        if (done == 0)
            cost.start();
        const bool hung = hungEvery > 0 && done % hungEvery == hungEvery - 1;
        const QString sub = hung ? hungSubcommand : subcommand;
        if (!bridge) {
            finished(bareRun(tool.toStdString(), sub.toStdString(), timeout));
            return;
        }
        client->startRun(sub, {}, RunControl::timeout(std::chrono::milliseconds(timeout)),
                         [&app, &finished](QString, std::exception_ptr error) {
                             QMetaObject::invokeMethod(&app, [&finished, error] { finished(error != nullptr); },
                                                       Qt::QueuedConnection);
                         });
    };
    QTimer::singleShot(interval, &app, next);
    return app.exec();
}
