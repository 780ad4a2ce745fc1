// Stand-in for the service's command-line tool: speaks its contract (subcommand first,
// JSON on standard output, exit status, markers on standard error) as a scenario folder
// says, and records every invocation. See README.md.
#include "Behaviour.h"
#include "DemoHandlers.h"
#include "Handlers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

extern char **environ;

using namespace quellix::standin;

namespace {

constexpr int kUsageStatus = 2;
constexpr int kScenarioErrorStatus = 70;

// How standard input is connected: "null" (the null device), "closed", "pipe", "tty", "file" or "other".
QString standardInputKind()
{
    struct stat in {};
    if (::fstat(STDIN_FILENO, &in) != 0)
        return QStringLiteral("closed");
    if (S_ISCHR(in.st_mode)) {
        struct stat null {};
        if (::stat("/dev/null", &null) == 0 && in.st_rdev == null.st_rdev)
            return QStringLiteral("null");
        return ::isatty(STDIN_FILENO) ? QStringLiteral("tty") : QStringLiteral("other");
    }
    if (S_ISFIFO(in.st_mode) || S_ISSOCK(in.st_mode))
        return QStringLiteral("pipe");
    if (S_ISREG(in.st_mode))
        return QStringLiteral("file");
    return QStringLiteral("other");
}

QJsonValue envValue(const char *name)
{
    const char *v = std::getenv(name);
    return v ? QJsonValue(QString::fromLocal8Bit(v)) : QJsonValue(QJsonValue::Null);
}

// Appends one JSON line; O_APPEND with a single write keeps concurrent runs' lines whole.
void appendCall(const QString &logPath, int argc, char **argv, qint64 grandchild)
{
    QJsonArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QJsonObject environment;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const qsizetype eq = entry.indexOf('=');
        if (eq > 0)
            environment.insert(QString::fromLocal8Bit(entry.left(eq)), QString::fromLocal8Bit(entry.mid(eq + 1)));
    }
    const QJsonObject line{
        {QStringLiteral("pid"), qint64(::getpid())},
        {QStringLiteral("program"), QString::fromLocal8Bit(argv[0])},
        {QStringLiteral("args"), arguments},
        {QStringLiteral("home"), envValue("HOME")},
        {QStringLiteral("ui_mode"), envValue("QUELLIX_UI_MODE")},
        {QStringLiteral("stdin"), standardInputKind()},
        {QStringLiteral("cwd"), QDir::currentPath()},
        {QStringLiteral("env"), environment},
        {QStringLiteral("grandchild_pid"), grandchild},
    };
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    const int fd = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
}

Behaviour failure(int status, const QString &message)
{
    return Behaviour::failing(status, "quellix-standin: " + message.toUtf8() + '\n');
}

// The behaviour for this invocation: the scenario's file for the subcommand, else the
// demo's answer (in a demo folder), else the built-in handler, else an "unknown command" failure.
Behaviour resolve(const Invocation &invocation)
{
    const bool plainName = !invocation.subcommand.isEmpty() && !invocation.subcommand.contains(QLatin1Char('/'))
        && !invocation.subcommand.startsWith(QLatin1Char('.'));
    if (plainName && !invocation.scenarioDir.isEmpty()) {
        QFile file(invocation.scenarioDir + QLatin1Char('/') + invocation.subcommand + QStringLiteral(".json"));
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                return failure(kScenarioErrorStatus, QStringLiteral("cannot read %1").arg(file.fileName()));
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
            if (!doc.isObject())
                return failure(kScenarioErrorStatus, QStringLiteral("%1 is not a JSON object").arg(file.fileName()));
            try {
                return Behaviour::fromJson(doc.object());
            } catch (const std::exception &e) {
                return failure(kScenarioErrorStatus,
                               QStringLiteral("%1: %2").arg(file.fileName(), QString::fromUtf8(e.what())));
            }
        }
    }
    if (auto demo = demoBehaviour(invocation))
        return *demo;
    const auto handler = builtinHandlers().constFind(invocation.subcommand);
    if (handler != builtinHandlers().constEnd())
        return (*handler)(invocation);
    return failure(kUsageStatus, QStringLiteral("unknown command \"%1\"").arg(invocation.subcommand));
}

} // namespace

int main(int argc, char **argv)
{
    Invocation invocation;
    invocation.scenarioDir = qEnvironmentVariable("QUELLIX_STANDIN_SCENARIO");
    if (!invocation.scenarioDir.isEmpty())
        invocation.stateDir = invocation.scenarioDir + QStringLiteral("/state");
    if (argc >= 2)
        invocation.subcommand = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i)
        invocation.arguments.append(QString::fromLocal8Bit(argv[i]));

    const Behaviour behaviour = argc < 2
        ? failure(kUsageStatus, QStringLiteral("usage: quellix <subcommand> [arguments...]"))
        : resolve(invocation);
    // Before the call is logged: a test that has seen the log line may signal at once.
    if (behaviour.ignoreTerm)
        std::signal(SIGTERM, SIG_IGN);
    const qint64 grandchild = startGrandchild(behaviour);

    QString logPath = qEnvironmentVariable("QUELLIX_STANDIN_LOG");
    if (logPath.isEmpty() && !invocation.scenarioDir.isEmpty())
        logPath = invocation.scenarioDir + QStringLiteral("/calls.jsonl");
    if (!logPath.isEmpty())
        appendCall(logPath, argc, argv, grandchild);

    return perform(behaviour);
}
