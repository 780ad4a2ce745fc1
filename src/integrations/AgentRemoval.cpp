/*
 * Takes the integration away from one agent. For Claude Code and Codex the plugin goes first,
 * through IntegrationConfig; then removeFiles() hands the agent's file steps to the worker as a
 * single job. That job runs the same steps twice, first as a check and, if all of them pass, as
 * the removal itself, with the pass as an argument to each step. Steps log their own outcome and
 * return a bool, and the uninstall functions join these so that one failure neither hides nor
 * prevents the steps after it.
 */
#include "integrations/AgentRemoval.h"

#include "base/FileRemoval.h"
#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/UITestMode.h"
#include "core/GoCommandRunner.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AgentFileWorker.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"
#include "integrations/InstallTicket.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/MCPConfigHelper.h"

#include <functional>
#include <optional>

namespace quellix {

namespace {

const OLogger &log()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("reset"));
    return logger;
}

// Adds the slash itself, so ".claude/skills/quellix" becomes "<home>/.claude/skills/quellix" and
// the argument must not start with one.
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

// Names the entries that carry one of the listed names but were left alone, so that a reader of
// the log can see why they are still in the file. An empty list logs nothing.
void logKept(const QStringList &kept, const QString &where)
{
    for (const QString &name : kept)
        log().info(QStringLiteral("Kept ") + name + QStringLiteral(" in ") + where
                   + QStringLiteral(": it does not run the Quellix tool"));
}

using Steps = std::function<bool(const OwnServers::Tool &, AgentConfigFile::Pass)>;

// The agent's files on the worker, then the closing line. Every step first runs its check
// pass, which writes nothing: when one of them would fail (a file or folder that may not be
// written, a file that cannot be read or parsed), nothing is removed, so the integration stays
// whole and the agent's card still shows what the files hold.
QCoro::Task<bool> removeFiles(QString agent, std::optional<InstallTicket::Agent> ticketAgent, Steps steps)
{
    // Read before the hand-over because this lookup belongs to the main thread; the job gets the
    // finished value.
    const std::optional<QString> bundled = GoCommandRunner::binaryURL();
    // The captures are copies or moved in, since the job runs on another thread and must not refer
    // to this coroutine's variables.
    QCoro::Task<bool> work = AgentFileWorker::run([agent, bundled, ticketAgent, steps = std::move(steps)] {
        // Built once and used for both passes, so the check and the removal judge the entries
        // against the same tool.
        const OwnServers::Tool tool = AgentRemoval::ourTool(bundled);
        if (!steps(tool, AgentConfigFile::Pass::check)) {
            log().error(agent + QStringLiteral(" integration not uninstalled: a file it needs to change cannot be "
                                               "changed (see the lines above); nothing was removed"));
            return false;
        }
        // Noted after the check and before the first change. Any earlier, a removal that is then
        // refused would still stop a running installation; any later, that installation could
        // write back what has just been removed.
        if (ticketAgent)
            InstallTicket::noteRemoval(*ticketAgent);
        // A step can still fail here although its check passed, for example when a file changes in
        // between. Nothing is rolled back: what earlier steps removed stays removed, and the
        // result is false.
        const bool ok = steps(tool, AgentConfigFile::Pass::apply);
        if (ok)
            log().info(agent + QStringLiteral(" integration uninstalled"));
        else
            log().error(agent + QStringLiteral(" integration not fully uninstalled; see the lines above"));
        return ok;
    });
    const bool ok = co_await work;
    co_return ok;
}

} // namespace

// One list for both the JSON and the Codex configuration, so a name added here is looked for in
// each of them. The order matters, because it decides which listed entry is found first.
QStringList AgentRemoval::serverNames()
{
    return {QStringLiteral("zuvra"), QStringLiteral("zuvra-dev"), QStringLiteral("Quellix"),
            QStringLiteral("Quellix-dev"), QStringLiteral("quellix"), QStringLiteral("quellix-dev")};
}

OwnServers::Tool AgentRemoval::ourTool(const std::optional<QString> &bundled)
{
    return OwnServers::Tool::current(bundled);
}

// Goes through both folder names even after a failure, so one folder that cannot go does not keep
// the other in place, and the check reports each obstacle.
bool AgentRemoval::removeClaudeSkill(AgentConfigFile::Pass pass)
{
    bool ok = true;
    for (const QString &name : {QStringLiteral("zuvra"), QStringLiteral("quellix")}) {
        const QString folder = home(QStringLiteral(".claude/skills/") + name);
        // A folder that is not there counts as success, which makes a repeated uninstall harmless.
        if (!AgentConfigFile::exists(folder))
            continue;
        if (pass == AgentConfigFile::Pass::check) {
            if (const std::optional<QString> refusal = AgentConfigFile::removalRefusal(folder)) {
                log().error(QStringLiteral("Failed to remove Claude Code skill at ") + name + QStringLiteral(": ") + *refusal);
                ok = false;
            }
            // Keeps the check pass away from removeItem() below; without it the check would delete
            // the folder.
            continue;
        }
        if (const std::optional<QString> failure = removeItem(folder)) {
            log().error(QStringLiteral("Failed to remove Claude Code skill at ") + name + QStringLiteral(": ") + *failure);
            ok = false;
        } else {
            log().info(QStringLiteral("Removed Claude Code skill at ") + name);
        }
    }
    return ok;
}

bool AgentRemoval::removeMCPEntry(const QString &path, const QString &label, const OwnServers::Tool &tool,
                                  AgentConfigFile::Pass pass)
{
    // The pass has to be handed on, since it is what keeps the helper from writing during the
    // check.
    const MCPConfigHelper::Removal removal = MCPConfigHelper::removeServer(path, serverNames(), tool, pass);
    // The check pass speaks only of what would stop the removal.
    if (pass == AgentConfigFile::Pass::check && removal.result != MCPConfigHelper::Removal::Result::failed)
        return true;
    // Only a failed update gives false. A missing file, a file without servers and a file without
    // our entry all mean that there is nothing left to remove, so they count as success.
    switch (removal.result) {
    case MCPConfigHelper::Removal::Result::fileMissing:
        log().debug(label + QStringLiteral(" config not found"));
        return true;
    case MCPConfigHelper::Removal::Result::failed:
        log().error(QStringLiteral("Failed to update ") + label + QStringLiteral(" config: ") + removal.error);
        return false;
    case MCPConfigHelper::Removal::Result::noServers:
        log().debug(label + QStringLiteral(" has no servers"));
        return true;
    case MCPConfigHelper::Removal::Result::notPresent:
        log().debug(QStringLiteral("Quellix not in ") + label + QStringLiteral(" config"));
        return true;
    case MCPConfigHelper::Removal::Result::removed:
        log().info(QStringLiteral("Removed Quellix from ") + label + QStringLiteral(" config"));
        logKept(removal.kept, label + QStringLiteral(" config"));
        return true;
    }
    // Each listed result returns above, so this is reached only by a value outside the enum, which
    // then counts as a failure.
    return false;
}

// The counterpart of removeMCPEntry() for Codex. It takes no path, since CodexInstaller knows its
// own file.
bool AgentRemoval::removeCodexMCP(const OwnServers::Tool &tool, AgentConfigFile::Pass pass)
{
    const CodexInstaller::ConfigRemoval removal = CodexInstaller::removeServerBlocks(serverNames(), tool, pass);
    // The harmless results stay silent in the check pass, or each uninstall would log them twice.
    if (pass == AgentConfigFile::Pass::check && removal.result != CodexInstaller::ConfigRemoval::Result::failed)
        return true;
    switch (removal.result) {
    case CodexInstaller::ConfigRemoval::Result::fileMissing:
        log().debug(QStringLiteral("Codex config.toml not found"));
        return true;
    case CodexInstaller::ConfigRemoval::Result::failed:
        log().error(QStringLiteral("Failed to update Codex config.toml: ") + removal.error);
        return false;
    case CodexInstaller::ConfigRemoval::Result::notPresent:
        log().debug(QStringLiteral("Quellix not in Codex config"));
        return true;
    case CodexInstaller::ConfigRemoval::Result::removed:
        log().info(QStringLiteral("Removed Quellix from Codex config.toml"));
        logKept(removal.kept, QStringLiteral("Codex config.toml"));
        return true;
    }
    return false;
}

bool AgentRemoval::removeCodexSkill(AgentConfigFile::Pass pass)
{
    const QString folder = CodexInstaller::skillDirectory();
    if (!AgentConfigFile::exists(folder)) {
        // Logged in one pass only, so the line appears once for each uninstall.
        if (pass == AgentConfigFile::Pass::apply)
            log().debug(QStringLiteral("Codex skill not found"));
        return true;
    }
    if (pass == AgentConfigFile::Pass::check) {
        const std::optional<QString> refusal = AgentConfigFile::removalRefusal(folder);
        if (refusal)
            log().error(QStringLiteral("Failed to remove Codex skill: ") + *refusal);
        // No refusal means that the folder can go, so an empty optional turns into true.
        return !refusal;
    }
    if (const std::optional<QString> failure = removeItem(folder)) {
        log().error(QStringLiteral("Failed to remove Codex skill: ") + *failure);
        return false;
    }
    log().info(QStringLiteral("Removed Codex skill"));
    return true;
}

QCoro::Task<bool> AgentRemoval::uninstallClaudeCode()
{
    // Leaves before the plugin, the ticket or a file is touched, and reports success.
    if (UITestMode::isActive())
        co_return true;
    QCoro::Task<> plugin = removeIntegration(IntegrationConfig::Harness::claudeCode);
    // The file job is not queued until the plugin's removal has ended, whatever its outcome.
    co_await plugin;
    QCoro::Task<bool> files = removeFiles(QStringLiteral("Claude Code"), InstallTicket::Agent::claudeCode,
                                          [](const OwnServers::Tool &tool, AgentConfigFile::Pass pass) {
                                              bool ok = removeClaudeSkill(pass);
                                              // The call stands to the left of "&& ok" on purpose:
                                              // with ok first, a failed step would short-circuit
                                              // the remaining ones, and the check would report
                                              // only the first obstacle.
                                              ok = removeMCPEntry(ClaudeCodeInstaller::configPath(),
                                                                  QStringLiteral("Claude Code MCP"), tool, pass)
                                                  && ok;
                                              ok = ClaudeSettingsHelper::removePermissions(pass) && ok;
                                              ok = ClaudeSettingsHelper::unblockRemoteMCP(pass) && ok;
                                              return ok;
                                          });
    const bool ok = co_await files;
    co_return ok;
}

// The same course as for Claude Code, with two file steps: the skill folder and the server blocks.
QCoro::Task<bool> AgentRemoval::uninstallCodex()
{
    if (UITestMode::isActive())
        co_return true;
    QCoro::Task<> plugin = removeIntegration(IntegrationConfig::Harness::codex);
    co_await plugin;
    QCoro::Task<bool> files = removeFiles(QStringLiteral("Codex"), InstallTicket::Agent::codex,
                                          [](const OwnServers::Tool &tool, AgentConfigFile::Pass pass) {
                                              bool ok = removeCodexSkill(pass);
                                              ok = removeCodexMCP(tool, pass) && ok;
                                              return ok;
                                          });
    const bool ok = co_await files;
    co_return ok;
}

QCoro::Task<bool> AgentRemoval::uninstallCursor()
{
    if (UITestMode::isActive())
        co_return true;
    // Cursor has no plugin step here, and without a ticket agent no removal is noted for an
    // installation to heed.
    QCoro::Task<bool> files = removeFiles(QStringLiteral("Cursor"), std::nullopt,
                                          [](const OwnServers::Tool &tool, AgentConfigFile::Pass pass) {
                                              return removeMCPEntry(CursorInstaller::mcpConfigPath(),
                                                                    QStringLiteral("Cursor MCP"), tool, pass);
                                          });
    const bool ok = co_await files;
    co_return ok;
}

} // namespace quellix
