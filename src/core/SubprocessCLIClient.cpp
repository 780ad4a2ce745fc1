/*
 * Runs the tool as a child process for each call and turns the outcome into text, bytes or a
 * classified error. The public calls only post a job to the launcher thread; there the shared
 * state refuses a subcommand that is still backing off, then a missing executable, and otherwise
 * starts the child and reads the failure markers in its standard error. Rate-limit and unavailable
 * failures are recorded per subcommand in a mutex-guarded table that the next start consults. Jobs
 * share ownership of the state, so a run can finish after its client is gone.
 */
#include "core/SubprocessCLIClient.h"

#include "base/DebugLine.h"
#include "base/LoggerFactory.h"
#include "core/CommandBackoff.h"
#include "core/OutputPreview.h"
#include "core/ProcessLauncher.h"
#include "core/ToolEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <limits>

namespace quellix {

namespace {

// The number after the first "retry_after=": the run of numeric characters and points that
// follows it, read as a decimal number; none when that run is not one.
std::optional<double> parseRetryAfter(const QString &text)
{
    static const QLatin1StringView key("retry_after=");
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return std::nullopt;
    QString digits;
    for (qsizetype i = at + key.size(); i < text.size();) {
        char32_t c = text.at(i).unicode();
        qsizetype width = 1;
        // A numeral outside the basic plane takes two UTF-16 units: they are joined for the test
        // and then skipped together.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        // The scan accepts numerals of any script, so that "12½" is seen whole and rejected below
        // instead of being cut to 12. With "retry_after=2.5s" it stops at the "s" and keeps "2.5".
        if (!QChar::isNumber(c) && c != U'.')
            break;
        digits.append(QStringView(text).mid(i, width));
        i += width;
    }
    bool sawDigit = false;
    int points = 0;
    for (const QChar ch : digits) {
        if (ch == u'.')
            ++points;
        else if (ch >= u'0' && ch <= u'9')
            sawDigit = true;
        else
            return std::nullopt;   // a numeral other than an ASCII digit
    }
    // An empty run or a lone "." has no digit, and "1.2.3" has two points: none of them is a
    // number.
    if (!sawDigit || points > 1)
        return std::nullopt;
    bool ok = false;
    const double seconds = digits.toDouble(&ok);
    // A numeral too large for a double is still a number: infinitely many seconds, which the
    // back-off caps like any other large hint.
    if (!ok)
        return std::numeric_limits<double>::infinity();
    return seconds;
}

QString backoffTimeText(const QDateTime &until)
{
    // The conversion to UTC is what makes the fixed "+0000" true, whatever zone `until` carries.
    return until.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

} // namespace

// What a run needs beyond the client's own lifetime. `lock` guards `backoffs` alone: the
// executable, the callbacks and the clock are set in the client's constructor and not changed
// afterwards, and `environment` has its own lock.
struct SubprocessCLIClient::State : std::enable_shared_from_this<State> {
    OLogger log = LoggerFactory::logger(QStringLiteral("cli"));
    std::optional<QString> binaryURL;
    std::function<void()> onAuthError;
    std::function<void(const QString &)> onUnavailable;
    Clock now;
    QMutex lock;
    QHash<QString, CommandBackoff> backoffs;
    ToolEnvironment environment;

    // Receives a run's outcome on the launcher thread: the child's result after a successful
    // run, or the failure.
    using Finished = std::function<void(const ProcessLauncher::Result *result, std::exception_ptr error)>;

    // On the launcher thread.
    void start(const QString &subcommand, const QStringList &args, const RunControl &control, const Finished &done)
    {
        std::optional<CommandBackoff> entry;
        {
            // The entry is copied out so that the lock is free again before the logging and before
            // `done` runs: QMutex is not recursive, and a `done` that reached the table again
            // would deadlock.
            QMutexLocker locker(&lock);
            const auto it = backoffs.constFind(subcommand);
            if (it != backoffs.constEnd())
                entry = *it;
        }
        // A subcommand still waiting fails with the same kind of error that began the wait. No
        // child is started and the stored entry is left as it was.
        if (entry && entry->isActive(now())) {
            log.debug(QStringLiteral("Command '") + subcommand + QStringLiteral("' skipped \u2014 backoff until ")
                      + backoffTimeText(*entry->backoffUntil));
            done(nullptr, std::make_exception_ptr(entry->reason == CommandBackoff::Reason::unavailable
                                                 ? CLIClientError::unavailable(subcommand)
                                                 : CLIClientError::rateLimited(subcommand)));
            return;
        }
        if (!binaryURL) {
            done(nullptr, std::make_exception_ptr(CLIClientError::binaryNotFound()));
            return;
        }

        // The subcommand is the child's first argument, ahead of the caller's. A child that passes
        // an output limit is killed and comes back as a ProcessLaunchError, not as a result with
        // shortened output.
        ProcessLauncher::Command command{*binaryURL, QStringList{subcommand} + args, environment.current(), stdoutLimit,
                                         stderrLimit};

        ProcessLauncher::instance().start(
            std::move(command), control, [self = shared_from_this(), subcommand, done](ProcessLauncher::Outcome outcome) {
                // Launcher failures (not started, cancelled, timed out) are passed on unchanged.
                // They say nothing about the service behind the tool, so they neither set nor
                // reset a back-off.
                if (const auto *error = std::get_if<ProcessLaunchError>(&outcome)) {
                    done(nullptr, std::make_exception_ptr(*error));
                    return;
                }
                const auto &result = std::get<ProcessLauncher::Result>(outcome);
                // Only classify() stands inside the try block. Were the successful `done` in it
                // too, an exception thrown by `done` would be caught here and `done` called a
                // second time.
                try {
                    self->classify(subcommand, result);
                } catch (...) {
                    done(nullptr, std::current_exception());
                    return;
                }
                // The pointer leads into `outcome`, which ends with this lambda: a receiver must
                // copy what it keeps.
                done(&result, nullptr);
            });
    }

    // Returns when the run succeeded; throws the classified failure.
    void classify(const QString &subcommand, const ProcessLauncher::Result &result)
    {
        const QString standardError = QString::fromUtf8(result.standardError);
        // Breadcrumbs travel with crash reports: the line shows the text with its credentials
        // masked. Masking reads the whole text, so it is done only when the line is kept.
        if (!standardError.isEmpty())
            debugLine(log, [&] { return QStringLiteral("CLI stderr: ") + OutputPreview::ofStandardError(subcommand, standardError); });

        // Success is judged by the exit alone, so markers in the standard error of a run that
        // ended with 0 have no effect. The lookup uses find() rather than [], which would add an
        // entry for every subcommand that never failed.
        if (!result.crashed && result.exitCode == 0) {
            QMutexLocker locker(&lock);
            const auto it = backoffs.find(subcommand);
            if (it != backoffs.end())
                it->reset();
            return;
        }

        // A child ended by a signal is reported as -1, whatever its exitCode holds.
        const qint32 status = result.crashed ? -1 : result.exitCode;
        log.error(QStringLiteral("Command '") + subcommand + QStringLiteral("' failed with status ")
                  + QString::number(status));

        // An expired login does not end the classification: the callback is told, and the checks
        // below still choose the error. With no other marker the run fails as commandFailed.
        if (CLIClientError::indicatesAuthExpiry(standardError)) {
            log.info(QStringLiteral("Auth error detected, triggering re-auth"));
            if (onAuthError)
                onAuthError();
        }
        // Tested before "UNAVAILABLE", so an output holding both markers counts as rate limited
        // and its retry hint is used.
        if (standardError.contains(QLatin1StringView("RATE_LIMITED"))) {
            const CommandBackoff entry =
                recordBackoff(subcommand, CommandBackoff::Reason::rateLimited, parseRetryAfter(standardError));
            log.error(QStringLiteral("Command '") + subcommand + QStringLiteral("' rate limited \u2014 backing off for ")
                      + QString::number(secondsLeft(entry)) + QStringLiteral("s (attempt ")
                      + QString::number(entry.consecutiveRateLimits) + QStringLiteral(")"));
            throw CLIClientError::rateLimited(subcommand);
        }
        if (standardError.contains(QLatin1StringView("UNAVAILABLE"))) {
            // Goes through the same recording as a rate limit, but without a hint; the reason
            // stored with it makes later refusals say "unavailable".
            const CommandBackoff entry = recordBackoff(subcommand, CommandBackoff::Reason::unavailable, std::nullopt);
            log.info(QStringLiteral("Command '") + subcommand + QStringLiteral("' unavailable (503) \u2014 backing off for ")
                     + QString::number(secondsLeft(entry)) + QStringLiteral("s"));
            // recordBackoff() has released the lock by now, so the callback runs with the wait
            // already stored and the table free.
            if (onUnavailable)
                onUnavailable(subcommand);
            throw CLIClientError::unavailable(subcommand);
        }
        // Some failures leave standard error empty; the standard output is then the only
        // explanation there is.
        throw CLIClientError::commandFailed(subcommand, status,
                                            standardError.isEmpty() ? QString::fromUtf8(result.standardOutput)
                                                                    : standardError);
    }

    CommandBackoff recordBackoff(const QString &subcommand, CommandBackoff::Reason reason, std::optional<double> retryAfter)
    {
        // The clock is supplied by the caller, so it is read before the lock is taken. The first
        // failure of a subcommand creates its entry through [], and the copy returned can be read
        // without the lock.
        const QDateTime at = now();
        QMutexLocker locker(&lock);
        CommandBackoff &entry = backoffs[subcommand];
        entry.reason = reason;
        entry.recordRateLimit(retryAfter, at);
        return entry;
    }

    // Whole seconds from now to the end of the back-off, truncated toward zero.
    qint64 secondsLeft(const CommandBackoff &entry) const
    {
        // The clock is read anew here, so a wait of 30 s logged 2 ms after it was recorded shows
        // as 29.
        return entry.backoffUntil ? now().msecsTo(*entry.backoffUntil) / 1000 : 0;
    }
};

SubprocessCLIClient::SubprocessCLIClient(std::optional<QString> binaryURL, std::function<void()> onAuthError,
                                         std::function<void(const QString &)> onUnavailable, Clock clock)
    : m_state(std::make_shared<State>())
{
    m_state->binaryURL = std::move(binaryURL);
    m_state->onAuthError = std::move(onAuthError);
    m_state->onUnavailable = std::move(onUnavailable);
    m_state->now = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
}

std::optional<QString> SubprocessCLIClient::bundledBinaryURL()
{
    // Without an application object Qt cannot tell the executable's folder.
    if (!QCoreApplication::instance())
        return std::nullopt;
    return binaryURLBeside(QCoreApplication::applicationDirPath());
}

std::optional<QString> SubprocessCLIClient::binaryURLBeside(const QString &executableDir)
{
    const QDir toolDir(executableDir + QStringLiteral("/../lib/quellix-desktop"));
    // An empty folder would turn the path into "/../lib/quellix-desktop", which starts at the file
    // system's root, so it is refused even if that exists.
    if (executableDir.isEmpty() || !toolDir.exists())
        return std::nullopt;
    // The path is made absolute and its ".." removed: "/opt/q/bin" gives
    // "/opt/q/lib/quellix-desktop/quellix".
    return QDir::cleanPath(toolDir.absoluteFilePath(QStringLiteral("quellix")));
}

const std::optional<QString> &SubprocessCLIClient::binaryURL() const
{
    return m_state->binaryURL;
}

// Wraps the callback form in a task. The error is looked at first, because a failed run also
// delivers a string, an empty one.
QCoro::Task<QString> SubprocessCLIClient::run(QString subcommand, QStringList args, RunControl control)
{
    return awaitCall(OffThreadCall<QString>(
        &dispatchInline, [this, subcommand = std::move(subcommand), args = std::move(args),
                          control = std::move(control)](Completion<QString> completion) {
            startRun(subcommand, args, control, [completion](QString output, std::exception_ptr error) {
                if (error)
                    completion.reject(std::move(error));
                else
                    completion.resolve(std::move(output));
            });
        }));
}

void SubprocessCLIClient::startRun(QString subcommand, QStringList args, RunControl control, RunDone done)
{
    // The job captures the state and not the client, and owns its copies of the arguments, since
    // the caller has moved on by the time it runs.
    ProcessLauncher::dispatch([state = m_state, subcommand = std::move(subcommand), args = std::move(args),
                               control = std::move(control), done = std::move(done)] {
        state->start(subcommand, args, control, [done](const ProcessLauncher::Result *result, std::exception_ptr error) {
            done(result ? QString::fromUtf8(result->standardOutput) : QString(), std::move(error));
        });
    });
}

void SubprocessCLIClient::startDecodingRun(QString subcommand, QStringList args, RunControl control, BytesDone done)
{
    ProcessLauncher::dispatch([state = m_state, subcommand = std::move(subcommand), args = std::move(args),
                               control = std::move(control), done = std::move(done)] {
        state->start(subcommand, args, control, [done](const ProcessLauncher::Result *result, std::exception_ptr error) {
            // A null result marks a failure; only then does `error` hold something.
            if (!result) {
                done({}, std::move(error));
                return;
            }
            // The bytes as they are when they are UTF-8, which is what the tool prints; otherwise
            // what the text of the run would hold (U+FFFD for each invalid sequence), as UTF-8.
            const QByteArray &bytes = result->standardOutput;
            // Valid output is handed on without the decoding and encoding again that a trip
            // through QString costs; QByteArray shares its data, so large output is not duplicated
            // either.
            done(QUtf8StringView(bytes).isValidUtf8() ? bytes : QString::fromUtf8(bytes).toUtf8(), nullptr);
        });
    });
}

} // namespace quellix
