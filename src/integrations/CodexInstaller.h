#pragma once

#include "integrations/AgentConfigFile.h"
#include "integrations/InstallOutcome.h"
#include "integrations/InstallTicket.h"
#include "integrations/OwnServers.h"
#include "integrations/SkillFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace quellix {

// The service's integration in Codex: its server block in ".codex/config.toml" (edited by the
// document's structure, with one backup of the replaced text) and the plugin or the skill
// file. Static only; the entry points run on the main thread and hand the file work to the
// agent-file worker; the synchronous file operations may run on any thread. Log category
// "codex".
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
    static QCoro::Task<> ensureMCPUpdated();
    static QCoro::Task<> ensureSkillUpdated();
    // config.toml parses and holds a server under the current or a legacy name.
    static bool hasServer();
    // True when config.toml holds the fresh block afterwards (also when nothing needed writing).
    // A file that cannot be read or parsed, or that cannot be edited without changing other
    // settings, is left as it was.
    static bool installMCPConfig();
    // What removeServerBlocks() found and did.
    struct ConfigRemoval {
        enum class Result {
            fileMissing, // no config.toml
            failed,      // not readable as UTF-8, not TOML, not safely editable, or a write failed
            notPresent,  // no block of any of the names
            removed,     // the blocks `removed` are gone; the old text was backed up first
        };
        Result result = Result::fileMissing;
        QStringList removed;
        QStringList kept; // listed names left in place: their servers are not the app's
        QString error;
    };
    // Removes, of the servers of the listed `names` (tables, sub-tables, inline and dotted
    // entries), the first one present, and every other server, listed or not, whose command
    // runs the app's tool (`tool`); drops the blank lines left at both ends (a blank result
    // becomes empty; every line that stays keeps its line break, or its lack of one) and writes
    // the text after a backup of the old text. A text that is not TOML or cannot be edited
    // safely is left alone. With Pass::check nothing is written: the result says what the
    // removal would do, and `failed` also when the file could not be written.
    static ConfigRemoval removeServerBlocks(const QStringList &names, const OwnServers::Tool &tool,
                                            AgentConfigFile::Pass pass = AgentConfigFile::Pass::apply);

    // Backs the old text up (with the configuration's mode) and writes the new text; false
    // with `error` when a write failed.
    static bool writeConfig(const QString &newText, const std::optional<QString> &oldText, const QString &path,
                            QString *error);

private:
    static QCoro::Task<InstallOutcome> performInstall(bool silent);
    static QCoro::Task<bool> ensureCodexDir(bool silent);
    static QCoro::Task<bool> installSkillToDirectory(InstallTicket ticket);
    static SkillFile::LogLines skillLogLines();
    // Backs the old text up (with the configuration's mode) and writes the new text; false
    // with `error` when a write failed.
    static bool writeConfig(const QByteArray &newText, const std::optional<QByteArray> &oldText, const QString &path,
                            QString *error);
    static void showSuccessDialog();
    static void showErrorDialog();
};

} // namespace quellix
