#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

namespace quellix {

// What a feature-access update reaches in higher layers: the updater's channel, the coding
// agents' plugin rollout and their installed skills. Those layers sit above the store, so the
// launch registers one implementation here; with none registered these effects do nothing.
// Main thread only.
class FeatureAccessEffects {
public:
    virtual ~FeatureAccessEffects() = default;

    // The updater follows the internal feed while this is true.
    virtual void setInternalBuild(bool internalBuild) = 0;
    // Turns the public plugin rollout of the coding agents on or off.
    virtual void setPublicPluginRollout(bool enabled) = 0;
    // Rewrite an agent's skill where it is installed; never fail.
    virtual QCoro::Task<void> ensureClaudeCodeSkillUpdated() = 0;
    virtual QCoro::Task<void> ensureCodexSkillUpdated() = 0;

    // Makes `effects` the registered implementation (nullptr removes it).
    static void registerEffects(std::shared_ptr<FeatureAccessEffects> effects);
    static std::shared_ptr<FeatureAccessEffects> registered();
};

} // namespace quellix
