// The main thread's share of an incident load's agent detection, with a 5 MB ".claude.json"
// in the home folder. Opening an incident's detail refreshes the integration state; the files
// are read on the agent-file worker, so the main thread only starts the detection and
// publishes its answer. Measured as the main thread's CPU time per load (the benchmark
// library's CPU time is the calling thread's), once with the file unchanged since the last
// load and once with the file touched before every load (the worker then parses it again).
// The floor is what a load cost the main thread when it read the file itself: one parse of
// the same file on the calling thread.

#include "base/testing/TestSeams.h"
#include "integrations/IntegrationState.h"
#include "integrations/MCPConfigHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

using namespace quellix;

namespace {

QTemporaryDir &home()
{
    static QTemporaryDir dir;
    return dir;
}

QString claudeJson()
{
    return home().path() + QStringLiteral("/.claude.json");
}

// A ".claude.json" as it grows with an agent's history: many projects, each with its prompt
// history, and the service's entry among the servers.
QByteArray bigClaudeJson(qsizetype target)
{
    QByteArray out = "{\n  \"numStartups\": 412,\n  \"projects\": {\n";
    for (int project = 0; out.size() < target; ++project) {
        if (project > 0)
            out += ",\n";
        out += "    \"/home/me/src/project-" + QByteArray::number(project) + "\": {\"allowedTools\": [], \"history\": [";
        for (int entry = 0; entry < 40; ++entry) {
            if (entry > 0)
                out += ", ";
            out += "{\"display\": \"Look at the failing checkout test number " + QByteArray::number(entry)
                + " and explain the stack trace\", \"pastedContents\": {}}";
        }
        out += "], \"lastCost\": 0.4182, \"lastTotalInputTokens\": 18234}";
    }
    out += "\n  },\n  \"mcpServers\": {\"quellix\": {\"command\": \"/home/me/.quellix/quellix\", \"args\": [\"mcp\"]}}\n}\n";
    return out;
}

void load(IntegrationState &state)
{
    QEventLoop loop;
    const QMetaObject::Connection done = QObject::connect(&state, &IntegrationState::refreshed, &loop, &QEventLoop::quit);
    state.refresh();
    loop.exec();
    QObject::disconnect(done);
}

void touch(const QString &file)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), nullptr, 0);
}

void BM_ParseOnTheCallingThread(benchmark::State &state)
{
    for (auto _ : state) {
        touch(claudeJson());
        benchmark::DoNotOptimize(MCPConfigHelper::hasServer(claudeJson()));
    }
}
BENCHMARK(BM_ParseOnTheCallingThread)->Unit(benchmark::kMicrosecond);

void BM_IncidentLoadFileUnchanged(benchmark::State &state)
{
    IntegrationState integration;
    load(integration);
    for (auto _ : state)
        load(integration);
    if (!integration.isClaudeCodeInstalled())
        state.SkipWithError("the service's entry was not detected");
}
BENCHMARK(BM_IncidentLoadFileUnchanged)->Unit(benchmark::kMicrosecond);

void BM_IncidentLoadFileChanged(benchmark::State &state)
{
    IntegrationState integration;
    for (auto _ : state) {
        touch(claudeJson());
        load(integration);
    }
    if (!integration.isClaudeCodeInstalled())
        state.SkipWithError("the service's entry was not detected");
}
BENCHMARK(BM_IncidentLoadFileChanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!home().isValid())
        return 1;
    // Nothing of the user's is read: the home folder and the preferences are throw-away ones.
    quellix::testing::overrideHomeDirectory(home().path());
    quellix::testing::overrideSettingsFile(home().path() + QStringLiteral("/settings.ini"));
    QDir(home().path()).mkpath(QStringLiteral(".claude/skills/quellix"));
    QFile file(claudeJson());
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    const QByteArray bytes = bigClaudeJson(5 * 1000 * 1000);
    file.write(bytes);
    file.close();
    // Old enough for the detection to keep its answer while the file stays as it is.
    const timespec aged[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(claudeJson()).constData(), aged, 0);
    std::printf(".claude.json: %lld bytes\n", static_cast<long long>(bytes.size()));

    // The target is absolute: at most 1 ms of the main thread per incident load.
    const int rc = quellix::bench::runWithRatios(
        argc, argv,
        {{"BM_ParseOnTheCallingThread", "BM_IncidentLoadFileUnchanged", "incident load, file unchanged / parse on the main thread", 0.1},
         {"BM_ParseOnTheCallingThread", "BM_IncidentLoadFileChanged", "incident load, file changed / parse on the main thread", 0.1}});
    quellix::testing::overrideHomeDirectory(QString());
    return rc;
}
