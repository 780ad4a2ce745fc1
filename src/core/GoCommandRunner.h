#pragma once

#include "base/LoggerFactory.h"
#include "core/CLIClient.h"

#include <memory>
#include <optional>

namespace quellix {

// The process-wide holder of the registered tool client, through which repositories,
// tasks and installers run the tool. Static only.
class GoCommandRunner {
public:
    GoCommandRunner() = delete;

    // Holds `client` from now on, dropping the one held so far. Called once at launch,
    // before anything runs the tool. nullptr empties the slot (the next use makes the fallback).
    static void bootstrap(std::shared_ptr<CLIClient> client);

    // The tool's standard output as text; every error passes through unchanged.
    static QCoro::Task<QString> run(QString subcommand, QStringList args, RunControl control = {});

    // The decoding run on the registered client (fetched once per call). A decodeFailed is
    // logged once at error level (no capture) and rethrown unchanged.
    template <typename T>
    static QCoro::Task<T> run(QString subcommand, QStringList args, RunControl control = {});

    static void sendPulse(QString milestone, QMap<QString, QString> metadata = {});

    // True for a CLIClientError whose isAuthExpiry() is true.
    static bool isAuthError(const std::exception &error);
    static bool isAuthError(const std::exception_ptr &error);

    // Where the installed tool is (SubprocessCLIClient::bundledBinaryURL()).
    static std::optional<QString> binaryURL();

    static const OLogger &log();

private:
    // The registered client, or a fallback SubprocessCLIClient without callbacks.
    static std::shared_ptr<CLIClient> client();
    static void logDecodeFailure(const CLIClientError &error);
};

template <typename T>
QCoro::Task<T> GoCommandRunner::run(QString subcommand, QStringList args, RunControl control)
{
    const std::shared_ptr<CLIClient> registered = client();
    QCoro::Task<T> decodingRun = registered->template run<T>(std::move(subcommand), std::move(args), std::move(control));
    try {
        co_return co_await decodingRun;
    } catch (const CLIClientError &error) {
        if (error.kind() == CLIClientError::Kind::decodeFailed)
            logDecodeFailure(error);
        throw;
    }
}

} // namespace quellix
