#include "integrations/IntegrationState.h"

#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AppLocator.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/ClaudeCodeSkillInstaller.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/MCPConfigHelper.h"

namespace quellix {

namespace {
const OLogger &log()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("integrations"));
    return logger;
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

IntegrationState::IntegrationState(QObject *parent) : QObject(parent) {}

QString IntegrationState::claudeDesktopBundleIdentifier()
{
    return QStringLiteral("com.anthropic.claudefordesktop");
}

bool IntegrationState::detectClaudeCode()
{
    if (!MCPConfigHelper::hasServer(ClaudeCodeInstaller::configPath()))
        return false;
    return IntegrationConfig::enabled() || AgentConfigFile::exists(ClaudeCodeSkillInstaller::skillDirectory());
}

bool IntegrationState::detectCursor()
{
    return MCPConfigHelper::hasServer(CursorInstaller::mcpConfigPath());
}

bool IntegrationState::detectCodex()
{
    if (!CodexInstaller::hasServer())
        return false;
    return IntegrationConfig::enabled() || AgentConfigFile::exists(CodexInstaller::skillDirectory());
}

bool IntegrationState::claudeDesktopAppExists()
{
    return AppLocator::instance().applicationExists(claudeDesktopBundleIdentifier());
}

void IntegrationState::refresh()
{
    m_claudeCode = detectClaudeCode();
    emit isClaudeCodeInstalledChanged();
    m_claudeDesktop = m_claudeCode && claudeDesktopAppExists();
    emit isClaudeDesktopInstalledChanged();
    m_cursor = detectCursor();
    emit isCursorInstalledChanged();
    m_codex = detectCodex();
    emit isCodexInstalledChanged();
    log().debug(QStringLiteral("Integration check: claude=%1, claudeDesktop=%2, cursor=%3, codex=%4")
                    .arg(flag(m_claudeCode), flag(m_claudeDesktop), flag(m_cursor), flag(m_codex)));
}

} // namespace quellix
