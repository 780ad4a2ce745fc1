#include "base/AgentPreference.h"

#include "base/Settings.h"

namespace quellix {

namespace {
const QString kKey = QStringLiteral("LastUsedDebugAgent");
}

QString AgentPreference::key()
{
    return kKey;
}

std::optional<DebugInIntegration> AgentPreference::lastUsed()
{
    const auto stored = Settings::readString(kKey);
    if (!stored)
        return std::nullopt;
    return DebugInIntegrations::fromRawValue(*stored);
}

void AgentPreference::setLastUsed(std::optional<DebugInIntegration> integration)
{
    if (integration)
        Settings::write(kKey, DebugInIntegrations::rawValue(*integration));
    else
        Settings::remove(kKey);
}

} // namespace quellix
