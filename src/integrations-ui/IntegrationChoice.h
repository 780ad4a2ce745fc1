#pragma once

#include <QString>

namespace quellix {

// What the user did on the agent list: installed one agent's integration, or skipped.
enum class IntegrationChoice { claudeCode, cursor, codex, skipped };

namespace IntegrationChoices {
// "claude_code", "cursor", "codex", "skipped": the values analytics carries.
QString analyticsName(IntegrationChoice choice);
} // namespace IntegrationChoices

} // namespace quellix
