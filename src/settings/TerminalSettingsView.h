#pragma once

#include "design/Look.h"
#include "settings/SettingsEnvironment.h"
#include "settings/WorkspaceSettingsModel.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace quellix {

class DropdownButton;
class WorkspaceFooter;
class WorkspaceOpenInRow;

// A flag owned by someone else, read and written through a binding: the island's
// "open-target chooser is open".
struct FlagBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
    // Calls `onChange` with the new value whenever the owner's flag changes, for as long as
    // `receiver` lives.
    std::function<void(QObject *receiver, std::function<void(bool)> onChange)> observe;
};

// "Manage workspace": how "Debug in" starts a coding agent in a terminal. The switch "Open
// terminal app when debugging"; while it is on, "Open in" (for terminals with tabs), the working
// folder ("Directory", "Choose" opens the folder chooser) and the installed terminals (the
// selected one checked), and a footer that reads "Changes saved" after each change. In the
// island (custom look) the open target is chosen from the island's own list, through the
// binding to the island's flag; in the menu bar (native look) from a pop-up menu. The custom
// look spans the island body's whole width: its rows sit 8 points in from each side, its
// footer's band reaches both edges.
class TerminalSettingsView : public QWidget {
    Q_OBJECT
public:
    TerminalSettingsView(std::optional<FlagBinding> openTargetDropdownOpen, Look look, SettingsEnvironment environment,
                         QWidget *parent = nullptr);
    ~TerminalSettingsView() override;

    WorkspaceSettingsModel &model() const { return *m_model; }
    Look look() const { return m_look; }

    // The parts, for tests and for the island's placement of its list.
    QWidget *autoOpenRow() const { return m_autoOpenRow; }
    QWidget *group() const { return m_group; }
    QWidget *openInRow() const;
    // The island's trigger (null in the menu bar) and the menu bar's pop-up button (null in the island).
    DropdownButton *openTargetTrigger() const { return m_trigger; }
    QAbstractButton *openTargetPopupButton() const { return m_popupButton; }
    QAbstractButton *directoryRow() const { return m_directoryRow; }
    QList<QAbstractButton *> terminalRows() const { return m_terminalRows; }
    QString directoryLabelText() const;
    QString footerText() const;
    // Whether the "Open in" row is shown now (fading in counts, fading out does not).
    bool showsOpenInRow() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildCustom();
    void buildNative();
    void rebuildTerminalRows();
    void refreshTerminalChecks();
    QWidget *makeOpenTargetTrigger(QWidget *parent);
    QWidget *makeOpenInRow(QWidget *parent);

    Look m_look;
    std::optional<FlagBinding> m_binding;
    SettingsEnvironment m_environment;
    WorkspaceSettingsModel *m_model;
    QWidget *m_autoOpenRow = nullptr;
    QWidget *m_group = nullptr;
    WorkspaceOpenInRow *m_openIn = nullptr;
    DropdownButton *m_trigger = nullptr;
    QAbstractButton *m_popupButton = nullptr;
    QAbstractButton *m_directoryRow = nullptr;
    QVBoxLayout *m_terminalList = nullptr;
    QList<QAbstractButton *> m_terminalRows;
    QList<TerminalApp> m_listedTerminals;
    WorkspaceFooter *m_footer = nullptr;
};

} // namespace quellix
