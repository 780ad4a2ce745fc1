#pragma once

#include "base/QuellixError.h"

#include <chrono>

namespace quellix {

// A failure of the process launcher itself, as opposed to a child that ran and failed.
// The tool client passes it through unchanged (no CLIClientError, no log line, no back-off).
class ProcessLaunchError : public QuellixError {
public:
    enum class Kind {
        failedToStart,        // the executable could not be started
        outputLimitExceeded,  // an output passed its bound; the child was killed
        readFailed,           // reading an output failed; the child was killed
        cancelled,            // the caller cancelled, or the app is quitting; the child's group was terminated
        timedOut,             // the deadline (the caller's or the default) passed; the child was terminated
    };

    static ProcessLaunchError failedToStart(const QString &program, const QString &reason);
    static ProcessLaunchError outputLimitExceeded(const QString &program, const QString &channel, qint64 limit);
    static ProcessLaunchError readFailed(const QString &program, const QString &reason);
    static ProcessLaunchError cancelled(const QString &program);
    // `limit`: the time the run was given, named in the description.
    static ProcessLaunchError timedOut(const QString &program, std::chrono::milliseconds limit);

    Kind kind() const { return m_kind; }
    const QString &program() const { return m_program; }
    // "stdout" or "stderr" for outputLimitExceeded, else empty.
    const QString &channel() const { return m_channel; }

private:
    ProcessLaunchError(Kind kind, QString program, QString channel, QString description);
    Kind m_kind;
    QString m_program;
    QString m_channel;
};

} // namespace quellix
