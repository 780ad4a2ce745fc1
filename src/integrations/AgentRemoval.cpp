#include "integrations/AgentRemoval.h"

#include "base/FileRemoval.h"
#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/UITestMode.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "integrations/CodexConfigText.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"
#include "integrations/IntegrationConfig.h"

#include <QJsonObject>
#include <QStringDecoder>

namespace quellix {

namespace {

const OLogger &log()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("reset"));
    return logger;
}

QString home(const QString &relative)
{
    return HomeDirectory::real() + QLatin1Char('/') + relative;
}

QCoro::Task<> removeIntegration(IntegrationConfig::Harness harness)
{
    // The tool's own outcome is logged by the sync; the files go either way.
    QCoro::Task<bool> run =
        IntegrationConfig::apply(IntegrationConfig::Action::uninstall, harness, IntegrationConfig::Trigger::resetUI);
    co_await run;
}

} // namespace

QStringList AgentRemoval::serverNames()
{
    return {QStringLiteral("zuvra"), QStringLiteral("zuvra-dev"), QStringLiteral("Quellix"),
            QStringLiteral("Quellix-dev"), QStringLiteral("quellix"), QStringLiteral("quellix-dev")};
}

void AgentRemoval::removeClaudeSkill()
{
    for (const QString &name : {QStringLiteral("zuvra"), QStringLiteral("quellix")}) {
        const QString folder = home(QStringLiteral(".claude/skills/") + name);
        if (!AgentConfigFile::exists(folder))
            continue;
        if (const std::optional<QString> failure = removeItem(folder))
            log().error(QStringLiteral("Failed to remove Claude Code skill at ") + name + QStringLiteral(": ") + *failure);
        else
            log().info(QStringLiteral("Removed Claude Code skill at ") + name);
    }
}

void AgentRemoval::removeMCPEntry(const QString &path, const QString &label)
{
    if (!AgentConfigFile::exists(path)) {
        log().debug(label + QStringLiteral(" config not found"));
        return;
    }
    const AgentConfigFile::ReadResult read = AgentConfigFile::read(path);
    if (!read.bytes) {
        log().error(QStringLiteral("Failed to update ") + label + QStringLiteral(" config: ") + read.error);
        return;
    }
    const AgentConfigFile::JsonObjectResult parsed = AgentConfigFile::parseJsonObject(*read.bytes);
    if (!parsed.parseError.isEmpty()) {
        log().error(QStringLiteral("Failed to update ") + label + QStringLiteral(" config: ") + parsed.parseError);
        return;
    }
    const QJsonValue servers = parsed.object ? parsed.object->value(QStringLiteral("mcpServers")) : QJsonValue();
    if (!servers.isObject()) {
        log().debug(label + QStringLiteral(" has no servers"));
        return;
    }
    // Every listed name goes: an entry left under a second name would still count as the
    // integration being there.
    QJsonObject reduced = servers.toObject();
    bool removed = false;
    for (const QString &name : serverNames()) {
        if (reduced.contains(name)) {
            reduced.remove(name);
            removed = true;
        }
    }
    if (!removed) {
        log().debug(QStringLiteral("Quellix not in ") + label + QStringLiteral(" config"));
        return;
    }
    QJsonObject document = *parsed.object;
    document.insert(QStringLiteral("mcpServers"), reduced);
    QString error;
    if (!AgentConfigFile::writeAtomically(path, AgentConfigFile::serialiseJson(document), &error)) {
        log().error(QStringLiteral("Failed to update ") + label + QStringLiteral(" config: ") + error);
        return;
    }
    log().info(QStringLiteral("Removed Quellix from ") + label + QStringLiteral(" config"));
}

void AgentRemoval::removeCodexMCP()
{
    const QString path = CodexInstaller::configPath();
    if (!AgentConfigFile::exists(path)) {
        log().debug(QStringLiteral("Codex config.toml not found"));
        return;
    }
    const AgentConfigFile::ReadResult read = AgentConfigFile::read(path);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString old = read.bytes ? decoder.decode(*read.bytes) : QString();
    if (!read.bytes || decoder.hasError()) {
        log().error(QStringLiteral("Failed to update Codex config.toml: ") +
                    (read.bytes ? QStringLiteral("The file is not valid UTF-8") : read.error));
        return;
    }
    QString text = old;
    for (const QString &name : serverNames())
        text = CodexConfigText::removeServerBlock(name, text);
    if (text == old) {
        log().debug(QStringLiteral("Quellix not in Codex config"));
        return;
    }
    text = text.trimmed();
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    // The result must still read as TOML whenever the old text did.
    if (CodexConfigText::parses(old) && !CodexConfigText::parses(text)) {
        log().error(QStringLiteral("Failed to update Codex config.toml: the result would not parse"));
        return;
    }
    QString error;
    if (!CodexInstaller::writeConfig(text, old, path, &error)) {
        log().error(QStringLiteral("Failed to update Codex config.toml: ") + error);
        return;
    }
    log().info(QStringLiteral("Removed Quellix from Codex config.toml"));
}

void AgentRemoval::removeCodexSkill()
{
    const QString folder = CodexInstaller::skillDirectory();
    if (!AgentConfigFile::exists(folder)) {
        log().debug(QStringLiteral("Codex skill not found"));
        return;
    }
    if (const std::optional<QString> failure = removeItem(folder))
        log().error(QStringLiteral("Failed to remove Codex skill: ") + *failure);
    else
        log().info(QStringLiteral("Removed Codex skill"));
}

QCoro::Task<> AgentRemoval::uninstallClaudeCode()
{
    if (UITestMode::isActive())
        co_return;
    co_await removeIntegration(IntegrationConfig::Harness::claudeCode);
    removeClaudeSkill();
    removeMCPEntry(ClaudeCodeInstaller::configPath(), QStringLiteral("Claude Code MCP"));
    ClaudeSettingsHelper::removePermissions();
    ClaudeSettingsHelper::unblockRemoteMCP();
    log().info(QStringLiteral("Claude Code integration uninstalled"));
}

QCoro::Task<> AgentRemoval::uninstallCodex()
{
    if (UITestMode::isActive())
        co_return;
    co_await removeIntegration(IntegrationConfig::Harness::codex);
    removeCodexSkill();
    removeCodexMCP();
    log().info(QStringLiteral("Codex integration uninstalled"));
}

void AgentRemoval::uninstallCursor()
{
    if (UITestMode::isActive())
        return;
    removeMCPEntry(CursorInstaller::mcpConfigPath(), QStringLiteral("Cursor MCP"));
    log().info(QStringLiteral("Cursor integration uninstalled"));
}

} // namespace quellix
