/*
 * Carries feature-access changes out to the updater and the integrations. The internal-build flag
 * goes to an updater looked up at call time, the rollout flag to IntegrationConfig, and the two
 * skill updates are coroutines that finish when their installer's task does.
 */
#include "app/AppFeatureAccessEffects.h"

#include "updater/UpdateManager.h"

#include "integrations/ClaudeCodeSkillInstaller.h"
#include "integrations/CodexInstaller.h"
#include "integrations/IntegrationConfig.h"

namespace quellix {

AppFeatureAccessEffects::AppFeatureAccessEffects(std::function<UpdateManager *()> updater)
    : m_updater(std::move(updater)), m_log(LoggerFactory::logger(QStringLiteral("app")))
{
}

void AppFeatureAccessEffects::setInternalBuild(bool internalBuild)
{
    if (UpdateManager *updater = m_updater ? m_updater() : nullptr) {
        updater->setInternalBuild(internalBuild);
        return;
    }
    // m_internalBuild starts empty, which equals neither true nor false, so the first call logs
    // even when the flag is off; a repeat of the same value does not.
    if (m_internalBuild == internalBuild)
        return;
    m_internalBuild = internalBuild;
    m_log.info(QStringLiteral("Updater not available in this build; internal build flag is %1")
                   .arg(internalBuild ? QStringLiteral("on") : QStringLiteral("off")));
}

void AppFeatureAccessEffects::setPublicPluginRollout(bool enabled)
{
    IntegrationConfig::setPublicPluginRollout(enabled);
}

QCoro::Task<void> AppFeatureAccessEffects::ensureClaudeCodeSkillUpdated()
{
    QCoro::Task<> update = ClaudeCodeSkillInstaller::ensureSkillUpdated();
    co_await update;
}

QCoro::Task<void> AppFeatureAccessEffects::ensureCodexSkillUpdated()
{
    QCoro::Task<> update = CodexInstaller::ensureSkillUpdated();
    co_await update;
}

} // namespace quellix
