/*
 * Puts the tool's skill text into SKILL.md in three awaited steps: make the folder on the
 * agent-file worker, fetch the text, then write it on the worker. A step that fails logs its own
 * line and ends the installation with false. Both worker jobs ask the ticket first, because a
 * removal can run between them.
 */
#include "integrations/SkillFile.h"

#include "core/GoCommandRunner.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AgentFileWorker.h"

#include <QDir>

namespace quellix {

// The parameters are taken by value so that they outlive the suspension while the tool runs.
QCoro::Task<std::optional<QByteArray>> SkillFile::fetch(LogLines lines, OLogger log)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> call = GoCommandRunner::run(QStringLiteral("skill"), {});
        const QString text = co_await call;
        co_return text.toUtf8();
    } catch (...) {
        failure = std::current_exception();
    }
    // An expired sign-in is logged as information, without the exception; other failures are
    // errors.
    if (GoCommandRunner::isAuthError(failure)) {
        log.info(lines.sessionExpired);
    } else {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            log.error(lines.failed, &error);
        } catch (...) {
            log.error(lines.failed);
        }
    }
    co_return std::nullopt;
}

bool SkillFile::writeNow(const QString &folder, const QByteArray &text, const LogLines &lines, const OLogger &log)
{
    // The folder is not made here; install() does that in its earlier job.
    const QString target = folder + QStringLiteral("/SKILL.md");
    QString writeError;
    if (!AgentConfigFile::writeAtomically(target, text, &writeError)) {
        const AgentConfigFile::FileError error(writeError);
        log.error(lines.failed, &error);
        return false;
    }
    log.info(lines.written + target);
    return true;
}

QCoro::Task<bool> SkillFile::install(QString folder, LogLines lines, OLogger log, InstallTicket ticket)
{
    QCoro::Task<bool> making = AgentFileWorker::run([folder, lines, log, ticket] {
        if (!ticket.stillWanted()) {
            log.info(lines.uninstalledMeanwhile);
            return false;
        }
        // mkpath also succeeds for a folder that already exists, so a repeated installation
        // carries on.
        if (QDir().mkpath(folder))
            return true;
        const AgentConfigFile::FileError error(QStringLiteral("Could not create ") + folder);
        log.error(lines.createFailed, &error);
        return false;
    });
    if (!co_await making)
        co_return false;
    QCoro::Task<std::optional<QByteArray>> fetching = fetch(lines, log);
    const std::optional<QByteArray> text = co_await fetching;
    // Tests for a missing value, not for empty text: an empty skill would still be written.
    if (!text)
        co_return false;
    QCoro::Task<bool> writing = AgentFileWorker::run([folder, bytes = *text, lines, log, ticket] {
        // The removal may have run while the tool gave the text: it took the folder, and the
        // skill must not come back without the rest of the integration.
        if (!ticket.stillWanted()) {
            log.info(lines.uninstalledMeanwhile);
            return false;
        }
        return writeNow(folder, bytes, lines, log);
    });
    const bool written = co_await writing;
    co_return written;
}

} // namespace quellix
