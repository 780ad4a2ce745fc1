#pragma once

#include "Handlers.h"

namespace quellix::standin {

// Built-in answers of the coding-agent integration subcommands. Each reads its switch from
// the scenario's "switches.json" (see README.md) and remembers settings in the state folder.
Behaviour skill(const Invocation &call);
Behaviour integrationsJson(const Invocation &call);
Behaviour mcpProxyJson(const Invocation &call);
Behaviour mcpOnboardedJson(const Invocation &call);
// "pulse": accepts any milestone; "integration_installed" must carry exactly one
// "--meta integration=<codex|cursor>".
Behaviour pulseWithMilestones(const Invocation &call);

} // namespace quellix::standin
