#pragma once

#include "base/LoggerFactory.h"
#include "integrations/InstallTicket.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace quellix {

// The skill file ("SKILL.md") that the Claude Code and Codex installers write: exactly the
// tool's "skill" output, written whole and atomically. The text is fetched on the main thread
// (the tool runs off it); the file is written on the agent-file worker.
namespace SkillFile {

// The log lines of one installer.
struct LogLines {
    QString sessionExpired;   // info, when the tool's sign-in has expired
    QString failed;           // error, with the failure attached
    QString written;          // info, followed by the file's path
    QString createFailed = {};         // error, with the failure attached: the folder could not be made
    QString uninstalledMeanwhile = {}; // info: a removal ran after the installation began
};

// The skill's text from the tool; none after a logged failure. Never throws.
QCoro::Task<std::optional<QByteArray>> fetch(LogLines lines, OLogger log);

// Writes `text` to "<folder>/SKILL.md" on the calling thread (the agent-file worker) and logs
// the outcome; true when written.
bool writeNow(const QString &folder, const QByteArray &text, const LogLines &lines, const OLogger &log);

// An installation's skill: makes `folder` (with its parents), fetches the text and writes
// "<folder>/SKILL.md", the folder and the file each in a job of the agent-file worker that
// first asks `ticket` whether the installation is still wanted (a removal of the agent that
// ran meanwhile wins: nothing is made or written). True when written.
QCoro::Task<bool> install(QString folder, LogLines lines, OLogger log, InstallTicket ticket);

} // namespace SkillFile

} // namespace quellix
