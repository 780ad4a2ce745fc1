#pragma once

#include "integrations/InstallOutcome.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace quellix {

// The service's integration in Codex: its server block in ".codex/config.toml" (edited as
// text, with one backup of the replaced text) and the plugin or the skill file. Static only;
// main thread. Log category "codex".
class CodexInstaller {
public:
    CodexInstaller() = delete;

    static QString codexDirectory();
    static QString configPath();
    static QString skillDirectory();
    // The configuration path with ".quellix.bak" appended.
    static QString backupPath(const QString &configPath);

    // installed, failed, unavailable (silent, no ".codex") or cliTooOld. Concurrent calls
    // share one run.
    static QCoro::Task<InstallOutcome> installCodex(bool silent);
    // Rewrites an existing block (current or legacy name); adds none.
    static void ensureMCPUpdated();
    static QCoro::Task<> ensureSkillUpdated();
    // A line of config.toml starts with a header of the current or a legacy name.
    static bool hasServer();
    // True when config.toml holds the fresh block afterwards (also when nothing needed writing).
    static bool installMCPConfig();

    // Backs the old text up (with the configuration's mode) and writes the new text; false
    // with `error` when a write failed.
    static bool writeConfig(const QString &newText, const std::optional<QString> &oldText, const QString &path,
                            QString *error);

private:
    static QCoro::Task<InstallOutcome> performInstall(bool silent);
    static bool ensureCodexDir(bool silent);
    static QCoro::Task<bool> installSkillToDirectory();
    static QCoro::Task<bool> writeSkillFile(QString folder);
    static void showSuccessDialog();
    static void showErrorDialog();
};

} // namespace quellix
