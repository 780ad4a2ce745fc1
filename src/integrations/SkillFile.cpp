#include "integrations/SkillFile.h"

#include "core/GoCommandRunner.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AgentFileWorker.h"

namespace quellix {

QCoro::Task<bool> SkillFile::write(QString folder, LogLines lines, OLogger log)
{
    const QString target = folder + QStringLiteral("/SKILL.md");
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> call = GoCommandRunner::run(QStringLiteral("skill"), {});
        const QString text = co_await call;
        QCoro::Task<QString> write = AgentFileWorker::run([target, bytes = text.toUtf8()] {
            QString writeError;
            return AgentConfigFile::writeAtomically(target, bytes, &writeError) ? QString() : writeError;
        });
        const QString writeError = co_await write;
        if (!writeError.isNull())
            throw AgentConfigFile::FileError(writeError);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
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
        co_return false;
    }
    log.info(lines.written + target);
    co_return true;
}

} // namespace quellix
