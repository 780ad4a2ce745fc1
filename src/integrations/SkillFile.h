#pragma once

#include "base/LoggerFactory.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace quellix {

// The skill file ("SKILL.md") that the Claude Code and Codex installers write: exactly the
// tool's "skill" output, written whole and atomically. Called on the main thread; the file is
// written on the agent-file worker.
namespace SkillFile {

// The log lines of one installer.
struct LogLines {
    QString sessionExpired;   // info, when the tool's sign-in has expired
    QString failed;           // error, with the failure attached
    QString written;          // info, followed by the file's path
};

// Fetches the skill text and writes "<folder>/SKILL.md"; true when written. Never throws.
QCoro::Task<bool> write(QString folder, LogLines lines, OLogger log);

} // namespace SkillFile

} // namespace quellix
