#pragma once

#include "Handlers.h"

namespace quellix::standin {

// The demo: when the scenario folder holds "demo.json", these subcommands answer from a
// generated, living organisation (see README.md, "Demo scenario") instead of the small
// built-in answers. Their state (start time, pin, answered pages) lives in the state folder.
// Nothing when the demo is off or the subcommand is not one of the demo's; the first run of
// any subcommand in a demo folder starts the demo's clock and makes its pin.
bool demoActive(const Invocation &call);
std::optional<Behaviour> demoBehaviour(const Invocation &call);

} // namespace quellix::standin
