#pragma once

// Ending a tool run's processes, however they were started: the run's first process leads the
// run's process group and is the subreaper of everything the run starts, so whatever the run
// started is, while that process lives, its descendant (a program that calls setsid() or
// setpgid() included, and one whose parent has exited). The processes are found in /proc:
// each is stopped (SIGSTOP) before its children are looked for, so that none can start
// another unseen, then all are sent SIGTERM and let go on (SIGCONT), and what is left after
// the grace period is stopped and found again and sent SIGKILL. A process is known by its pid
// and start time, so a pid used again by an unrelated process is never signalled.
//
// The guardian, when the app has died, looks through every process (`collect`). The launcher,
// ending one run while the app lives, reads only processes that began after the run's first
// process (`collectRun`): pids are handed out in ascending order, so those are the pids listed
// in /proc above the first one's and up to the last one handed out (with the wrap at the top);
// the rest of the machine is not read, however many processes it runs.
//
// Only the C library: the guardian, which links no Qt, uses it, and so does the launcher.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quellix::processtree {

struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    unsigned long long started = 0;   // clock ticks after boot
    char state = 0;

    bool ended() const { return state == 'Z' || state == 'X'; }
};

// For tests: called with the pid of every process whose /proc entry is read.
using ReadObserver = void (*)(pid_t);
inline std::atomic<ReadObserver> readObserver{nullptr};

// One process as /proc/<pid>/stat shows it; false when it is gone.
inline bool read(pid_t pid, Process &process)
{
    if (const ReadObserver observer = readObserver.load(std::memory_order_relaxed))
        observer(pid);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *file = std::fopen(path, "re");
    if (!file)
        return false;
    char line[1024];
    const size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[length] = '\0';
    // "pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime
    // stime cutime cstime priority nice threads itrealvalue starttime …": the command may hold
    // spaces and parentheses.
    const char *close = std::strrchr(line, ')');
    int parent = 0;
    int group = 0;
    if (!close
        || std::sscanf(close + 1, " %c %d %d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                       &process.state, &parent, &group, &process.started) != 4)
        return false;
    process.pid = pid;
    process.parent = pid_t(parent);
    process.group = pid_t(group);
    return true;
}

// Calls `visit` with the pid of every process listed in /proc (the listing only).
template <typename Visit>
inline void forEachListed(Visit visit)
{
    DIR *dir = ::opendir("/proc");
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
            visit(pid_t(std::atoi(entry->d_name)));
    }
    ::closedir(dir);
}

// Every process of the system.
inline std::vector<Process> snapshot()
{
    std::vector<Process> processes;
    forEachListed([&processes](pid_t pid) {
        Process process;
        if (read(pid, process))
            processes.push_back(process);
    });
    return processes;
}

struct Member {
    pid_t pid;
    unsigned long long started;
};

// Whether `member` is still the process it was and has not ended.
inline bool isLive(const Member &member)
{
    Process process;
    return read(member.pid, process) && process.started == member.started && !process.ended();
}

inline bool contains(const std::vector<pid_t> &pids, pid_t pid)
{
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

inline bool contains(const std::vector<Member> &members, pid_t pid)
{
    return std::any_of(members.begin(), members.end(), [pid](const Member &m) { return m.pid == pid; });
}

// Adds to `members` every live process of `roots`' trees not listed yet: the roots, the members
// of their process groups and the descendants of every member, each stopped before its own
// children are looked for. With `stop` false, nothing is stopped (a look while the run lives).
inline void collect(const std::vector<pid_t> &roots, std::vector<Member> &members, bool stop = true)
{
    for (;;) {
        bool added = false;
        for (const Process &process : snapshot()) {
            if (process.ended() || contains(members, process.pid) || process.pid == ::getpid())
                continue;
            if (!contains(roots, process.pid) && !contains(roots, process.group) && !contains(members, process.parent))
                continue;
            if (stop)
                ::kill(process.pid, SIGSTOP);
            members.push_back({process.pid, process.started});
            added = true;
        }
        if (!added)
            return;
    }
}

// The last pid handed out in this pid namespace; 0 when it cannot be read.
inline pid_t lastPid()
{
    FILE *file = std::fopen("/proc/sys/kernel/ns_last_pid", "re");
    if (!file)
        return 0;
    int last = 0;
    if (std::fscanf(file, "%d", &last) != 1)
        last = 0;
    std::fclose(file);
    return pid_t(last);
}

// The pids of /proc handed out after `first` (every one when the last pid handed out is not
// known). Only the listing is read, no process's entry.
inline std::vector<pid_t> listedAfter(pid_t first)
{
    const pid_t last = lastPid();
    const auto after = [first, last](pid_t pid) {
        if (last <= 0)
            return true;
        if (last >= first)
            return pid > first && pid <= last;
        return pid > first || pid <= last;   // the pids wrapped at the top since `first`
    };
    std::vector<pid_t> pids;
    forEachListed([&](pid_t pid) {
        if (after(pid))
            pids.push_back(pid);
    });
    return pids;
}

// Adds to `members` every live process of the run whose first process is `leader` (which leads
// the run's group, started at `leaderStarted`, and is the subreaper of all the run starts) not
// listed yet: the leader, the members of its group and the descendants of every listed member,
// each stopped before its own children are looked for when `stop`. Returns how many it added.
// Reads the leader's entry and those of processes handed out a pid after it, nothing else. A
// run that outlives a whole turn of the pid space may have descendants this does not see (the
// group is still signalled whole; the guardian looks through everything when the app dies).
inline size_t collectRun(pid_t leader, unsigned long long leaderStarted, std::vector<Member> &members, bool stop = true)
{
    const size_t before = members.size();
    Process process;
    if (!contains(members, leader) && read(leader, process) && !process.ended()
        && (leaderStarted == 0 || process.started == leaderStarted)) {
        if (stop)
            ::kill(leader, SIGSTOP);
        members.push_back({leader, process.started});
    }
    for (;;) {
        bool added = false;
        for (const pid_t pid : listedAfter(leader)) {
            if (contains(members, pid) || pid == ::getpid() || !read(pid, process) || process.ended()
                || process.started < leaderStarted)
                continue;
            if (process.group != leader && process.parent != leader && !contains(members, process.parent))
                continue;
            if (stop)
                ::kill(pid, SIGSTOP);
            members.push_back({pid, process.started});
            added = true;
        }
        if (!added)
            return members.size() - before;
    }
}

inline void signal(const std::vector<Member> &members, int signal)
{
    for (const Member &member : members) {
        if (isLive(member))
            ::kill(member.pid, signal);
    }
}

inline std::vector<Member> live(const std::vector<Member> &members)
{
    std::vector<Member> left;
    for (const Member &member : members) {
        if (isLive(member))
            left.push_back(member);
    }
    return left;
}

// Ends every process of `roots`' trees: SIGTERM, then SIGKILL to what is left once `grace` has
// passed (and to what the left ones started meanwhile), for at most `killBound` more.
inline void end(const std::vector<pid_t> &roots, std::chrono::milliseconds grace,
                std::chrono::milliseconds killBound = std::chrono::seconds(5))
{
    using Clock = std::chrono::steady_clock;
    constexpr auto poll = std::chrono::milliseconds(20);
    if (roots.empty())
        return;
    std::vector<Member> members;
    collect(roots, members);
    signal(members, SIGTERM);
    signal(members, SIGCONT);
    const auto graceEnd = Clock::now() + grace;
    while (!(members = live(members)).empty() && Clock::now() < graceEnd)
        std::this_thread::sleep_for(poll);
    const auto killEnd = Clock::now() + killBound;
    while (!members.empty() && Clock::now() < killEnd) {
        std::vector<pid_t> left;
        for (const Member &member : members)
            left.push_back(member.pid);
        for (const pid_t root : roots)
            left.push_back(root);
        collect(left, members);
        signal(members, SIGKILL);
        std::this_thread::sleep_for(poll);
        members = live(members);
    }
}

} // namespace quellix::processtree
