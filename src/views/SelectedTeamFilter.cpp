#include "views/SelectedTeamFilter.h"

#include "views/TeamFilterChoices.h"
#include "views/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace quellix {

using namespace ViewStyle;

namespace {
constexpr int kMaxLabelWidth = 172;

QFont labelFont(bool native)
{
    return native ? systemFont(12, QFont::Medium) : interFont(12, QFont::Medium);
}
} // namespace

SelectedTeamFilter::SelectedTeamFilter(bool useNativeStyle, QWidget *parent)
    : QAbstractButton(parent), m_native(useNativeStyle)
{
    setObjectName(QStringLiteral("incident-filter-trigger"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFilter(IncidentTeamFilter::none(), {});
    connect(this, &QAbstractButton::clicked, this, [this] {
        const bool next = !m_open;
        setOpen(next);
        if (onOpenChanged)
            onOpenChanged(next);
    });
}

void SelectedTeamFilter::setFilter(const IncidentTeamFilter &filter, const QList<Team> &teams)
{
    const QString label = TeamFilterChoices::triggerLabel(filter, teams);
    const bool highlighted = TeamFilterChoices::triggerHighlighted(filter);
    if (label == m_label && highlighted == m_highlighted)
        return;
    m_label = label;
    m_highlighted = highlighted;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void SelectedTeamFilter::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    update();
}

QSize SelectedTeamFilter::sizeHint() const
{
    const int text = std::min(QFontMetrics(labelFont(m_native)).horizontalAdvance(m_label), kMaxLabelWidth);
    return {8 + text + 2 + 4 + 10 + 8, 24};  // 2 px so that rounding never elides a label that fits
}

void SelectedTeamFilter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    QColor fill;
    if (m_highlighted)
        fill = m_native ? nativeColor(NativeRole::accent, this) : color(Token::surfaceTertiary);
    else if (m_hovered || m_open)
        fill = m_native ? nativeColor(NativeRole::tertiaryLabel, this) : color(Token::surfaceSecondary);
    if (fill.isValid())
        p.fillPath(path, fill);
    const QColor ink = m_native ? (m_highlighted ? color(Token::white) : nativeColor(NativeRole::label, this))
                                : color(Token::contentPrimary);
    const QFont font = labelFont(m_native);
    p.setFont(font);
    p.setPen(ink);
    const QRect textRect(8, 0, width() - 8 - 4 - 10 - 8, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(font).elidedText(m_label, Qt::ElideRight, std::min(textRect.width(), kMaxLabelWidth)));
    paintIcon(p, QStringLiteral("chevron-down"), QRectF(width() - 8 - 10, (height() - 10) / 2.0, 10, 10), ink);
}

void SelectedTeamFilter::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void SelectedTeamFilter::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

} // namespace quellix
