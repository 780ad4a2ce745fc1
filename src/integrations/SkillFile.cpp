#include "integrations/SkillFile.h"

#include "core/GoCommandRunner.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AgentFileWorker.h"

namespace quellix {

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

QCoro::Task<bool> SkillFile::write(QString folder, LogLines lines, OLogger log)
{
    QCoro::Task<std::optional<QByteArray>> fetching = fetch(lines, log);
    const std::optional<QByteArray> text = co_await fetching;
    if (!text)
        co_return false;
    QCoro::Task<bool> writing =
        AgentFileWorker::run([folder, bytes = *text, lines, log] { return writeNow(folder, bytes, lines, log); });
    const bool written = co_await writing;
    co_return written;
}

} // namespace quellix
