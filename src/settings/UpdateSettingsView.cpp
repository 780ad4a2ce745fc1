/*
 * Builds a page of two rows, a switch and an action, and keeps the action row visible only while
 * the switch is on. The constructor reads the stored preference once; after that each toggled
 * signal goes through setPreReleaseUpdates, which brings the member, both rows and the preference
 * to the same value.
 */
#include "settings/UpdateSettingsView.h"

#include "base/AnalyticsEvents.h"
#include "base/PreReleaseUpdatesPreference.h"
#include "design/MenuRow.h"
#include "design/MenuToggleRow.h"

#include <QVBoxLayout>

namespace quellix {

UpdateSettingsView::UpdateSettingsView(std::function<void()> onClose, SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent), m_onClose(std::move(onClose)), m_environment(std::move(environment)),
      m_log(LoggerFactory::logger(QStringLiteral("settings"))),
      m_preReleaseUpdates(PreReleaseUpdatesPreference::isEnabled())
{
    setObjectName(QStringLiteral("updateSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toggle = new MenuToggleRow(QStringLiteral("wrench"), QStringLiteral("Pre-release updates"), m_preReleaseUpdates,
                                 12, this);
    m_toggle->setTimerSource(m_environment.timers);
    m_check = new MenuRow(QStringLiteral("update"), QStringLiteral("Check for updates"), [this] { checkForUpdates(); },
                          false, false, std::nullopt, false, this);
    layout->addWidget(m_toggle);
    layout->addWidget(m_check);
    // Set by hand because toggled is not connected yet; without this the row would not follow a
    // preference that starts off.
    m_check->setVisible(m_preReleaseUpdates);
    connect(m_toggle, &MenuToggleRow::toggled, this, &UpdateSettingsView::setPreReleaseUpdates);
}

void UpdateSettingsView::setPreReleaseUpdates(bool enabled)
{
    m_preReleaseUpdates = enabled;
    m_toggle->setOn(enabled);
    m_check->setVisible(enabled);
    // Exactly one of the two runs: a hook given by the environment replaces the direct write.
    if (m_environment.setPreReleaseUpdates)
        m_environment.setPreReleaseUpdates(enabled);
    else
        PreReleaseUpdatesPreference::setEnabled(enabled);
    m_log.track(PreReleaseUpdatesToggled(enabled));
}

void UpdateSettingsView::checkForUpdates()
{
    // Closing may take this page away: what runs after it is kept first.
    const std::function<void()> check = m_environment.checkForUpdates;
    // Either callback may be empty; without m_onClose the check still starts.
    if (m_onClose)
        m_onClose();
    if (check)
        check();
}

} // namespace quellix
