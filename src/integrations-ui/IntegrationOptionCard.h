#pragma once

#include "base/TimerSource.h"
#include "design/FrameAnimation.h"
#include "integrations/InstallOutcome.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

class QAbstractButton;

namespace quellix {

class StyledLabel;

// What a card takes besides its content (IntegrationOptionCard::Options).
struct IntegrationOptionCardOptions {
    std::shared_ptr<TimerSource> timers = TimerSource::system();
    // Monotonic time for the spinner's floor (the steady clock when empty).
    std::function<std::chrono::milliseconds()> clock;
};

// One row of the agent list: the agent's icon, its name, a line of description and one action
// button that installs, reinstalls, uninstalls or retries. The card runs the action it was
// given, shows a spinner for at least 0.4 s, then shows the outcome (a removal that failed
// says so under the title); whether the integration is installed is the owner's state
// (setInstalled). Light scheme. Main thread only.
class IntegrationOptionCard : public QWidget {
    Q_OBJECT
public:
    enum class ActionStyle { primary, ghost, destructive, error };
    struct Phase {
        // removalFailed: the last uninstall left something in place (a file it could not change).
        enum class Kind { working, idle, failed, cliTooOld, removalFailed };
        Kind kind = Kind::idle;
        ActionStyle style = ActionStyle::primary;  // working only: the button's style when it started
        static Phase idle() { return {}; }
        static Phase working(ActionStyle style) { return {Kind::working, style}; }
        static Phase failed() { return {Kind::failed, ActionStyle::primary}; }
        static Phase cliTooOld() { return {Kind::cliTooOld, ActionStyle::primary}; }
        static Phase removalFailed() { return {Kind::removalFailed, ActionStyle::primary}; }
        bool operator==(const Phase &other) const
        {
            return kind == other.kind && (kind != Kind::working || style == other.style);
        }
    };
    using InstallAction = std::function<QCoro::Task<InstallOutcome>()>;
    // True when the integration is gone.
    using UninstallAction = std::function<QCoro::Task<bool>()>;
    using Clock = std::function<std::chrono::milliseconds()>;
    using Options = IntegrationOptionCardOptions;

    static constexpr std::chrono::milliseconds minimumProgress{400};

    IntegrationOptionCard(const QString &title, const QString &description, const QString &icon, bool isInstalled,
                          InstallAction onInstall, UninstallAction onUninstall, Options options = {},
                          QWidget *parent = nullptr);
    ~IntegrationOptionCard() override;

    void setInstalled(bool installed);
    bool isInstalled() const { return m_installed; }
    void setDescription(const QString &description);
    QString title() const { return m_title; }
    QString icon() const { return m_icon; }

    // The button's action: installs, or uninstalls while `showUninstall`; nothing while working.
    void runAction();

    Phase phase() const { return m_phase; }
    bool showUninstall() const { return m_installed && bool(m_onUninstall); }
    bool isWorking() const { return m_phase.kind == Phase::Kind::working; }
    bool showsError() const
    {
        return m_phase.kind == Phase::Kind::failed || m_phase.kind == Phase::Kind::cliTooOld
            || m_phase.kind == Phase::Kind::removalFailed;
    }
    ActionStyle actionStyle() const { return actionStyleFor(m_phase, showUninstall(), m_installed); }
    QString actionLabel() const { return labelFor(actionStyle()); }
    QString subtitle() const;
    QString accessibilityLabel() const;
    QAbstractButton *actionButton() const;
    StyledLabel *subtitleLabel() const { return m_subtitle; }
    // The colours the button draws now.
    QColor actionForeground(bool hovered) const;
    QColor actionBackground(bool hovered) const;
    QColor actionBorder(bool hovered) const;
    bool usesDarkFill() const;
    // What the button and the subtitle show while a change of phase eases in (0.15 s): the
    // colours between the old look and the new, the old label fading out and the new one in.
    struct Look {
        QColor background, foreground, border, subtitle;
        QString label;     // empty while the spinner shows
        bool darkFill = false;
    };
    Look drawnLook(bool hovered) const;
    // 0 when a phase has just changed, 1 at rest.
    double phaseProgress() const { return m_phaseProgress; }

    // The rules, as functions of their inputs.
    static ActionStyle actionStyleFor(const Phase &phase, bool showUninstall, bool isInstalled);
    static QString labelFor(ActionStyle style);
    // Icons drawn in their own colours; every other icon is tinted contentPrimary.
    static bool usesOwnColours(const QString &icon);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    class ActionButton;
    static QCoro::Task<> perform(QPointer<IntegrationOptionCard> self, bool uninstall, InstallAction install,
                                 UninstallAction uninstallAction, std::shared_ptr<TimerSource> timers, Clock clock);
    void finish(InstallOutcome outcome, bool wasUninstall, bool removed);
    // Changes the phase; the look eases from the old phase's to the new one's.
    void setPhase(Phase phase);
    Look targetLook(bool hovered) const;
    void refresh();
    void layoutChildren();

    QString m_title;
    QString m_description;
    QString m_icon;
    bool m_installed;
    InstallAction m_onInstall;
    UninstallAction m_onUninstall;
    Options m_options;
    Phase m_phase;
    StyledLabel *m_titleLabel = nullptr;
    StyledLabel *m_subtitle = nullptr;
    ActionButton *m_button = nullptr;
    // The look the last phase change started from, and how far the ease has come.
    Look m_fromLook;
    double m_phaseProgress = 1;
    FrameAnimation m_phaseMotion;
};

} // namespace quellix
