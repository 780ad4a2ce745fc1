#pragma once

// What the app shares with its guardian. The guardian's standard input is one end of a socket
// pair whose other end only the app holds: its end of file means that the app has ended.
// Descriptor 3 is the run table, shared memory that the app writes and the guardian reads only
// once the app has ended: one slot per tool run, holding the pid of the run's first process
// (which leads the run's process group and is the subreaper of whatever the run starts), 0
// when free. So a tool run costs the guardian nothing while the app lives: it is not woken.

#include <atomic>
#include <cstdint>

namespace quellix::guardian {

inline constexpr int tableDescriptor = 3;
inline constexpr int tableSlots = 1024;

struct RunTable {
    std::atomic<std::int32_t> pids[tableSlots];
};

static_assert(std::atomic<std::int32_t>::is_always_lock_free, "the run table is shared between processes");

// The one message the app sends, when it quits normally: it is alive and waits for the
// guardian, which ends what the table still lists without waiting for the app's end.
inline constexpr char quitMessage = 'q';

} // namespace quellix::guardian
