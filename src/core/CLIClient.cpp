/*
 * Offers callback-style entry points over the coroutine run(). startRun() launches a detached
 * coroutine that passes the output or the exception to its callback, startDecodingRun() adds a
 * strict UTF-8 conversion on top, and sendPulse() ignores the outcome. The coroutine holds only a
 * raw client pointer, so a callback that must keep the client alive has to own a reference, as the
 * one in sendPulse() does.
 */
#include "core/CLIClient.h"

#include "core/OutputPreview.h"

#include <QCoreApplication>
#include <QThread>

#include <cxxabi.h>
#include <cstdlib>

namespace quellix {

namespace detail {

// Gives false when no application object exists, since there is then no main thread to compare
// with.
bool offTheMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}

QString readableTypeName(const std::type_info &type)
{
    // The demangler allocates its result with malloc, hence std::free as the deleter; if it fails,
    // the raw type name is used.
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                      std::free);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
    return name.remove(QStringLiteral("quellix::"));
}

QByteArray utf8OrThrow(const QString &command, const QString &output)
{
    // Checked beforehand because toUtf8() would silently replace a lone surrogate instead of
    // reporting it.
    if (!QStringView(output).isValidUtf16())
        throw CLIClientError::invalidUTF8(command);
    return output.toUtf8();
}

void throwDecodeFailed(const QString &command, const QString &type, const QByteArray &utf8,
                       std::exception_ptr underlying)
{
    throw CLIClientError::decodeFailed(command, type, OutputPreview::of(command, QString::fromUtf8(utf8)),
                                       std::move(underlying));
}

} // namespace detail

namespace {
// Detached: the task is dropped unawaited and ends by itself.
QCoro::Task<> awaitRunThen(CLIClient *client, QString subcommand, QStringList args, RunControl control,
                           CLIClient::RunDone done)
{
    QCoro::Task<QString> textRun = client->run(std::move(subcommand), std::move(args), std::move(control));
    QString output;
    std::exception_ptr error;
    try {
        output = co_await textRun;
    } catch (...) {
        error = std::current_exception();
    }
    // Called outside the try block, so an exception thrown by the callback is not caught and
    // reported to it a second time.
    done(std::move(output), std::move(error));
}
} // namespace

void CLIClient::startRun(QString subcommand, QStringList args, RunControl control, RunDone done)
{
    awaitRunThen(this, std::move(subcommand), std::move(args), std::move(control), std::move(done));
}

void CLIClient::startDecodingRun(QString subcommand, QStringList args, RunControl control, BytesDone done)
{
    // The subcommand is copied, not moved, because the lambda in the same call captures it too.
    startRun(subcommand, std::move(args), std::move(control),
             [subcommand, done = std::move(done)](QString output, std::exception_ptr error) {
                 if (error) {
                     done({}, std::move(error));
                     return;
                 }
                 QByteArray bytes;
                 try {
                     bytes = detail::utf8OrThrow(subcommand, output);
                 } catch (...) {
                     done({}, std::current_exception());
                     return;
                 }
                 done(std::move(bytes), nullptr);
             });
}

void CLIClient::sendPulse(QString milestone, QMap<QString, QString> metadata)
{
    // Milestone "opened" with metadata a=1 and b=2 gives: opened --meta a=1 --meta b=2, in key
    // order, as QMap iterates sorted.
    QStringList args{std::move(milestone)};
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        args << QStringLiteral("--meta") << it.key() + QLatin1Char('=') + it.value();
    // The outcome is dropped; a failure is nobody's concern. The callback keeps the client
    // alive until the pulse has ended.
    startRun(QStringLiteral("pulse"), std::move(args), RunControl::timeout(m_pulseTimeLimit),
             [keepAlive = weak_from_this().lock()](QString, std::exception_ptr) {});
}

} // namespace quellix
