/*
 * Translates between the stored string and the agent type on each call, without caching, so a read
 * reflects what Settings holds at that moment. A missing value and an unrecognised one both give
 * none.
 */
#include "base/AgentPreference.h"

#include "base/Settings.h"

namespace quellix {

namespace {
const QString kAgentKey = QStringLiteral("LastUsedDebugAgent");
}

std::optional<DebugInIntegration> AgentPreference::lastUsed()
{
    const auto stored = Settings::readString(kAgentKey);
    if (!stored)
        return std::nullopt;
    return DebugInIntegrations::fromRawValue(*stored);
}

void AgentPreference::setLastUsed(std::optional<DebugInIntegration> integration)
{
    if (integration)
        Settings::write(kAgentKey, DebugInIntegrations::rawValue(*integration));
    else
        Settings::remove(kAgentKey);
}

} // namespace quellix
