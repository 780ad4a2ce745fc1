/*
 * Forwards notices through a weak pointer, so it never prolongs the manager's life; locking keeps
 * the manager alive during the call.
 */
#include "app/WarningNoticesAdapter.h"

#include "state/AppWarningManager.h"

namespace quellix {

WarningNoticesAdapter::WarningNoticesAdapter(std::weak_ptr<AppWarningManager> warningManager)
    : m_warningManager(std::move(warningManager))
{
}

void WarningNoticesAdapter::update(const QList<PluginNotice> &notices)
{
    if (const auto manager = m_warningManager.lock())
        manager->update(notices);
}

} // namespace quellix
