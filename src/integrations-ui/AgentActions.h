#pragma once

#include "integrations-ui/IntegrationChoice.h"
#include "integrations/InstallOutcome.h"

#include <functional>
#include <qcoro/qcorotask.h>

namespace quellix {

// What the agent list's cards run: each agent's installer (silent: the list shows the outcome
// itself) and its removal. Tests replace them.
struct AgentActions {
    using Install = std::function<QCoro::Task<InstallOutcome>()>;
    // True when the integration is gone; false after a logged failure (a file left alone).
    using Uninstall = std::function<QCoro::Task<bool>()>;

    Install installClaudeCode;
    Install installCodex;
    Install installCursor;
    Uninstall uninstallClaudeCode;
    Uninstall uninstallCodex;
    Uninstall uninstallCursor;

    // The installers with `silent` true and the per-agent removals.
    static AgentActions production();
};

} // namespace quellix
