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
[[noreturn]] void throwDecodeFailed(const QString &command, const QString &type, const QString &output,
                                    std::exception_ptr underlying);

template <typename T>
T decodeToolOutput(const QString &command, const QString &output)
{
    const QByteArray bytes = utf8OrThrow(command, output);
    try {
        return ToolOutputDecoder<T>::decode(bytes);
    } catch (const std::exception &) {
        throwDecodeFailed(command, readableTypeName(typeid(T)), output, std::current_exception());
    }
}
// Decodes on the global pool; the awaiting caller resumes in its own context.
template <typename T>
OffThreadCall<T> decodeOnWorkerPool(QString command, QString output)
{
    return OffThreadCall<T>(&dispatchToWorkerPool,
                            [command = std::move(command), output = std::move(output)](Completion<T> completion) {
                                try {
                                    completion.resolve(decodeToolOutput<T>(command, output));
                                } catch (...) {
                                    completion.reject(std::current_exception());
                                }
                            });
}
} // namespace detail

// Runs the service's command-line tool. The one operation runs a subcommand with its
// arguments and returns what the tool printed on standard output; a caller that wants a
// record uses the decoding form run<T>. Clients are held by shared_ptr (a pulse keeps its
// client alive until it ends).
class CLIClient : public std::enable_shared_from_this<CLIClient> {
public:
    virtual ~CLIClient() = default;

    virtual QCoro::Task<QString> run(QString subcommand, QStringList args, RunControl control = {}) = 0;

    // Runs the subcommand and decodes its standard output as T (a record with
    // `static T fromJson(const QJsonValue &, const QString &path)`, or std::optional of one
    // when the tool may print `null`). Decoding happens off the caller's thread; the caller
    // resumes in its own context. Tool failures pass through unchanged; output that is not
    // T fails with CLIClientError::decodeFailed.
    template <typename T>
    QCoro::Task<T> run(QString subcommand, QStringList args, RunControl control = {});

    // Fire-and-forget telemetry: runs "pulse" <milestone> [--meta key=value]... in the
    // background under its own time limit. Returns at once; the outcome is discarded and a
    // failure stays silent.
    void sendPulse(QString milestone, QMap<QString, QString> metadata = {});

    std::chrono::milliseconds pulseTimeLimit() const { return m_pulseTimeLimit; }
    void setPulseTimeLimit(std::chrono::milliseconds limit) { m_pulseTimeLimit = limit; }

private:
    std::chrono::milliseconds m_pulseTimeLimit{std::chrono::seconds(30)};
};

template <typename T>
QCoro::Task<T> CLIClient::run(QString subcommand, QStringList args, RunControl control)
{
    QCoro::Task<QString> textRun = run(subcommand, std::move(args), std::move(control));
    QString output = co_await textRun;
    OffThreadCall<T> decoding = detail::decodeOnWorkerPool<T>(std::move(subcommand), std::move(output));
    co_return co_await decoding;
}

} // namespace quellix
