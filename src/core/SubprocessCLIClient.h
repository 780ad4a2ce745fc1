#pragma once

#include "core/CLIClient.h"

#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>

namespace quellix {

// The tool client: runs the tool's executable as a child process through the
// ProcessLauncher (off the caller's thread, no shell, the null device as standard input,
// the app's environment plus "HOME" and "QUELLIX_UI_MODE"), classifies an unsuccessful run
// by the markers in its standard error, and backs a subcommand off after rate-limit or
// unavailable failures. The two callbacks are called on the launcher thread and must not block.
class SubprocessCLIClient : public CLIClient {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 stdoutLimit = 10 * 1024 * 1024;
    static constexpr qint64 stderrLimit = 1024 * 1024;

    // `clock` gives the current time for the back-off (UTC now when empty).
    explicit SubprocessCLIClient(std::optional<QString> binaryURL, std::function<void()> onAuthError = {},
                                 std::function<void(const QString &)> onUnavailable = {}, Clock clock = {});

    // <dir of the running executable>/../lib/quellix-desktop/quellix; none when that folder
    // does not exist. Worked out afresh on every call; the file itself is not checked.
    static std::optional<QString> bundledBinaryURL();
    // The same, beside the executable folder `executableDir`.
    static std::optional<QString> binaryURLBeside(const QString &executableDir);

    const std::optional<QString> &binaryURL() const;

    // Fails with CLIClientError (rateLimited / unavailable inside a back-off, binaryNotFound,
    // or the classified failure) or with the launcher's ProcessLaunchError, unchanged.
    QCoro::Task<QString> run(QString subcommand, QStringList args, RunControl control = {}) override;
    using CLIClient::run;

    // Post the run to the launcher thread; `done` is called there.
    void startRun(QString subcommand, QStringList args, RunControl control, RunDone done) override;
    void startDecodingRun(QString subcommand, QStringList args, RunControl control, BytesDone done) override;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quellix
