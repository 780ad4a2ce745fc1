/*
 * Works out which agents are set up by testing their configuration files on a worker thread and
 * publishing the results as properties on the object's own thread. refresh() starts a detection
 * or, while one runs, marks that another is wanted. detect() gathers raw findings without touching
 * the object, and publish() combines them with the rollout state into the four flags. The file
 * cache is the only state shared with the worker, and it lasts from one detection to the next.
 */
#include "integrations/IntegrationState.h"

#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AgentFileCache.h"
#include "integrations/AgentFileWorker.h"
#include "integrations/AppLocator.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/ClaudeCodeSkillInstaller.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/MCPConfigHelper.h"

#include <QFutureWatcher>

namespace quellix {

namespace {
const OLogger &stateLog()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("integrations"));
    return logger;
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

IntegrationState::IntegrationState(QObject *parent) : QObject(parent), m_cache(std::make_shared<AgentFileCache>()) {}

QString IntegrationState::claudeDesktopBundleIdentifier()
{
    return QStringLiteral("com.anthropic.claudefordesktop");
}

bool IntegrationState::claudeDesktopAppExists()
{
    return AppLocator::instance().applicationExists(claudeDesktopBundleIdentifier());
}

IntegrationState::Findings IntegrationState::detect(AgentFileCache &cache)
{
    Findings found;
    const QString claude = ClaudeCodeInstaller::configPath();
    // The lambda is the test for this path, handed to the cache so that an unchanged file need not
    // be parsed again. The skills are looked up outside the cache, by existence alone.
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
    // However many calls arrive during a run, they set the same mark and so add one run, which
    // sees file changes made after the current one read them.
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
    // Connected before the future is set, so the finished signal cannot be missed. With this
    // object as context, the handler runs on its thread and is dropped if the object is destroyed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_detecting = false;
        publish(watcher->result());
        if (m_again)
            startDetection();
    });
    // The job holds its own reference to the cache and none to this object, so it can finish after
    // the object is gone.
    watcher->setFuture(QtConcurrent::run(&AgentFileWorker::pool(), [cache = m_cache] { return detect(*cache); }));
}

void IntegrationState::publish(const Findings &findings)
{
    // The rollout flag reads the keychain profile's cache, which answers on the main thread.
    const bool rollout = IntegrationConfig::enabled();
    // With the rollout off, the server entry alone is not enough: entry true, skill false and
    // rollout false gives not installed, while the same findings with the rollout on give
    // installed.
    m_claudeCode = findings.claudeEntry && (rollout || findings.claudeSkill);
    emit isClaudeCodeInstalledChanged();
    // Depends on the flag just set, so it must come after it. The application lookup is skipped
    // when that flag is false.
    m_claudeDesktop = m_claudeCode && claudeDesktopAppExists();
    emit isClaudeDesktopInstalledChanged();
    m_cursor = findings.cursorEntry;
    emit isCursorInstalledChanged();
    m_codex = findings.codexEntry && (rollout || findings.codexSkill);
    emit isCodexInstalledChanged();
    stateLog().debug(QStringLiteral("Integration check: claude=%1, claudeDesktop=%2, cursor=%3, codex=%4")
                    .arg(flag(m_claudeCode), flag(m_claudeDesktop), flag(m_cursor), flag(m_codex)));
    // A slot on an earlier signal can still read old values of the flags set after it; here all
    // four are current.
    emit refreshed();
}

} // namespace quellix
