#pragma once

#include "base/LoggerFactory.h"
#include "base/TerminalApp.h"
#include "base/TerminalPreference.h"
#include "base/TimerSource.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quellix {

// The state behind the workspace panel: whether "Debug in" opens a terminal at all, which
// terminal, new window or new tab, and the folder sessions start in. Built from the stored
// preferences each time a surface shows the panel; every change is written at once, tracked
// (one analytics event under "settings") and confirmed by "Changes saved" until 0.8 s after the
// last change. The stored open target is followed wherever it changes while the panel lives
// (the island's chooser, the menu bar's pop-up, the launcher's own writes), and so is the
// stored folder's label. Main thread.
class WorkspaceSettingsModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSavedDuration{800};
    static inline const QString idleFooterText = QStringLiteral("Default directory and terminal app for coding tools");
    static inline const QString savedFooterText = QStringLiteral("Changes saved");

    // Opens the folder chooser and returns; the answer (the chosen folder, none when cancelled)
    // comes once it closes.
    using DirectoryAnswer = std::function<void(std::optional<QString> chosenFolder)>;
    using DirectoryChooser = std::function<void(const std::optional<QString> &initialPath, DirectoryAnswer answered)>;

    WorkspaceSettingsModel(DirectoryChooser chooseDirectory, std::shared_ptr<TimerSource> timers = TimerSource::system(),
                           QObject *parent = nullptr);
    ~WorkspaceSettingsModel() override;

    bool autoOpen() const { return m_autoOpen; }
    TerminalApp selectedTerminal() const { return m_selectedTerminal; }
    bool showsOpenTarget() const { return m_showsOpenTarget; }
    QString workingDirectory() const { return m_workingDirectory; }
    TerminalPreference::OpenTarget openTarget() const { return m_openTarget; }
    bool showSaved() const { return m_showSaved; }
    QString footerText() const { return m_showSaved ? savedFooterText : idleFooterText; }

    // The "Open terminal app when debugging" switch: stores the selected terminal, or forgets
    // the terminal (keeping the folder and the open target).
    void setAutoOpen(bool on);
    // A terminal row: selects and stores it; a terminal without tabs resets the target to a window.
    void selectTerminal(TerminalApp terminal);
    // The directory row: opens the chooser. A chosen folder is stored and tracked even when
    // this panel is gone by then (its surface closed or rebuilt it); "Changes saved" then shows
    // on the next panel built. A cancel changes nothing.
    void chooseWorkingDirectory();
    // The open-target choice: stores it (the panel reacts once the stored value changed).
    void chooseOpenTarget(TerminalPreference::OpenTarget target);

    // The stored folder, the home folder as "~", shortened to its first and last two
    // components; "-" when none is stored.
    static QString directoryLabel();
    // The installed terminals, looked up anew.
    static QList<TerminalApp> installedTerminals() { return TerminalApp::installedTerminals(); }

signals:
    void autoOpenChanged(bool on);
    void selectedTerminalChanged();
    void showsOpenTargetChanged(bool shown);
    void openTargetChanged();
    void showSavedChanged(bool shown);
    // The stored folder changed (here or elsewhere): the label reads it again.
    void directoryChanged();

private:
    // A folder chosen after its panel had gone: the next panel opens confirming it.
    static inline bool s_savedWhileAway = false;

    void flashSaved();
    void setShowSaved(bool shown);
    void storedOpenTargetMayHaveChanged();

    DirectoryChooser m_chooseDirectory;
    std::shared_ptr<TimerSource> m_timers;
    OLogger m_log;
    bool m_autoOpen;
    TerminalApp m_selectedTerminal = TerminalApp::terminal;
    bool m_showsOpenTarget = false;
    QString m_workingDirectory;
    TerminalPreference::OpenTarget m_openTarget;
    bool m_showSaved = false;
    std::shared_ptr<TimerHandle> m_savedReset;
};

} // namespace quellix
