#pragma once

#include "integrations/IntegrationConfig.h"
#include "integrations/OwnServers.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

// The factory reset: removes what the app put on the machine (the agents' plugins, MCP entries,
// permissions and skills, the preferences, the keychain item, the login item, the tool's link,
// databases and folder, the app's cache of update downloads) and quits, so that the next start
// opens the first-run wizard. Also the per-agent removals of the wizard's integrations step.
// Every path is under the home-folder provider (the cache under the XDG cache folder). Each step logs its outcome under "reset" and never stops the next one. No state;
// called on the main thread, the file steps run on the agent-file worker. In UI-test mode
// nothing is removed.
class ResetManager {
public:
    ResetManager() = delete;

    // Opens the confirmation and returns. On "Factory reset" runs `confirmed`, then starts the
    // reset, shows a modal progress window while it runs and, once it is done, quits through
    // `quit` (the app's normal quit when empty); on "Cancel" changes nothing. Whatever asked may
    // be gone by the answer: the reset holds nothing of it.
    static void showResetConfirmation(std::function<void()> quit = {}, std::function<void()> confirmed = {});

    // The whole reset; never fails.
    static QCoro::Task<void> performReset();
    // True while a reset runs (its steps take the sign-in and the files away while the app
    // still runs, until it quits).
    static bool isRunning();

    // The removals of one agent's integration (no confirmation, no quit): AgentRemoval's.
    // True when nothing that was to go is left.
    static QCoro::Task<bool> uninstallClaudeCode();
    static QCoro::Task<bool> uninstallCodex();
    static QCoro::Task<bool> uninstallCursor();

    // The MCP server names a removal looks for, in order.
    static const QStringList &serverNames();

    // Paths under the home folder (read afresh on every call).
    static QString serviceSupportFolder();
    static QString siblingSupportFolder();
    static QString serviceDatabase();
    static QString siblingDatabase();

private:
    static QCoro::Task<void> resetAndQuit(std::function<void()> quit);
    static QCoro::Task<void> removeIntegration(std::optional<IntegrationConfig::Harness> harness);
    static void clearUserDefaults();
    static QCoro::Task<void> clearKeychain();
    static void removeLaunchAtLogin();
    static void removeCLISymlink();
    static void removeClaudeSkill();
    static void removeClaudeCodeMCP(const OwnServers::Tool &tool);
    static void removeClaudeCodePermissions();
    static void removeCursorMCP(const OwnServers::Tool &tool);
    static void removeCodexMCP(const OwnServers::Tool &tool);
    static void removeCodexSkill();
    static void removeInvestigationStorage();
    static void removeUpdateCache();
    static void removeMCPEntry(const QString &path, const QString &label, const OwnServers::Tool &tool);
};

} // namespace quellix
