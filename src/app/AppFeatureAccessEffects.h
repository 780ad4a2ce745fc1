#pragma once

#include "base/LoggerFactory.h"
#include "state/FeatureAccessEffects.h"

#include <functional>

namespace quellix {

class UpdateManager;

// The app's answer to feature-access changes: the updater's channel, the coding agents'
// plugin rollout and skills. Without an updater (none in the environment) the internal-build
// flag is only logged when it changes.
class AppFeatureAccessEffects final : public FeatureAccessEffects {
public:
    explicit AppFeatureAccessEffects(std::function<UpdateManager *()> updater = {});

    void setInternalBuild(bool internalBuild) override;
    void setPublicPluginRollout(bool enabled) override;
    QCoro::Task<void> ensureClaudeCodeSkillUpdated() override;
    QCoro::Task<void> ensureCodexSkillUpdated() override;

private:
    std::function<UpdateManager *()> m_updater;
    std::optional<bool> m_internalBuild;
    OLogger m_log;
};

} // namespace quellix
