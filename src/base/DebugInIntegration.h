#pragma once

// The coding agents of the "Debug in" button. Defined here because the preferences store the
// last-used agent's raw value; the "Debug in" model nests it as DebugInButtonModel::Integration.

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

namespace quellix {

// Declaration order is also the order of the raw values, so `<` orders by raw value.
enum class DebugInIntegration { claudeCode, claudeDesktop, codex, cursor };

namespace DebugInIntegrations {
// "Claude Code", "Claude Desktop", "Codex", "Cursor"; also the agent's title.
QString rawValue(DebugInIntegration integration);
// The case whose raw value equals `raw` exactly, else none.
std::optional<DebugInIntegration> fromRawValue(const QString &raw);
QList<DebugInIntegration> allCases();
} // namespace DebugInIntegrations

inline size_t qHash(DebugInIntegration integration, size_t seed = 0)
{
    return ::qHash(static_cast<int>(integration), seed);
}

} // namespace quellix
