#pragma once

#include "base/TimerSource.h"
#include "design/CursorStack.h"
#include "design/Look.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <optional>

namespace quellix {

class TooltipController;

// An incident's short reference that copies itself to the clipboard when clicked, confirms the
// copy for 2 s (check mark, tooltip "Copied!") and records "incident.reference_copied" when it
// knows the incident id. Native or custom look, from its surface.
class IncidentReferenceLabel : public LookAware<QAbstractButton> {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds confirmationDuration{2000};
    static constexpr qreal iconCapHeightNudge = -1.0;

    IncidentReferenceLabel(const QString &reference, const std::optional<QString> &incidentID,
                           QWidget *parent = nullptr, std::shared_ptr<TimerSource> timers = TimerSource::system());
    ~IncidentReferenceLabel() override;

    // A new reference ends a showing confirmation at once.
    void setReference(const QString &reference, const std::optional<QString> &incidentID);
    QString reference() const { return m_reference; }
    // The reference as drawn at the label's width: whole, or cut with an ellipsis (the copy
    // icon keeps its room).
    QString shownReference() const;

    bool isHovered() const { return m_hovered; }
    bool didCopy() const { return m_didCopy; }
    bool isHighlighted() const { return m_hovered || m_didCopy; }
    QColor textColor() const;
    QString iconName() const;  // "copy", or "checkmark" while the confirmation shows
    qreal iconOpacity() const { return m_iconOpacity; }
    QString tooltipText() const;

    void copyReference();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void hideEvent(QHideEvent *) override;
    void lookChanged() override;

private:
    QFont textFont() const;
    void setHovered(bool hovered);
    void setDidCopy(bool didCopy);
    void highlightChanged(bool wasHighlighted);
    void cancelReset();
    void refreshTexts();

    QString m_reference;
    std::optional<QString> m_incidentID;
    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<TimerHandle> m_reset;
    bool m_hovered = false;
    bool m_didCopy = false;
    qreal m_iconOpacity = 0;
    QVariantAnimation m_iconFade;
    CursorPush m_cursor;
    TooltipController *m_tooltip = nullptr;
};

} // namespace quellix
