/*
 * Builds the launcher's errors: each factory pairs a kind with a finished English description,
 * which goes to the base class, while program and channel stay readable separately.
 */
#include "core/ProcessLaunchError.h"

namespace quellix {

ProcessLaunchError::ProcessLaunchError(Kind kind, QString program, QString channel, QString description)
    : QuellixError(std::move(description)), m_kind(kind), m_program(std::move(program)), m_channel(std::move(channel))
{
}

ProcessLaunchError ProcessLaunchError::failedToStart(const QString &program, const QString &reason)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside the program or reason
    // is left as it stands.
    return {Kind::failedToStart, program, {}, QStringLiteral("Could not start %1: %2").arg(program, reason)};
}

ProcessLaunchError ProcessLaunchError::outputLimitExceeded(const QString &program, const QString &channel, qint64 limit)
{
    // The limit is made a string first so that all three values fit one arg() call.
    return {Kind::outputLimitExceeded, program, channel,
            QStringLiteral("%1 wrote more than %2 bytes to %3").arg(program, QString::number(limit), channel)};
}

ProcessLaunchError ProcessLaunchError::readFailed(const QString &program, const QString &reason)
{
    return {Kind::readFailed, program, {}, QStringLiteral("Reading the output of %1 failed: %2").arg(program, reason)};
}

ProcessLaunchError ProcessLaunchError::cancelled(const QString &program)
{
    // Also reported for runs refused before their child was started.
    return {Kind::cancelled, program, {}, QStringLiteral("The run of %1 was cancelled").arg(program)};
}

ProcessLaunchError ProcessLaunchError::timedOut(const QString &program, std::chrono::milliseconds limit)
{
    // Whole seconds read as seconds, the rest stays exact: 30000 gives "30 s", 1500 gives "1500
    // ms".
    const QString given = limit.count() % 1000 == 0 ? QStringLiteral("%1 s").arg(limit.count() / 1000)
                                                    : QStringLiteral("%1 ms").arg(limit.count());
    return {Kind::timedOut, program, {},
            QStringLiteral("The run of %1 did not finish within %2; it was ended").arg(program, given)};
}

} // namespace quellix
