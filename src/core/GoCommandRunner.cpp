/*
 * Keeps one tool client in a mutex-guarded slot and passes runs and pulses on to it. client()
 * hands out a shared_ptr copy and releases the lock before the run starts, so replacing the client
 * through bootstrap() affects later calls only. The error helpers recognise expired sign-ins and
 * log failed decodes.
 */
#include "core/GoCommandRunner.h"

#include "core/OutputPreview.h"
#include "core/SubprocessCLIClient.h"

#include <QMutex>
#include <QMutexLocker>

namespace quellix {

namespace {
QMutex g_slotLock;
std::shared_ptr<CLIClient> g_client;
} // namespace

void GoCommandRunner::bootstrap(std::shared_ptr<CLIClient> client)
{
    QMutexLocker locker(&g_slotLock);
    g_client = std::move(client);
}

std::shared_ptr<CLIClient> GoCommandRunner::client()
{
    QMutexLocker locker(&g_slotLock);
    // Made while the lock is held, so simultaneous first callers share one fallback. QMutex is not
    // recursive here: the SubprocessCLIClient constructor must not call back into this slot.
    if (!g_client)
        g_client = std::make_shared<SubprocessCLIClient>(SubprocessCLIClient::bundledBinaryURL());
    return g_client;
}

QCoro::Task<QString> GoCommandRunner::run(QString subcommand, QStringList args, RunControl control)
{
    const std::shared_ptr<CLIClient> registered = client();   // held until the run ends
    QCoro::Task<QString> textRun = registered->run(std::move(subcommand), std::move(args), std::move(control));
    co_return co_await textRun;
}

void GoCommandRunner::sendPulse(QString milestone, QMap<QString, QString> metadata)
{
    client()->sendPulse(std::move(milestone), std::move(metadata));
}

bool GoCommandRunner::isAuthError(const std::exception &error)
{
    const auto *ours = dynamic_cast<const CLIClientError *>(&error);
    return ours && ours->isAuthExpiry();
}

bool GoCommandRunner::isAuthError(const std::exception_ptr &error)
{
    // An exception_ptr can only be examined by rethrowing it; a null pointer and exceptions not
    // derived from std::exception both give false.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isAuthError(e);
    } catch (...) {
    }
    return false;
}

std::optional<QString> GoCommandRunner::binaryURL()
{
    return SubprocessCLIClient::bundledBinaryURL();
}

const OLogger &GoCommandRunner::log()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("cli"));
    return logger;
}

void GoCommandRunner::logDecodeFailure(const CLIClientError &error)
{
    log().error(QStringLiteral("Decode failed for '") + error.command() + QStringLiteral("' as ") + error.type()
                + QStringLiteral(": ") + OutputPreview::redact(error.errorDescription().value_or(QString()))
                + QStringLiteral(". stdout preview: ")
                + error.stdoutPreview());
}

} // namespace quellix
