/*
 * Keeps one process-wide flag, seeded on first use from the build configuration and environment;
 * later environment changes go unnoticed, and only the setter can change it.
 */
#include "base/UITestMode.h"

#include <QtGlobal>
#include <atomic>

namespace quellix {

namespace {
bool decideOnce()
{
#ifdef QUELLIX_UI_TESTING
    return qEnvironmentVariable("QUELLIX_UI_TEST_MODE") == QLatin1String("1");
#else
    return false;
#endif
}

std::atomic<bool> &activeFlag()
{
    static std::atomic<bool> flag{decideOnce()};
    return flag;
}
} // namespace

bool UITestMode::isActive()
{
    return activeFlag().load(std::memory_order_relaxed);
}

void testing::setUITestMode(bool active)
{
    activeFlag().store(active, std::memory_order_relaxed);
}

} // namespace quellix
