#pragma once

// What the app tells its guardian over the socket that is the guardian's standard input: one
// fixed-size message per datagram.

#include <cstdint>

namespace quellix::guardian {

enum class Op : std::int32_t {
    watch = 1,  // a process group the app started; end it if the app dies
    forget = 2, // the app is done with it (ended, or left to run on purpose)
};

struct Message {
    Op op;
    std::int32_t group;
};

} // namespace quellix::guardian
