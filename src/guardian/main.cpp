// quellix-desktop-guardian <grace ms>
//
// Started by the app once, with one end of a socket pair as its standard input. The app (and
// each tool process, before it runs the tool) sends the process groups it starts and forgets;
// when the socket reaches its end, however the app died, every group still listed is sent
// SIGTERM, and SIGKILL once the grace period has passed, and the guardian exits. While the app
// lives it only waits in recv(): no timer, no polling.
#include "guardian/GuardianProtocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using quellix::guardian::Message;
using quellix::guardian::Op;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
// SIGKILL cannot be ignored: only a process stuck in the kernel outlasts this.
constexpr auto kKillBound = std::chrono::seconds(5);

// Signals that reach a whole terminal job or session are for the app to handle: the guardian
// ends only when the app is gone.
void ignoreJobSignals()
{
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        std::signal(signal, SIG_IGN);
}

// Nothing of the app but the socket: an inherited descriptor kept open here would outlive the
// app (a lock, a listening socket).
void closeInheritedDescriptors()
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
#endif
    std::set<int> open;
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (fd > 2 && fd != ::dirfd(dir))
                open.insert(fd);
        }
        ::closedir(dir);
    }
    for (const int fd : open)
        ::close(fd);
}

// The groups of `groups` that still have a member that has not ended (a zombie waiting to be
// reaped has ended).
std::set<pid_t> liveGroups(const std::set<pid_t> &groups)
{
    std::set<pid_t> live;
    DIR *dir = ::opendir("/proc");
    if (!dir)
        return groups;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        FILE *file = std::fopen(path, "re");
        if (!file)
            continue;
        char line[1024];
        const size_t length = std::fread(line, 1, sizeof line - 1, file);
        std::fclose(file);
        line[length] = '\0';
        // "pid (comm) state ppid pgrp ...": the command may hold spaces and parentheses.
        const char *close = std::strrchr(line, ')');
        char state = 0;
        long parent = 0;
        long group = 0;
        if (!close || std::sscanf(close + 1, " %c %ld %ld", &state, &parent, &group) != 3)
            continue;
        if (state != 'Z' && state != 'X' && groups.count(pid_t(group)))
            live.insert(pid_t(group));
    }
    ::closedir(dir);
    return live;
}

void signalGroups(const std::set<pid_t> &groups, int signal)
{
    for (const pid_t group : groups)
        ::kill(-group, signal);
}

void endGroups(std::set<pid_t> groups, std::chrono::milliseconds grace)
{
    if (groups.empty())
        return;
    signalGroups(groups, SIGTERM);
    const auto graceEnd = std::chrono::steady_clock::now() + grace;
    while (!(groups = liveGroups(groups)).empty() && std::chrono::steady_clock::now() < graceEnd)
        std::this_thread::sleep_for(kPollInterval);
    const auto killEnd = std::chrono::steady_clock::now() + kKillBound;
    while (!groups.empty() && std::chrono::steady_clock::now() < killEnd) {
        // Again on every round: a member may have started another meanwhile.
        signalGroups(groups, SIGKILL);
        std::this_thread::sleep_for(kPollInterval);
        groups = liveGroups(groups);
    }
}

} // namespace

int main(int argc, char **argv)
{
    ignoreJobSignals();
    closeInheritedDescriptors();
    const long graceMs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;

    std::set<pid_t> groups;
    for (;;) {
        Message message{};
        const ssize_t n = ::recv(STDIN_FILENO, &message, sizeof message, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;   // the app is gone (or the socket is broken, which means the same)
        if (n != sizeof message || message.group <= 0)
            continue;
        if (message.op == Op::watch)
            groups.insert(pid_t(message.group));
        else if (message.op == Op::forget)
            groups.erase(pid_t(message.group));
    }
    endGroups(std::move(groups), std::chrono::milliseconds(std::max(0L, graceMs)));
    return 0;
}
