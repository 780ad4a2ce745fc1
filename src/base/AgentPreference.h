#pragma once

#include "base/DebugInIntegration.h"

#include <QString>
#include <optional>

namespace quellix {

// The agent last used for "Debug in", stored under "LastUsedDebugAgent" as its raw value
// ("Claude Code", "Claude Desktop", "Codex", "Cursor"); an unknown string reads as none.
namespace AgentPreference {
// The preference's key (Settings::notifier() announces its changes under it).
QString key();
std::optional<DebugInIntegration> lastUsed();
// None removes the key.
void setLastUsed(std::optional<DebugInIntegration> integration);
} // namespace AgentPreference

} // namespace quellix
