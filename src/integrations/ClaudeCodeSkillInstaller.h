#pragma once

#include "integrations/InstallOutcome.h"
#include "integrations/InstallTicket.h"
#include "integrations/SkillFile.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace quellix {

// The whole Claude Code installation as the user starts it: the plugin (rollout on) or the
// skill file (rollout off), plus the MCP entry and permissions; and the refresh of an
// installed skill. Static only; main thread. Log category "skill".
class ClaudeCodeSkillInstaller {
public:
    ClaudeCodeSkillInstaller() = delete;

    // <home>/.claude/skills/quellix
    static QString skillDirectory();

    // installed, failed or cliTooOld. Concurrent calls share one run.
    static QCoro::Task<InstallOutcome> installClaudeCodeSkill(bool silent);
    // Rewrites an installed skill file, then refreshes the MCP entry (even when the skill
    // could not be written). Nothing happens without a skill folder, also when a removal took
    // it while the skill's text was being fetched.
    static QCoro::Task<> ensureSkillUpdated();

private:
    static QCoro::Task<InstallOutcome> performInstall(QString installFolder, bool silent);
    static QCoro::Task<bool> installToDirectory(QString installFolder, InstallTicket ticket);
    static SkillFile::LogLines skillLogLines();
    static void showSuccessDialog();
    static void showErrorDialog();
};

} // namespace quellix
