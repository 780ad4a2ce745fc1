#pragma once

#include "core/EscalationService.h"
#include "model/Escalation.h"

#include <QWidget>
#include <memory>

class QLabel;
class QMenu;
class QToolButton;

namespace quellix {

class MenuBarSpacedLabel;
class NoticeBannerView;
class StyledButton;

// The menu-bar panel's escalation prompt in the native look: who paged the user, the linked
// incident (name, subtitle with the lead, description) or the escalation's own title and
// description, and the answer buttons. Each button calls one operation of the prompt's
// service; the prompt never closes itself. A failed recording shows the error banner until
// it is dismissed or a later answer is recorded.
class MenuBarEscalationPromptView final : public QWidget {
    Q_OBJECT

public:
    // The controls, leading to trailing after the spacer.
    enum class Control { unavailable, ackAndPinSplit, pinIncident, acknowledge, openInBrowser };

    MenuBarEscalationPromptView(Escalation escalation, std::shared_ptr<EscalationService> service,
                                QWidget *parent = nullptr);

    const QList<Control> &controls() const { return m_controls; }
    StyledButton *button(Control control) const;
    // The split button's menu, holding the plain "Acknowledge".
    QMenu *splitMenu() const { return m_menu; }
    QToolButton *chevron() const { return m_chevron; }
    bool isErrorBannerShown() const;
    NoticeBannerView *errorBanner() const { return m_banner; }
    // The linked incident's subtitle line: subtitle, bullet, lead (its colour is the label's tail colour).
    MenuBarSpacedLabel *subtitleLabel() const { return m_subtitle; }
    QLabel *descriptionLabel() const { return m_description; }
    QLabel *titleLabel() const { return m_title; }

    static QList<Control> controlsFor(const Escalation &escalation);

    static inline const QString failureMessage = QStringLiteral("Something went wrong, please try again");
    static inline const QString noLeadText = QStringLiteral("No incident lead");

private:
    void updateBanner();

    Escalation m_escalation;
    std::shared_ptr<EscalationService> m_service;
    QList<Control> m_controls;
    QMap<Control, StyledButton *> m_buttons;
    NoticeBannerView *m_banner;
    QLabel *m_title = nullptr;
    MenuBarSpacedLabel *m_subtitle = nullptr;
    QLabel *m_description = nullptr;
    QMenu *m_menu = nullptr;
    QToolButton *m_chevron = nullptr;
};

} // namespace quellix
