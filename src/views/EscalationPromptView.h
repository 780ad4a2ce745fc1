#pragma once

#include "core/EscalationService.h"
#include "model/Escalation.h"
#include "views/EscalationPromptButtons.h"

#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;

namespace quellix {

class ClampedText;
class IncidentContentView;
class NoticeBannerView;

// The island's escalation prompt: who paged the user and about what (the incident block for a
// linked incident, else the title, badges and description), and the answer buttons. Each
// button calls one operation of the prompt's escalation service, which records the answer and
// reports the outcome to its owner; the prompt never closes itself and never disables its
// buttons. While recording has failed, an error banner shows above the content until it is
// dismissed or a later answer is recorded.
class EscalationPromptView final : public QWidget {
    Q_OBJECT

public:
    EscalationPromptView(Escalation escalation, std::shared_ptr<EscalationService> service, QWidget *parent = nullptr);
    ~EscalationPromptView() override;

    // The island's "More actions" dropdown flag (a two-way binding).
    void setAckDropdownOpen(bool open);
    bool isAckDropdownOpen() const { return m_ackDropdownOpen; }
    // The split button's frame in this view's coordinates; empty when there is no split button.
    QRect splitButtonFrame() const;

    const QList<EscalationPromptButton> &buttons() const { return m_buttons; }
    // The button widget of one answer, or null when the prompt does not offer it.
    QPushButton *button(EscalationPromptButton which) const;
    QPushButton *chevronButton() const { return m_chevron; }
    bool isErrorBannerShown() const;
    NoticeBannerView *errorBanner() const { return m_banner; }
    QLabel *creatorLabel() const { return m_creator; }

    static inline const QString failureMessage = QStringLiteral("Something went wrong, please try again");
    // The symbol or asset of the source avatar: a user's avatar ("person.fill" as fallback),
    // then a workflow, then an alert, then the live-call or bell symbol.
    static QString sourceAvatarIcon(const Escalation &escalation);

Q_SIGNALS:
    void ackDropdownOpenChanged(bool open);

private:
    void updateBanner();

    Escalation m_escalation;
    std::shared_ptr<EscalationService> m_service;
    QList<EscalationPromptButton> m_buttons;
    QMap<EscalationPromptButton, QPushButton *> m_buttonWidgets;
    bool m_ackDropdownOpen = false;
    bool m_descriptionExpanded = false;
    NoticeBannerView *m_banner;
    QLabel *m_creator;
    QWidget *m_splitButton = nullptr;
    QPushButton *m_chevron = nullptr;
};

} // namespace quellix
