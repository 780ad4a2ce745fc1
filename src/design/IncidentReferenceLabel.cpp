/*
 * Paints a short reference with a copy icon after it and puts the reference on the clipboard when
 * clicked. Being hovered and having just copied are two flags that together form the highlight,
 * and the icon fades only when that combined state flips. A copy starts a one-shot timer that ends
 * the confirmation; a new reference, hiding or destruction cancels that timer first. Colour, icon
 * name and tooltip are derived from the flags on demand, so a flag has to change before the texts
 * are refreshed.
 */
#include "design/IncidentReferenceLabel.h"

#include "base/AnalyticsEvents.h"
#include "base/LoggerFactory.h"
#include "design/IconButtons.h"
#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Tooltip.h"
#include "design/Typography.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QPainter>

namespace quellix {

namespace {
// Together they reserve 16 points after the text. Both size hints, the painting and the eliding
// subtract or add the same sum, so they must change together.
constexpr qreal kReferenceSpacing = 4, kReferenceIcon = 12;
}

IncidentReferenceLabel::IncidentReferenceLabel(const QString &reference, const std::optional<QString> &incidentID,
                                               QWidget *parent, std::shared_ptr<TimerSource> timers)
    : LookAware<QAbstractButton>(parent), m_reference(reference), m_incidentID(incidentID), m_timers(std::move(timers))
{
    setObjectName(QStringLiteral("incident-reference-copy"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_iconFade.setDuration(150);
    m_iconFade.setEasingCurve(QEasingCurve::InOutQuad);
    // The opacity is kept in a member because painting reads it and the next fade starts from it.
    connect(&m_iconFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_iconOpacity = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, &IncidentReferenceLabel::copyReference);
    m_tooltip = TooltipController::attach(this, tooltipText(), std::chrono::milliseconds(150));
    refreshTexts();
}

IncidentReferenceLabel::~IncidentReferenceLabel()
{
    cancelReset();
}

void IncidentReferenceLabel::setReference(const QString &reference, const std::optional<QString> &incidentID)
{
    // Stored before the early return: the same reference may arrive with another id, and the next
    // copy must report the new one.
    m_incidentID = incidentID;
    if (reference == m_reference)
        return;
    m_reference = reference;
    cancelReset();
    setDidCopy(false);
    // Needed even after setDidCopy(), which returns early when no confirmation was showing; the
    // accessible name contains the reference.
    refreshTexts();
    updateGeometry();
    update();
}

QFont IncidentReferenceLabel::textFont() const
{
    return isNative() ? sfFont(12, FontWeight::semibold) : interFont(12, FontWeight::medium);
}

QColor IncidentReferenceLabel::textColor() const
{
    if (isNative())
        return Tokens::native(isHighlighted() ? NativeColor::label : NativeColor::secondaryLabel, palette());
    return Tokens::color(isHighlighted() ? ColorToken::contentPrimary : ColorToken::contentTertiary);
}

QString IncidentReferenceLabel::iconName() const
{
    return m_didCopy ? QStringLiteral("checkmark") : QStringLiteral("copy");
}

QString IncidentReferenceLabel::tooltipText() const
{
    return m_didCopy ? QStringLiteral("Copied!") : QStringLiteral("Copy reference");
}

QSize IncidentReferenceLabel::sizeHint() const
{
    const QFont f = textFont();
    const qreal w = Painting::textWidth(f, m_reference) + kReferenceSpacing + kReferenceIcon;
    const qreal h = std::max(Painting::lineHeight(f), kReferenceIcon);
    // Rounded up so the whole reference fits: a text 50.3 wide needs 66.3 and gets 67.
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize IncidentReferenceLabel::minimumSizeHint() const
{
    // An ellipsis and the icon: a layout short of room cuts the reference, not its neighbours.
    const QFont f = textFont();
    const qreal w = Painting::textWidth(f, QString(QChar(0x2026))) + kReferenceSpacing + kReferenceIcon;
    return QSize(int(std::ceil(w)), sizeHint().height());
}

void IncidentReferenceLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = textFont();
    // Given less than its ideal width, the reference is cut with an ellipsis and keeps the
    // icon's room after it.
    const qreal textW = std::min(Painting::textWidth(f, m_reference),
                                 std::max<qreal>(0, width() - kReferenceSpacing - kReferenceIcon));
    const QColor color = textColor();
    Painting::drawTextLine(p, QRectF(0, 0, textW, height()), f, color, shownReference(), Qt::AlignLeft, false);
    // Only the drawing is skipped at zero opacity. The icon's room stays reserved, so the text
    // does not move when the icon fades in.
    if (m_iconOpacity > 0) {
        p.setOpacity(m_iconOpacity);
        // Centred, then moved by the nudge: at height 15 the top is 1.5 - 1 = 0.5.
        const QRectF frame(textW + kReferenceSpacing, (height() - kReferenceIcon) / 2 + iconCapHeightNudge, kReferenceIcon, kReferenceIcon);
        AdaptiveIcon::paint(p, frame, iconName(), m_didCopy, color);
    }
}

QString IncidentReferenceLabel::shownReference() const
{
    const QFont f = textFont();
    const qreal room = std::max<qreal>(0, width() - kReferenceSpacing - kReferenceIcon);
    // Half a point of overflow is tolerated: with a width of 60 the room is 44, so a text of 44.4
    // stays whole and one of 44.6 is cut.
    if (Painting::textWidth(f, m_reference) <= room + 0.5)
        return m_reference;
    return QFontMetricsF(f).elidedText(m_reference, Qt::ElideRight, room);
}

void IncidentReferenceLabel::copyReference()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_reference);
    if (m_incidentID)
        LoggerFactory::logger(QStringLiteral("views")).track(IncidentReferenceCopied(*m_incidentID));
    // A second click restarts the full period. With clicks at 0 s and 1.5 s the confirmation ends
    // at 3.5 s; the first timer would otherwise end it at 2 s.
    cancelReset();
    setDidCopy(true);
    // The callback holds a guarded pointer, which turns null if the label is destroyed.
    QPointer<IncidentReferenceLabel> self(this);
    m_reset = m_timers->singleShot(confirmationDuration, [self] {
        if (self) {
            // The timer has fired, so its handle is dropped and a later cancelReset() finds
            // nothing to cancel.
            self->m_reset.reset();
            self->setDidCopy(false);
        }
    });
}

void IncidentReferenceLabel::cancelReset()
{
    if (m_reset) {
        m_reset->cancel();
        m_reset.reset();
    }
}

void IncidentReferenceLabel::setDidCopy(bool didCopy)
{
    if (didCopy == m_didCopy)
        return;
    // Read before the flag changes, since highlightChanged() compares the old highlight with the
    // new one.
    const bool was = isHighlighted();
    m_didCopy = didCopy;
    refreshTexts();
    highlightChanged(was);
    update();
}

void IncidentReferenceLabel::setHovered(bool hovered)
{
    // This check keeps acquire and release paired: a leave followed by a hide releases the cursor
    // once.
    if (hovered == m_hovered)
        return;
    const bool was = isHighlighted();
    m_hovered = hovered;
    if (hovered)
        m_cursor.acquire();
    else
        m_cursor.release();
    highlightChanged(was);
    update();
}

void IncidentReferenceLabel::highlightChanged(bool wasHighlighted)
{
    // Clicking while hovered changes the icon but starts no fade, as the label was already
    // highlighted. Leaving during the confirmation starts none either; the fade out then comes
    // when the timer fires.
    if (wasHighlighted == isHighlighted())
        return;
    m_iconFade.stop();
    // Starting from the current opacity lets a fade reverse midway without a jump, for example
    // from 0.4 back to 0.
    m_iconFade.setStartValue(m_iconOpacity);
    m_iconFade.setEndValue(isHighlighted() ? 1.0 : 0.0);
    m_iconFade.start();
}

void IncidentReferenceLabel::refreshTexts()
{
    if (m_tooltip)
        m_tooltip->setText(tooltipText());
    setAccessibleName((m_didCopy ? QStringLiteral("Copied incident reference ") : QStringLiteral("Copy incident reference "))
                      + m_reference);
}

void IncidentReferenceLabel::enterEvent(QEnterEvent *e)
{
    setHovered(true);
    QAbstractButton::enterEvent(e);
}

void IncidentReferenceLabel::leaveEvent(QEvent *e)
{
    setHovered(false);
    QAbstractButton::leaveEvent(e);
}

void IncidentReferenceLabel::hideEvent(QHideEvent *e)
{
    // Gone from the screen: the cursor is given back once and the confirmation ends.
    setHovered(false);
    cancelReset();
    setDidCopy(false);
    // The two setters above may have just started a fade out. It is stopped and the opacity zeroed
    // directly, so the label comes back without a leftover icon.
    m_iconFade.stop();
    m_iconOpacity = 0;
    QAbstractButton::hideEvent(e);
}

void IncidentReferenceLabel::lookChanged()
{
    // The two looks use different fonts, so the size hints change along with the colours.
    updateGeometry();
    update();
}

} // namespace quellix
