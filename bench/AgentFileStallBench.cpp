// The main thread's longest stall while the app edits the coding agents' files: a 10 ms timer
// runs on the main thread and its largest gap between two ticks is taken during each of the
// launch's refresh, Claude Code's and Codex's "Uninstall", the factory reset, and an
// "Uninstall" clicked while the launch's refresh runs. Each is measured with a 5 MB
// ".claude.json" and a 5 MB "config.toml", and beside it with 2 KB files (the floor: what the
// timer's gap is when the files cost nothing). A first row gives the floor of a busy machine:
// the main thread idle while the worker only parses the same files. Everything happens in a
// throw-away home folder with the stand-in tool, a keychain item held in memory and a login
// item under that home.
//
//   scripts/with-session.sh build/bench/AgentFileStallBench [rounds]   (default 5 rounds per figure)
//
// Prints one line per operation: for each size the median and the largest of the rounds' longest
// stalls, the main thread's own CPU time and the wall time (medians); then the 5 MB / 2 KB
// ratio of the stalls' medians. On a busy machine the CPU time is the figure to read: it shows
// whether the main thread itself did the file work.

#include "account/KeychainProfileHelper.h"
#include "reset/ResetManager.h"
#include "base/Settings.h"
#include "base/testing/TestSeams.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "base/HomeDirectory.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AgentFileWorker.h"
#include "integrations/AgentJson.h"
#include "integrations/AgentRemoval.h"
#include "integrations/CodexConfigText.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"
#include "platform/XdgAutostartLoginItem.h"
#include "support/MemoryItemStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace quellix;

namespace {

// The largest gap between two ticks of a 10 ms timer on the main thread while it runs.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The longest gap in milliseconds, the time since the last tick included.
    double stop()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() - m_last);
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void waitFor(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await task;
        done = true;
        loop.quit();
    };
    QCoro::Task<> running = run();
    if (!done)
        loop.exec();
}

template <typename T>
QCoro::Task<> ignoring(QCoro::Task<T> task)
{
    co_await task;
}

void write(const QString &file, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        std::exit(1);
    }
}

// ".claude.json" as it grows with an agent's history, about `size` bytes, with our entry and a
// user's server.
QByteArray claudeJson(qsizetype size, const QString &tool)
{
    QByteArray out = "{\n  \"numStartups\": 412,\n  \"projects\": {\n";
    for (int project = 0; out.size() < size - 400; ++project) {
        if (project > 0)
            out += ",\n";
        out += "    \"/home/me/src/project-" + QByteArray::number(project) + "\": {\"allowedTools\": [], \"history\": [";
        for (int entry = 0; entry < 5 && out.size() < size - 400; ++entry) {
            if (entry > 0)
                out += ", ";
            out += "{\"display\": \"Look at the failing checkout test " + QByteArray::number(entry)
                + " and explain the stack trace\", \"pastedContents\": {}}";
        }
        out += "], \"lastCost\": 0.4182}";
    }
    out += "\n  },\n  \"mcpServers\": {\"quellix\": {\"command\": \"" + tool.toUtf8()
        + "\", \"args\": [\"mcp\"]}, \"github\": {\"command\": \"gh-mcp\"}}\n}\n";
    return out;
}

// "config.toml" of about `size` bytes: profiles, a user's server and our block.
QByteArray codexToml(qsizetype size, const QString &tool)
{
    QByteArray out = "model = \"o3\"\n\n[mcp_servers.github]\ncommand = \"gh-mcp\"\n";
    for (int profile = 0; out.size() < size - 200; ++profile)
        out += "\n[profiles.p" + QByteArray::number(profile) + "]\nmodel = \"o4-mini\"\napproval_policy = \"never\"\n";
    out += "\n[mcp_servers.quellix]\ncommand = \"" + tool.toUtf8() + "\"\nargs = [\"mcp\"]\n";
    return out;
}

class World {
public:
    World()
    {
        m_home = m_dir.path() + QStringLiteral("/home");
        m_scenario = m_dir.path() + QStringLiteral("/scenario");
        QDir().mkpath(m_home);
        QDir().mkpath(m_scenario);
        qputenv("QUELLIX_STANDIN_SCENARIO", QFile::encodeName(m_scenario));
        quellix::testing::overrideHomeDirectory(m_home);
        quellix::testing::overrideSettingsFile(m_dir.path() + QStringLiteral("/settings/QuellixDesktop.conf"));
        GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(QStringLiteral(QUELLIX_STANDIN_PATH)));
        KeychainProfileHelper::testing::useItemStore(m_store);
        m_loginItem = std::make_unique<platform::XdgAutostartLoginItem>(
            m_home + QStringLiteral("/.config/autostart"), QStringLiteral("quellix-desktop"), QStringLiteral("/usr/bin/true"));
        platform::LoginItem::setInstance(m_loginItem.get());
    }
    ~World()
    {
        platform::LoginItem::setInstance(nullptr);
        KeychainProfileHelper::testing::useItemStore(nullptr);
        GoCommandRunner::bootstrap(nullptr);
    }

    QString tool() const { return m_home + QStringLiteral("/.quellix/quellix"); }

    // Every agent installed (skill form), the Claude Code and Codex files of about `size` bytes.
    void seed(qsizetype size)
    {
        QDir(m_home).removeRecursively();
        QDir().mkpath(m_home + QStringLiteral("/.quellix"));
        write(m_home + QStringLiteral("/.quellix/config.json"), "{}");
        write(m_home + QStringLiteral("/.claude.json"), claudeJson(size, tool()));
        write(ClaudeSettingsHelper::settingsPath(),
              "{\"permissions\": {\"allow\": [\"mcp__quellix__*\", \"Skill(quellix)\", \"Bash(ls)\"]}}\n");
        write(m_home + QStringLiteral("/.claude/skills/quellix/SKILL.md"), "skill\n");
        write(m_home + QStringLiteral("/.cursor/mcp.json"),
              "{\"mcpServers\": {\"quellix\": {\"command\": \"" + tool().toUtf8() + "\", \"args\": [\"mcp\"]}}}\n");
        write(m_home + QStringLiteral("/.codex/config.toml"), codexToml(size, tool()));
        write(m_home + QStringLiteral("/.codex/skills/quellix/SKILL.md"), "skill\n");
        m_store->setData(QByteArray("{\"profiles\":[{}]}"));
        Settings::write(QStringLiteral("SetupCompleted"), true);
    }

private:
    QTemporaryDir m_dir;
    QString m_home;
    QString m_scenario;
    std::shared_ptr<test::MemoryItemStore> m_store = std::make_shared<test::MemoryItemStore>();
    std::unique_ptr<platform::XdgAutostartLoginItem> m_loginItem;
};

QCoro::Task<> launchRefresh()
{
    QCoro::Task<> claude = ClaudeCodeInstaller::ensureMCPUpdated();
    co_await claude;
    QCoro::Task<> cursor = CursorInstaller::ensureMCPUpdated();
    co_await cursor;
    QCoro::Task<> codex = CodexInstaller::ensureMCPUpdated();
    co_await codex;
}

QCoro::Task<> uninstallDuringRefresh()
{
    QCoro::Task<> refresh = launchRefresh();
    QCoro::Task<bool> uninstall = AgentRemoval::uninstallClaudeCode();
    co_await refresh;
    co_await uninstall;
}

// The floor on a busy machine: the main thread idle while the worker only reads and parses the
// same two files (and writes nothing); any gap here is the machine's, not the app's.
QCoro::Task<> parseOnTheWorker()
{
    QCoro::Task<> parse = AgentFileWorker::run([] {
        const QString home = HomeDirectory::real();
        QString error;
        AgentConfigFile::ReadResult claude = AgentConfigFile::read(home + QStringLiteral("/.claude.json"));
        if (claude.bytes)
            (void)AgentJson::parse(*claude.bytes, &error);
        AgentConfigFile::ReadResult codex = AgentConfigFile::read(home + QStringLiteral("/.codex/config.toml"));
        if (codex.bytes)
            (void)CodexConfigText::hasServer(*codex.bytes, {QStringLiteral("quellix")});
    });
    co_await parse;
}

struct Operation {
    const char *name;
    std::function<QCoro::Task<>()> run;
};

struct Figures {
    double medianStall = 0;
    double longestStall = 0;
    double medianWall = 0;
    double medianMainCpu = 0; // the main thread's own CPU time during the operation
};

double mainThreadCpuMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

Figures measure(World &world, const Operation &operation, qsizetype size, int rounds)
{
    std::vector<double> stalls;
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int round = 0; round < rounds; ++round) {
        world.seed(size);
        QElapsedTimer wall;
        StallMeter meter;
        const double cpu = mainThreadCpuMs();
        wall.start();
        waitFor(operation.run());
        walls.push_back(double(wall.nsecsElapsed()) / 1e6);
        cpus.push_back(mainThreadCpuMs() - cpu);
        stalls.push_back(meter.stop());
    }
    return {median(stalls), *std::max_element(stalls.begin(), stalls.end()), median(walls), median(cpus)};
}

} // namespace

int main(int argc, char **argv)
{
    // The reset's progress window needs a screen; without a display it is drawn off-screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    World world;
    const Operation operations[] = {
        {"(floor) the files parsed on the worker", [] { return parseOnTheWorker(); }},
        {"launch refresh", [] { return launchRefresh(); }},
        {"Uninstall Claude Code", [] { return ignoring(AgentRemoval::uninstallClaudeCode()); }},
        {"Uninstall Codex", [] { return ignoring(AgentRemoval::uninstallCodex()); }},
        {"factory reset", [] { return ResetManager::performReset(); }},
        {"Uninstall during the launch refresh", [] { return uninstallDuringRefresh(); }},
    };
    const qsizetype small = 2 * 1024;
    const qsizetype large = 5 * 1024 * 1024;
    std::printf("main thread's longest stall (10 ms timer's largest gap), %d rounds each\n", rounds);
    for (const Operation &operation : operations) {
        const Figures floor = measure(world, operation, small, rounds);
        const Figures big = measure(world, operation, large, rounds);
        std::printf("%-38s 2 KB: stall median %5.1f ms, max %5.1f ms, main CPU %5.1f ms, wall %6.1f ms | 5 MB: stall "
                    "median %5.1f ms, max %5.1f ms, main CPU %5.1f ms, wall %6.1f ms | stall ratio %.2f\n",
                    operation.name, floor.medianStall, floor.longestStall, floor.medianMainCpu, floor.medianWall,
                    big.medianStall, big.longestStall, big.medianMainCpu, big.medianWall,
                    floor.medianStall > 0 ? big.medianStall / floor.medianStall : 0.0);
    }
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readAll().constData());
    return 0;
}
