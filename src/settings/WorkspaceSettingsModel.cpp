/*
 * Keeps the workspace panel's choices in step with the stored terminal preferences. The switch and
 * the terminal rows change their member first, then write the preference, track and flash. The
 * open target runs the other way: chooseOpenTarget only writes, and the settings notifier leads
 * back to storedOpenTargetMayHaveChanged, which updates the member. The folder's answer can
 * outlive the model, so a static flag carries its confirmation to the next instance.
 */
#include "settings/WorkspaceSettingsModel.h"

#include "base/AnalyticsEvents.h"
#include "base/Settings.h"

#include <QPointer>

#include <utility>

namespace quellix {

WorkspaceSettingsModel::WorkspaceSettingsModel(DirectoryChooser chooseDirectory, std::shared_ptr<TimerSource> timers,
                                               QObject *parent)
    : QObject(parent), m_chooseDirectory(std::move(chooseDirectory)), m_timers(std::move(timers)),
      m_log(LoggerFactory::logger(QStringLiteral("settings"))),
      m_autoOpen(TerminalPreference::preferredTerminalBundleID().has_value()),
      m_workingDirectory(TerminalPreference::workingDirectory().value_or(QString())),
      m_openTarget(TerminalPreference::openTarget())
{
    // Only a known terminal that is installed is selected (and decides the "Open in" row).
    if (const auto stored = TerminalPreference::preferredTerminalBundleID()) {
        // An unknown or uninstalled terminal leaves the member defaults in place, while m_autoOpen
        // is still true, as it asks only whether an identifier is stored.
        if (const auto app = TerminalApp::fromRawValue(*stored); app && app->isInstalled()) {
            m_selectedTerminal = *app;
            m_showsOpenTarget = app->supportsNewTab();
        }
    }
    connect(&Settings::notifier(), &SettingsNotifier::valueChanged, this, [this](const QString &key) {
        if (key == TerminalPreference::openTargetKey)
            storedOpenTargetMayHaveChanged();
        else if (key == TerminalPreference::directoryKey)
            emit directoryChanged();
    });
    // Reading and clearing in one step lets a single panel confirm it.
    if (std::exchange(s_savedWhileAway, false))
        flashSaved();
}

WorkspaceSettingsModel::~WorkspaceSettingsModel()
{
    if (m_savedReset)
        m_savedReset->cancel();
}

void WorkspaceSettingsModel::setAutoOpen(bool on)
{
    // An unchanged value writes, tracks and flashes nothing; selectTerminal has no such guard.
    if (on == m_autoOpen)
        return;
    m_autoOpen = on;
    emit autoOpenChanged(on);
    if (on)
        TerminalPreference::setPreferred(m_selectedTerminal);
    else
        TerminalPreference::clearConfiguration();
    m_log.track(WorkspaceAutoOpenToggled(on));
    flashSaved();
}

void WorkspaceSettingsModel::selectTerminal(TerminalApp terminal)
{
    // Choosing the selected row again repeats every step.
    m_selectedTerminal = terminal;
    emit selectedTerminalChanged();
    // If this changes the stored target, storedOpenTargetMayHaveChanged tracks that as an event of
    // its own, besides the terminal event below.
    if (!terminal.supportsNewTab())
        TerminalPreference::setOpenTarget(TerminalPreference::OpenTarget::window);
    if (m_showsOpenTarget != terminal.supportsNewTab()) {
        m_showsOpenTarget = terminal.supportsNewTab();
        emit showsOpenTargetChanged(m_showsOpenTarget);
    }
    TerminalPreference::setPreferred(terminal);
    m_log.track(WorkspaceTerminalChanged(terminal.displayName()));
    flashSaved();
}

void WorkspaceSettingsModel::chooseWorkingDirectory()
{
    if (!m_chooseDirectory)
        return;
    // An empty member means no folder is stored, so the chooser gets no initial path instead of an
    // empty one.
    const std::optional<QString> initial =
        m_workingDirectory.isEmpty() ? std::nullopt : std::optional<QString>(m_workingDirectory);
    // The answer comes when the chooser closes, and this panel may be gone by then: what the
    // answer does is not tied to it.
    m_chooseDirectory(initial, [self = QPointer<WorkspaceSettingsModel>(this), log = m_log](std::optional<QString> chosen) {
        if (!chosen)
            return;
        TerminalPreference::setWorkingDirectory(*chosen);
        log.track(WorkspaceDirectoryChanged());
        if (!self) {
            s_savedWhileAway = true;
            return;
        }
        self->m_workingDirectory = *chosen;
        self->flashSaved();
    });
}

void WorkspaceSettingsModel::chooseOpenTarget(TerminalPreference::OpenTarget target)
{
    // m_openTarget is left alone here: were it set first, storedOpenTargetMayHaveChanged would
    // find no difference and skip the signal, the event and the flash.
    TerminalPreference::setOpenTarget(target);
}

void WorkspaceSettingsModel::storedOpenTargetMayHaveChanged()
{
    const TerminalPreference::OpenTarget stored = TerminalPreference::openTarget();
    if (stored == m_openTarget)
        return;
    m_openTarget = stored;
    emit openTargetChanged();
    m_log.track(WorkspaceOpenTargetChanged(stored.rawValue()));
    flashSaved();
}

QString WorkspaceSettingsModel::directoryLabel()
{
    if (!TerminalPreference::isWorkspaceDirectorySet())
        return QStringLiteral("-");
    return TerminalPreference::truncatingComponents(TerminalPreference::workspaceDisplayName(), 2);
}

void WorkspaceSettingsModel::flashSaved()
{
    // Each flash restarts the full 800 ms. With changes at 0 and 500 ms the message stays until
    // 1300 ms; without the cancel, the first timer would hide it at 800.
    if (m_savedReset)
        m_savedReset->cancel();
    setShowSaved(true);
    const QPointer<WorkspaceSettingsModel> self(this);
    m_savedReset = m_timers->singleShot(kSavedDuration, [self] {
        if (self)
            self->setShowSaved(false);
    });
}

void WorkspaceSettingsModel::setShowSaved(bool shown)
{
    // A flash while the message is already up emits nothing and only renews the timer.
    if (shown == m_showSaved)
        return;
    m_showSaved = shown;
    emit showSavedChanged(shown);
}

} // namespace quellix
