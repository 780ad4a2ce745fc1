#pragma once

#include "integrations/InstallOutcome.h"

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
    // Removes the servers `names` (tables, sub-tables, inline and dotted entries), with a
    // backup of the old text. True when config.toml holds none of them afterwards (also when
    // there is no file or nothing to remove); a file that cannot be read, parsed or edited
    // safely is left as it was.
    static bool removeServers(const QStringList &names);

    // What removeServerBlocks() found and did.
    struct ConfigRemoval {
        enum class Result {
            fileMissing, // no config.toml
            failed,      // not readable as UTF-8, not TOML, not safely editable, or a write failed
            notPresent,  // no block of any of the names
            removed,     // the blocks are gone; the old text was backed up first
        };
        Result result = Result::fileMissing;
        QString error;
    };
    // Removes the servers `names` as removeServers() does, trims the text at both ends (ending
    // it with one line feed; a blank result becomes empty) and writes it after a backup of the
    // old text. A text that is not TOML or cannot be edited safely is left alone.
    static ConfigRemoval removeServerBlocks(const QStringList &names);

    // Backs the old text up (with the configuration's mode) and writes the new text; false
    // with `error` when a write failed.
    static bool writeConfig(const QString &newText, const std::optional<QString> &oldText, const QString &path,
                            QString *error);

private:
    static ConfigRemoval removeBlocks(const QStringList &names, bool trim);
    static QCoro::Task<InstallOutcome> performInstall(bool silent);
    static bool ensureCodexDir(bool silent);
    static QCoro::Task<bool> installSkillToDirectory();
    static QCoro::Task<bool> writeSkillFile(QString folder);
    // Backs the old text up (with the configuration's mode) and writes the new text; false
    // with `error` when a write failed.
    static bool writeConfig(const QByteArray &newText, const std::optional<QByteArray> &oldText, const QString &path,
                            QString *error);
    static void showSuccessDialog();
    static void showErrorDialog();
};

} // namespace quellix
