#pragma once

#include "base/LoggerFactory.h"
#include "settings/SettingsEnvironment.h"

#include <QWidget>
#include <functional>

namespace quellix {

class MenuRow;
class MenuToggleRow;

// "Manage updates" (staff only): the "Pre-release updates" switch, seeded from the stored
// channel ("PublicReleasesOnly" holds its negation), and, while it is on, "Check for updates",
// which closes the surface and then starts the updater's check. Each move of the switch hands
// the channel to the updater and tracks "updates.pre_release_toggled".
class UpdateSettingsView : public QWidget {
    Q_OBJECT
public:
    UpdateSettingsView(std::function<void()> onClose, SettingsEnvironment environment, QWidget *parent = nullptr);

    bool preReleaseUpdates() const { return m_preReleaseUpdates; }
    MenuToggleRow *preReleaseRow() const { return m_toggle; }
    MenuRow *checkRow() const { return m_check; }

private:
    void setPreReleaseUpdates(bool enabled);
    void checkForUpdates();

    std::function<void()> m_onClose;
    SettingsEnvironment m_environment;
    OLogger m_log;
    bool m_preReleaseUpdates;
    MenuToggleRow *m_toggle;
    MenuRow *m_check;
};

} // namespace quellix
