#include "core/CLIClient.h"

#include "core/OutputPreview.h"

#include <cxxabi.h>
#include <cstdlib>

namespace quellix {

namespace detail {

QString readableTypeName(const std::type_info &type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                      std::free);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
    return name.remove(QStringLiteral("quellix::"));
}

QByteArray utf8OrThrow(const QString &command, const QString &output)
{
    if (!QStringView(output).isValidUtf16())
        throw CLIClientError::invalidUTF8(command);
    return output.toUtf8();
}

void throwDecodeFailed(const QString &command, const QString &type, const QString &output,
                       std::exception_ptr underlying)
{
    throw CLIClientError::decodeFailed(command, type, OutputPreview::of(command, output), std::move(underlying));
}

} // namespace detail

namespace {
// Detached: the task is dropped unawaited and ends by itself; it keeps the client alive.
QCoro::Task<> runPulse(std::shared_ptr<CLIClient> keepAlive, CLIClient *client, QStringList args,
                       std::chrono::milliseconds limit)
{
    try {
        QCoro::Task<QString> pulse = client->run(QStringLiteral("pulse"), std::move(args), RunControl::timeout(limit));
        co_await pulse;
    } catch (...) {
        // A pulse's failure is nobody's concern.
    }
    keepAlive.reset();
}
} // namespace

void CLIClient::sendPulse(QString milestone, QMap<QString, QString> metadata)
{
    QStringList args{std::move(milestone)};
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        args << QStringLiteral("--meta") << it.key() + QLatin1Char('=') + it.value();
    runPulse(weak_from_this().lock(), this, std::move(args), m_pulseTimeLimit);
}

} // namespace quellix
