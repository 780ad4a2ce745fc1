// quellix-desktop-guardian <grace ms>
//
// Started by the app once, with one end of a socket pair as its standard input and the run
// table (GuardianProtocol.h) as descriptor 3. While the app lives the guardian only waits in
// recv(): the app tells it nothing per run, so it is never woken. When the socket reaches its
// end, however the app died, every process of every run the table still lists is ended (see
// ProcessTree.h: the runs' trees, setsid() or not), SIGTERM first and SIGKILL once the grace
// period has passed, and the guardian exits.
#include "guardian/GuardianProtocol.h"
#include "guardian/ProcessTree.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using quellix::guardian::RunTable;

namespace {

// How long the guardian waits, once the app's socket has closed, for the app to have ended
// whole (the kernel closes a dying process's descriptors before it hands its children on).
constexpr auto kExitBound = std::chrono::seconds(2);

// Signals that reach a whole terminal job or session are for the app to handle: the guardian
// ends only when the app is gone.
void ignoreJobSignals()
{
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        std::signal(signal, SIG_IGN);
}

// Nothing of the app but the socket and the table: an inherited descriptor kept open here would
// outlive the app (a lock, a listening socket).
void closeInheritedDescriptors()
{
    constexpr int firstOther = quellix::guardian::tableDescriptor + 1;
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, unsigned(firstOther), ~0u, 0u) == 0)
        return;
#endif
    std::set<int> open;
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (fd >= firstOther && fd != ::dirfd(dir))
                open.insert(fd);
        }
        ::closedir(dir);
    }
    for (const int fd : open)
        ::close(fd);
}

const RunTable *mapTable()
{
    void *table = ::mmap(nullptr, sizeof(RunTable), PROT_READ, MAP_SHARED, quellix::guardian::tableDescriptor, 0);
    ::close(quellix::guardian::tableDescriptor);
    return table == MAP_FAILED ? nullptr : static_cast<const RunTable *>(table);
}

// A run's process registers itself in the table before it execs and then checks that the app
// is still its parent (else it exits at once). Once the app has handed its children on, every
// run either was in the table when it is read now or has exited by itself.
void waitForTheAppsEnd(pid_t app)
{
    const auto bound = std::chrono::steady_clock::now() + kExitBound;
    while (::getppid() == app && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<pid_t> listedRuns(const RunTable &table)
{
    std::vector<pid_t> runs;
    for (const auto &slot : table.pids) {
        const pid_t pid = slot.load();
        if (pid <= 0)
            continue;
        // A run's first process leads its group; a pid now used by something else mostly does not.
        quellix::processtree::Process process;
        if (quellix::processtree::read(pid, process) && process.group != pid)
            continue;
        runs.push_back(pid);
    }
    return runs;
}

} // namespace

int main(int argc, char **argv)
{
    ignoreJobSignals();
    closeInheritedDescriptors();
    const long graceMs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    const pid_t app = ::getppid();
    const RunTable *table = mapTable();

    bool quitting = false;
    for (;;) {
        char message = 0;
        const ssize_t n = ::recv(STDIN_FILENO, &message, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;   // the app is gone (or the socket is broken, which means the same)
        quitting = quitting || message == quellix::guardian::quitMessage;
    }
    if (!table)
        return 0;
    if (!quitting)
        waitForTheAppsEnd(app);
    quellix::processtree::end(listedRuns(*table), std::chrono::milliseconds(std::max(0L, graceMs)));
    return 0;
}
