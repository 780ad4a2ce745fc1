/*
 * Maps each coding agent to its stored string and back; rawValue is the one table, which
 * fromRawValue searches in reverse.
 */
#include "base/DebugInIntegration.h"

namespace quellix {

QString DebugInIntegrations::rawValue(DebugInIntegration integration)
{
    switch (integration) {
    case DebugInIntegration::claudeCode: return QStringLiteral("Claude Code");
    case DebugInIntegration::claudeDesktop: return QStringLiteral("Claude Desktop");
    case DebugInIntegration::codex: return QStringLiteral("Codex");
    case DebugInIntegration::cursor: return QStringLiteral("Cursor");
    }
    return QString();
}

std::optional<DebugInIntegration> DebugInIntegrations::fromRawValue(const QString &raw)
{
    for (DebugInIntegration integration : allCases())
        if (rawValue(integration) == raw)
            return integration;
    return std::nullopt;
}

QList<DebugInIntegration> DebugInIntegrations::allCases()
{
    // fromRawValue searches this list, so an agent missing here would have a raw value that reads
    // back as none.
    return {DebugInIntegration::claudeCode, DebugInIntegration::claudeDesktop, DebugInIntegration::codex,
            DebugInIntegration::cursor};
}

} // namespace quellix
