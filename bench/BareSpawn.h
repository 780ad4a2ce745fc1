#pragma once

// The floor the bridge benchmarks compare against: one child started with posix_spawn, the null
// device as standard input, both outputs read to the end, reaped. Nothing of Qt is involved.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quellix::bench {

// Returns what the child wrote on standard output; what it wrote on standard error is read
// (so the child never blocks on a full pipe) and dropped. Any failure to start aborts the run.
// With a time limit (`timeoutMs` >= 0) the child leads a process group of its own, which is
// sent SIGTERM at the limit and SIGKILL 2 s later; `timedOut` says whether that happened.
inline std::string spawnAndWait(const std::string &program, const std::string &subcommand,
                                const std::vector<std::string> &environment, int timeoutMs = -1,
                                bool *timedOut = nullptr)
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
    if (timeoutMs >= 0) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(subcommand.c_str()), nullptr};
    std::vector<char *> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string &e : environment)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data()) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    close(err[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool terminated = false;
    std::string captured;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (!terminated && left.count() <= 0) {
                terminated = true;
                kill(-pid, SIGTERM);
            }
            wait = terminated ? 2000 : int(left.count());
        }
        const int ready = poll(fds, 2, wait);
        if (ready < 0 && errno != EINTR)
            std::abort();
        if (ready == 0 && terminated)
            kill(-pid, SIGKILL);
        for (pollfd &p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            if (n > 0) {
                if (p.fd == out[0])
                    captured.append(buffer, size_t(n));
            } else {
                close(p.fd);
                p.fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (timedOut)
        *timedOut = terminated;
    return captured;
}

} // namespace quellix::bench
