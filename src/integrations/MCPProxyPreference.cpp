/*
 * Reads and changes the proxy setting by running one command of the Go tool, without arguments to
 * read and with "true" or "false" to write. A failure is held as an exception pointer, logged
 * after the catch block and turned into a plain bool. A successful write then passes the new value
 * on to the Claude Code integration.
 */
#include "integrations/MCPProxyPreference.h"

#include "base/LoggerFactory.h"
#include "core/GoCommandRunner.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "model/MCPProxyResponse.h"

namespace quellix {

namespace {
const OLogger &proxyLog()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("mcp-proxy"));
    return logger;
}

// Rethrows the stored failure to find its type: a std::exception is attached to the log line,
// while others leave the line alone. The pointer must not be null.
void logFailure(const QString &line, const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        proxyLog().error(line, &error);
    } catch (...) {
        proxyLog().error(line);
    }
}
} // namespace

QCoro::Task<bool> MCPProxyPreference::isEnabled()
{
    std::exception_ptr failure;
    try {
        QCoro::Task<MCPProxyResponse> call = GoCommandRunner::run<MCPProxyResponse>(QStringLiteral("mcp-proxy-json"), {});
        const MCPProxyResponse response = co_await call;
        co_return response.enabled;
    } catch (...) {
        failure = std::current_exception();
    }
    // Success has already returned inside the try, so the failure is set here.
    logFailure(QStringLiteral("Failed to read MCP proxy setting"), failure);
    co_return true;
}

QCoro::Task<bool> MCPProxyPreference::setEnabled(bool enabled)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<MCPProxyResponse> call = GoCommandRunner::run<MCPProxyResponse>(
            QStringLiteral("mcp-proxy-json"), {enabled ? QStringLiteral("true") : QStringLiteral("false")});
        co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logFailure(QStringLiteral("Failed to set MCP proxy setting"), failure);
        co_return false;
    }
    // The caller resumes on its own thread: the main thread for the app's callers.
    QCoro::Task<> block = ClaudeCodeInstaller::syncRemoteMCPBlock(enabled);
    co_await block;
    co_return true;
}

} // namespace quellix
