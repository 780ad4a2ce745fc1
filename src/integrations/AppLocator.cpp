/*
 * Tells whether an application is installed by mapping its identifier to a desktop entry id and
 * searching the standard applications folders, through a locator that can be replaced for the
 * whole process.
 */
#include "integrations/AppLocator.h"

#include <QStandardPaths>

#include <atomic>

namespace quellix {

namespace {
std::atomic<AppLocator *> &replacement()
{
    static std::atomic<AppLocator *> slot{nullptr};
    return slot;
}
} // namespace

AppLocator &AppLocator::instance()
{
    // Acquire pairs with the release in setInstance(), so a thread that sees the pointer also sees
    // the locator fully built.
    if (AppLocator *set = replacement().load(std::memory_order_acquire))
        return *set;
    static DesktopEntryAppLocator fallback;
    return fallback;
}

void AppLocator::setInstance(AppLocator *locator)
{
    replacement().store(locator, std::memory_order_release);
}

bool DesktopEntryAppLocator::applicationExists(const QString &bundleIdentifier) const
{
    const auto entry = m_entries.constFind(bundleIdentifier);
    if (entry == m_entries.constEnd())
        return false;
    return !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, *entry).isEmpty();
}

void DesktopEntryAppLocator::setDesktopEntry(const QString &bundleIdentifier, const QString &desktopEntryId)
{
    m_entries.insert(bundleIdentifier, desktopEntryId);
}

} // namespace quellix
