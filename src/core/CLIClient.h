#pragma once

#include "core/CLIClientError.h"
#include "core/OffThreadCall.h"
#include "core/RunControl.h"
#include "model/JsonDecode.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

namespace quellix {

namespace detail {
template <typename T>
struct ToolOutputDecoder {
    static T decode(const QByteArray &bytes) { return json::decodeDocument<T>(bytes); }
};
// An optional record: a printed `null` gives none; anything else must decode as the record.
template <typename T>
struct ToolOutputDecoder<std::optional<T>> {
    static std::optional<T> decode(const QByteArray &bytes) { return json::decodeOptionalDocument<T>(bytes); }
};

QString readableTypeName(const std::type_info &type);
// invalidUTF8 when the text cannot be turned into UTF-8 without loss (unpaired surrogates).
QByteArray utf8OrThrow(const QString &command, const QString &output);
// decodeFailed, its preview made from the output `utf8`.
[[noreturn]] void throwDecodeFailed(const QString &command, const QString &type, const QByteArray &utf8,
                                    std::exception_ptr underlying);

// Decodes the output's UTF-8 bytes as they are: no round trip through text.
template <typename T>
T decodeToolOutput(const QString &command, const QByteArray &utf8)
{
    try {
        return ToolOutputDecoder<T>::decode(utf8);
    } catch (const std::exception &) {
        throwDecodeFailed(command, readableTypeName(typeid(T)), utf8, std::current_exception());
    }
}
} // namespace detail

// Runs the service's command-line tool. The one operation runs a subcommand with its
// arguments and returns what the tool printed on standard output; a caller that wants a
// record uses the decoding form run<T>. Clients are held by shared_ptr (a pulse keeps its
// client alive until it ends).
class CLIClient : public std::enable_shared_from_this<CLIClient> {
public:
    // Receives a run's outcome: the standard output, or the failure (then `error` is set).
    using RunDone = std::function<void(QString output, std::exception_ptr error)>;
    // The same, with the standard output as UTF-8 bytes.
    using BytesDone = std::function<void(QByteArray output, std::exception_ptr error)>;

    virtual ~CLIClient() = default;

    virtual QCoro::Task<QString> run(QString subcommand, QStringList args, RunControl control = {}) = 0;

    // Runs the subcommand and decodes its standard output as T (a record with
    // `static T fromJson(const json::Value &, const QString &path)`, or std::optional of one
    // when the tool may print `null`). Decoding happens off the main thread (a small output on
    // the thread the run ends on when that is a worker, else the global pool); the caller resumes
    // once, in its own context. Tool failures pass through unchanged; output that is not T
    // fails with CLIClientError::decodeFailed.
    template <typename T>
    QCoro::Task<T> run(QString subcommand, QStringList args, RunControl control = {});

    // Fire-and-forget telemetry: runs "pulse" <milestone> [--meta key=value]... in the
    // background under its own time limit. Returns at once; the outcome is discarded and a
    // failure stays silent.
    void sendPulse(QString milestone, QMap<QString, QString> metadata = {});

    std::chrono::milliseconds pulseTimeLimit() const { return m_pulseTimeLimit; }
    void setPulseTimeLimit(std::chrono::milliseconds limit) { m_pulseTimeLimit = limit; }

    // Starts a run and hands its outcome to `done`, which must not block. The building block
    // of the decoding run and of pulses; called on the caller's thread. The default awaits
    // run() and calls `done` where that resumes; SubprocessCLIClient calls `done` straight from
    // its launcher thread, so that a decoding run wakes its caller only once.
    virtual void startRun(QString subcommand, QStringList args, RunControl control, RunDone done);

    // Starts the run of a decoding run: `done` gets the standard output as UTF-8 bytes. The
    // default takes startRun's text and converts it (invalidUTF8 when it has no UTF-8 form);
    // SubprocessCLIClient hands over the captured bytes without a round trip through text.
    virtual void startDecodingRun(QString subcommand, QStringList args, RunControl control, BytesDone done);

private:
    std::chrono::milliseconds m_pulseTimeLimit{std::chrono::seconds(30)};
};

namespace detail {
// Outputs up to this size are decoded where the run's outcome arrives when that is a worker
// thread (the launcher thread): a few microseconds of its time against waking a pool thread.
inline constexpr qsizetype inlineDecodeLimit = 16 * 1024;

// True on a thread other than the application's main thread.
bool offTheMainThread();

// The decoding run as one awaitable: the run's outcome is decoded off the main thread (where it
// arrives when it is small and that is a worker thread, else on the pool), and only then goes
// back to the caller.
template <typename T>
OffThreadCall<T> decodingRun(CLIClient *client, QString subcommand, QStringList args, RunControl control)
{
    return OffThreadCall<T>(&dispatchInline, [client, subcommand = std::move(subcommand), args = std::move(args),
                                              control = std::move(control)](Completion<T> completion) {
        client->startDecodingRun(subcommand, args, control, [subcommand, completion](QByteArray output, std::exception_ptr error) {
            if (error) {
                completion.reject(std::move(error));
                return;
            }
            const bool small = output.size() <= inlineDecodeLimit;
            auto decode = [subcommand, completion, output = std::move(output)] {
                try {
                    completion.resolve(decodeToolOutput<T>(subcommand, output));
                } catch (...) {
                    completion.reject(std::current_exception());
                }
            };
            if (small && offTheMainThread())
                decode();
            else
                dispatchToWorkerPool(std::move(decode));
        });
    });
}
} // namespace detail

template <typename T>
QCoro::Task<T> CLIClient::run(QString subcommand, QStringList args, RunControl control)
{
    return awaitCall(detail::decodingRun<T>(this, std::move(subcommand), std::move(args), std::move(control)));
}

} // namespace quellix
