#pragma once

#include "base/LoggerFactory.h"
#include "state/FeatureAccessEffects.h"

namespace quellix {

// The app's answer to feature-access changes: the coding agents' plugin rollout and skills.
// The self-updater is not part of this build, so the internal-build flag is only logged when
// it changes.
class AppFeatureAccessEffects final : public FeatureAccessEffects {
public:
    AppFeatureAccessEffects();

    void setInternalBuild(bool internalBuild) override;
    void setPublicPluginRollout(bool enabled) override;
    QCoro::Task<void> ensureClaudeCodeSkillUpdated() override;
    QCoro::Task<void> ensureCodexSkillUpdated() override;

private:
    std::optional<bool> m_internalBuild;
    OLogger m_log;
};

} // namespace quellix
