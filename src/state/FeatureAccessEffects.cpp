/*
 * Keeps the registered implementation in a function-local static, which is null until the first
 * registration, so callers must test the result.
 */
#include "state/FeatureAccessEffects.h"

namespace quellix {

namespace {
std::shared_ptr<FeatureAccessEffects> &slot()
{
    static std::shared_ptr<FeatureAccessEffects> effects;
    return effects;
}
} // namespace

void FeatureAccessEffects::registerEffects(std::shared_ptr<FeatureAccessEffects> effects)
{
    slot() = std::move(effects);
}

std::shared_ptr<FeatureAccessEffects> FeatureAccessEffects::registered()
{
    return slot();
}

} // namespace quellix
