#include "support/StandinScenario.h"

#include "support/AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <csignal>

namespace quellix::test {

namespace {
constexpr const char *kScenarioVariable = "QUELLIX_STANDIN_SCENARIO";

// A missing or null value becomes none, which keeps it apart from an empty string.
std::optional<QString> optionalString(const QJsonValue &v)
{
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}
} // namespace

// Fields left at their defaults are omitted, so a default behaviour becomes an empty object.
QJsonObject StandinBehaviour::toJson() const
{
    QJsonObject o;
    // Base64, because JSON strings hold Unicode text and the output may be any bytes. "hi" with a
    // newline becomes "aGkK".
    if (!stdoutBytes.isEmpty())
        o.insert(QStringLiteral("stdout_base64"), QString::fromLatin1(stdoutBytes.toBase64()));
    if (!stderrBytes.isEmpty())
        o.insert(QStringLiteral("stderr_base64"), QString::fromLatin1(stderrBytes.toBase64()));
    if (stdoutFillBytes > 0)
        o.insert(QStringLiteral("stdout_fill_bytes"), stdoutFillBytes);
    if (stderrFillBytes > 0)
        o.insert(QStringLiteral("stderr_fill_bytes"), stderrFillBytes);
    if (exitStatus != 0)
        o.insert(QStringLiteral("exit"), exitStatus);
    if (signal)
        o.insert(QStringLiteral("signal"), *signal);
    if (delay.count() > 0)
        o.insert(QStringLiteral("delay_ms"), qint64(delay.count()));
    if (hang)
        o.insert(QStringLiteral("hang"), true);
    if (ignoreTerm)
        o.insert(QStringLiteral("ignore_term"), true);
    if (grandchild)
        o.insert(QStringLiteral("grandchild"), true);
    if (grandchildIgnoresTerm)
        o.insert(QStringLiteral("grandchild_ignore_term"), true);
    if (grandchildDetached)
        o.insert(QStringLiteral("grandchild_detached"), true);
    if (grandchildNewSession)
        o.insert(QStringLiteral("grandchild_new_session"), true);
    return o;
}

StandinScenario::StandinScenario()
    : m_dir(QDir::tempPath() + QStringLiteral("/quellix-scenario-XXXXXX"))
{
    // Kept separately, because qgetenv() returns an empty array both for an unset variable and for
    // one set to nothing.
    m_hadPrevious = qEnvironmentVariableIsSet(kScenarioVariable);
    m_previous = qgetenv(kScenarioVariable);
    qputenv(kScenarioVariable, QFile::encodeName(m_dir.path()));
}

StandinScenario::~StandinScenario()
{
    if (m_hadPrevious)
        qputenv(kScenarioVariable, m_previous);
    else
        qunsetenv(kScenarioVariable);
}

QString StandinScenario::executable()
{
    return QStringLiteral(QUELLIX_STANDIN_PATH);
}

// Replaces any earlier behaviour of the same subcommand. A failed write ends the whole test
// process through qFatal().
void StandinScenario::set(const QString &subcommand, const StandinBehaviour &behaviour) const
{
    // Written atomically: a stand-in started meanwhile sees the old file or the new one.
    QSaveFile file(m_dir.path() + QLatin1Char('/') + subcommand + QStringLiteral(".json"));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the scenario file %s", qPrintable(file.fileName()));
    file.write(QJsonDocument(behaviour.toJson()).toJson());
    // The target file is only replaced here; until then the bytes sit in a temporary file.
    if (!file.commit())
        qFatal("cannot write the scenario file %s", qPrintable(file.fileName()));
}

void StandinScenario::clear(const QString &subcommand) const
{
    QFile::remove(m_dir.path() + QLatin1Char('/') + subcommand + QStringLiteral(".json"));
}

QList<StandinCall> StandinScenario::calls() const
{
    QList<StandinCall> out;
    QFile file(logPath());
    // A log that cannot be opened, for instance because it does not exist yet, counts as no calls.
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Text that does not parse gives an empty object too, so a line caught half written is
        // skipped now and found by a later read.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue;   // the last, empty line
        StandinCall call;
        call.pid = o.value(QStringLiteral("pid")).toInteger();
        call.program = o.value(QStringLiteral("program")).toString();
        for (const QJsonValue &a : o.value(QStringLiteral("args")).toArray())
            call.args.append(a.toString());
        call.home = optionalString(o.value(QStringLiteral("home")));
        call.uiMode = optionalString(o.value(QStringLiteral("ui_mode")));
        call.stdinKind = o.value(QStringLiteral("stdin")).toString();
        call.cwd = o.value(QStringLiteral("cwd")).toString();
        const QJsonObject env = o.value(QStringLiteral("env")).toObject();
        for (auto it = env.begin(); it != env.end(); ++it)
            call.environment.insert(it.key(), it.value().toString());
        // 0 when the log line has no such key, and processExists() answers false for 0.
        call.grandchildPid = o.value(QStringLiteral("grandchild_pid")).toInteger();
        out.append(call);
    }
    return out;
}

QList<StandinCall> StandinScenario::calls(const QString &subcommand) const
{
    QList<StandinCall> out;
    for (const StandinCall &call : calls()) {
        // The subcommand is the first argument, so a call without arguments matches none.
        if (!call.args.isEmpty() && call.args.first() == subcommand)
            out.append(call);
    }
    return out;
}

bool StandinScenario::waitForCalls(int count, std::chrono::milliseconds limit) const
{
    // Counts every call logged so far, not just new ones: after 2 calls, waiting for one more
    // takes a count of 3. The log is read afresh at each check.
    return waitUntil([&] { return calls().size() >= count; }, limit);
}

bool processExists(qint64 pid)
{
    // Signal 0 delivers nothing and only tests whether the pid exists; EPERM means it does but may
    // not be signalled. Zero and negative numbers are excluded first because kill() takes them as
    // process groups.
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    // An orphan that has ended stays a zombie until whatever adopted it reaps it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Without a readable stat file, the answer from kill() stands.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself contain spaces or ")", so the last ")"
    // marks its end. In "42 (a) b) Z 1" the state is the Z two characters after it.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
}

} // namespace quellix::test
