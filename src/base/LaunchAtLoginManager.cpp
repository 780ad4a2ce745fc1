/*
 * Keeps a cached on/off value in step with the platform's login item. After construction the value
 * changes only in show(), which emits just when it differs, so setEnabled() and refresh() can call
 * it without causing repeated signals.
 */
#include "base/LaunchAtLoginManager.h"

#include "base/UITestMode.h"

#include <cstdio>

namespace quellix {

LaunchAtLoginManager &LaunchAtLoginManager::shared()
{
    static auto *instance = new LaunchAtLoginManager(platform::LoginItem::instance());
    return *instance;
}

LaunchAtLoginManager::LaunchAtLoginManager(platform::LoginItem &item, LineWriter writeLine, QObject *parent)
    : QObject(parent), m_item(item), m_writeLine(std::move(writeLine))
{
    if (!m_writeLine) {
        m_writeLine = [](const QString &line) {
            std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
            std::fflush(stdout);
        };
    }
    // Assigned directly rather than through show(), since nothing can be connected to the signal
    // during construction.
    m_isEnabled = m_item.isEnabled();
}

void LaunchAtLoginManager::show(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    emit isEnabledChanged(enabled);
}

void LaunchAtLoginManager::setEnabled(bool enabled)
{
    if (UITestMode::isActive())
        return;
    // Listeners hear the requested state before the system is asked; if enabling from off fails,
    // they get true here and false from the re-read at the end.
    show(enabled);
    const auto failure = enabled ? m_item.registerItem() : m_item.unregisterItem();
    if (failure) {
        m_writeLine(QStringLiteral("[LaunchAtLogin] Failed to ") + (enabled ? QStringLiteral("enable") : QStringLiteral("disable"))
                    + QStringLiteral(": ") + *failure);
    }
    show(m_item.isEnabled());
}

void LaunchAtLoginManager::refresh()
{
    show(m_item.isEnabled());
}

} // namespace quellix
