#include "integrations/IntegrationState.h"

#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AgentFileWorker.h"
#include "integrations/AppLocator.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/ClaudeCodeSkillInstaller.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/MCPConfigHelper.h"

#include <QFile>
#include <QFutureWatcher>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <ctime>
#include <functional>
#include <sys/stat.h>

namespace quellix {

namespace {
const OLogger &log()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("integrations"));
    return logger;
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// What identifies one version of a file: which file it is, its size and its times.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const Stamp &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec
            && changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<Stamp> stampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// A file changed within the last two seconds may change again within the same tick of a
// coarse clock, so its answer is not kept.
bool settled(const Stamp &stamp)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto newest = std::max(stamp.modified.tv_sec, stamp.changed.tv_sec);
    return now.tv_sec - newest >= 2;
}
} // namespace

// The answers of the last reads, by path, with the stamp each was read at. Used on the worker.
class IntegrationState::FileCache {
public:
    bool test(const QString &path, const std::function<bool()> &read)
    {
        // The stamp is taken before reading: a change during the read makes the next stamp differ.
        const std::optional<Stamp> stamp = stampOf(path);
        {
            QMutexLocker lock(&m_mutex);
            const auto found = m_entries.constFind(path);
            if (stamp && found != m_entries.constEnd() && found->stamp == *stamp)
                return found->answer;
        }
        const bool answer = read();
        QMutexLocker lock(&m_mutex);
        if (stamp && settled(*stamp))
            m_entries.insert(path, {*stamp, answer});
        else
            m_entries.remove(path);
        return answer;
    }

private:
    struct Entry {
        Stamp stamp;
        bool answer = false;
    };
    QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

IntegrationState::IntegrationState(QObject *parent) : QObject(parent), m_cache(std::make_shared<FileCache>()) {}

QString IntegrationState::claudeDesktopBundleIdentifier()
{
    return QStringLiteral("com.anthropic.claudefordesktop");
}

bool IntegrationState::claudeDesktopAppExists()
{
    return AppLocator::instance().applicationExists(claudeDesktopBundleIdentifier());
}

IntegrationState::Findings IntegrationState::detect(FileCache &cache)
{
    Findings found;
    const QString claude = ClaudeCodeInstaller::configPath();
    found.claudeEntry = cache.test(claude, [&] { return MCPConfigHelper::hasServer(claude); });
    found.claudeSkill = AgentConfigFile::exists(ClaudeCodeSkillInstaller::skillDirectory());
    const QString cursor = CursorInstaller::mcpConfigPath();
    found.cursorEntry = cache.test(cursor, [&] { return MCPConfigHelper::hasServer(cursor); });
    found.codexEntry = cache.test(CodexInstaller::configPath(), [] { return CodexInstaller::hasServer(); });
    found.codexSkill = AgentConfigFile::exists(CodexInstaller::skillDirectory());
    return found;
}

void IntegrationState::refresh()
{
    if (m_detecting) {
        m_again = true;
        return;
    }
    startDetection();
}

void IntegrationState::startDetection()
{
    m_detecting = true;
    m_again = false;
    auto *watcher = new QFutureWatcher<Findings>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_detecting = false;
        publish(watcher->result());
        if (m_again)
            startDetection();
    });
    watcher->setFuture(QtConcurrent::run(&AgentFileWorker::pool(), [cache = m_cache] { return detect(*cache); }));
}

void IntegrationState::publish(const Findings &findings)
{
    // The rollout flag reads the keychain profile's cache, which answers on the main thread.
    const bool rollout = IntegrationConfig::enabled();
    m_claudeCode = findings.claudeEntry && (rollout || findings.claudeSkill);
    emit isClaudeCodeInstalledChanged();
    m_claudeDesktop = m_claudeCode && claudeDesktopAppExists();
    emit isClaudeDesktopInstalledChanged();
    m_cursor = findings.cursorEntry;
    emit isCursorInstalledChanged();
    m_codex = findings.codexEntry && (rollout || findings.codexSkill);
    emit isCodexInstalledChanged();
    log().debug(QStringLiteral("Integration check: claude=%1, claudeDesktop=%2, cursor=%3, codex=%4")
                    .arg(flag(m_claudeCode), flag(m_claudeDesktop), flag(m_cursor), flag(m_codex)));
    emit refreshed();
}

} // namespace quellix
