/*
 * Paints menu backgrounds and the rows, separators and headers inside them. MenuHighlightRow holds
 * what clickable rows share: it tracks hover, runs the action, draws the accent background and
 * passes the padded rectangle to the subclass's paintContent(). The item and toggle rows measure
 * themselves in sizeHint() with the same widths and gaps that paintContent() uses, so a change to
 * one needs the same change in the other. Colours come from the widget's palette at paint time,
 * turning white on a hovered row.
 */
#include "design/MenuPrimitives.h"

#include "design/BlueRedToggleStyle.h"
#include "design/IconButtons.h"
#include "design/IconLibrary.h"
#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include "platform/X11DesktopHints.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

namespace quellix {

namespace {
// Shared by contentRect() and the size hints. The separator and the section header write the same
// horizontal inset of 12 out as a number.
constexpr qreal kPadX = 12, kPadY = 4, kMenuSpacing = 8;

// The opacity applies only to the white used on a hovered row; otherwise the role's own colour is
// returned unchanged.
QColor onAccent(bool hovered, NativeColor role, const QPalette &palette, qreal hoveredOpacity = 1.0)
{
    return hovered ? Tokens::white(hoveredOpacity) : Tokens::native(role, palette);
}
} // namespace

// Flattens the curve to a polygon with whole-number points. A region either holds a pixel or does
// not, so its corners are stepped, not antialiased.
QRegion MenuPrimitives::roundedRegion(const QRect &rect, qreal radius)
{
    return QRegion(Painting::roundedRect(QRectF(rect), radius).toFillPolygon().toPolygon());
}

// The mask is cut from the window's present size, so it has to be set again after a resize.
void MenuPrimitives::roundCornersWithoutCompositor(QWidget *window, qreal radius)
{
    // The compositor is asked about only on xcb, since the first test ends the expression on other
    // platforms. A mask left from an earlier call is removed once it is no longer needed.
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || platform::X11DesktopHints::hasCompositor()) {
        if (!window->mask().isEmpty())
            window->clearMask();
        return;
    }
    window->setMask(roundedRegion(window->rect(), radius));
}

// Layers go from bottom to top: a nearly opaque base, a diagonal sheen, the two edge lines, then
// the border. The save and restore pair gives the caller back its pen, brush and clip.
void MenuPrimitives::paintMenuBackground(QPainter &p, const QRectF &rect, qreal radius, const QPalette &palette)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Painting::roundedRect(rect, radius);
    p.setPen(Qt::NoPen);
    QColor base = Tokens::native(NativeColor::windowBackground, palette);
    base.setAlphaF(0.97);
    p.setBrush(base);
    p.drawPath(shape);
    QLinearGradient sheen(rect.topLeft(), rect.bottomRight());
    sheen.setColorAt(0, Tokens::white(0.1));
    sheen.setColorAt(0.5, Tokens::white(0));
    sheen.setColorAt(1, Tokens::black(0.03));
    p.setBrush(sheen);
    p.drawPath(shape);
    // Inner highlight along the top edge and a soft shade along the bottom.
    p.setClipPath(shape);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Tokens::white(0.15), 1));
    // With a pen 1 wide, the offset of 1.5 puts the top line between 1 and 2 below the edge; the
    // shade below mirrors this at the bottom.
    p.drawPath(Painting::roundedRect(rect.adjusted(0.5, 1.5, -0.5, 0), radius));
    p.setPen(QPen(Tokens::black(0.2), 1));
    p.drawPath(Painting::roundedRect(rect.adjusted(0.5, 0, -0.5, -1.5), radius));
    p.setClipping(false);
    QLinearGradient border(rect.topLeft(), rect.bottomLeft());
    border.setColorAt(0, Tokens::white(0.3));
    border.setColorAt(0.25, Tokens::white(0.08));
    border.setColorAt(0.5, Tokens::white(0));
    border.setColorAt(1, Tokens::white(0.05));
    p.setPen(QPen(QBrush(border), 0.5));
    // Half the pen's width of 0.5 is the inset, so the border's outer side meets the edge of the
    // rectangle.
    p.drawPath(Painting::roundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), radius));
    p.restore();
}

void MenuPrimitives::paintChevron(QPainter &p, const QRectF &frame, const QColor &color)
{
    IconLibrary::paintSymbol(p, frame, QStringLiteral("chevron.right"), 12, color);
}

// ---- MenuHighlightRow ---------------------------------------------------------------

MenuHighlightRow::MenuHighlightRow(qreal cornerRadius, QWidget *parent) : QAbstractButton(parent), m_radius(cornerRadius)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

// A row of 200 x 24 leaves a content area of 176 x 16 starting at (12, 4).
QRectF MenuHighlightRow::contentRect() const
{
    return QRectF(rect()).adjusted(kPadX, kPadY, -kPadX, -kPadY);
}

// The highlight fills the whole row, padding included, while the content stays inside
// contentRect().
void MenuHighlightRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(Tokens::native(NativeColor::accent, palette()));
        p.drawPath(Painting::roundedRect(rect(), m_radius));
    }
    paintContent(p, contentRect(), m_hovered);
}

void MenuHighlightRow::enterEvent(QEnterEvent *e)
{
    if (!m_hovered) {
        m_hovered = true;
        update();
    }
    QAbstractButton::enterEvent(e);
}

void MenuHighlightRow::leaveEvent(QEvent *e)
{
    if (m_hovered) {
        m_hovered = false;
        update();
    }
    QAbstractButton::leaveEvent(e);
}

// Clears the state so that a row shown again starts without a highlight until the pointer enters
// it. No repaint is requested, since showing the row paints it.
void MenuHighlightRow::hideEvent(QHideEvent *e)
{
    m_hovered = false;
    QAbstractButton::hideEvent(e);
}

// ---- NativeMenuItemRow --------------------------------------------------------------

NativeMenuItemRow::NativeMenuItemRow(const std::optional<QString> &icon, bool isSystemImage, const QString &label,
                                     const std::optional<QString> &badge, bool showChevron,
                                     std::function<void()> action, QWidget *parent)
    : MenuHighlightRow(8, parent), m_icon(icon), m_system(isSystemImage), m_label(label), m_badge(badge),
      m_chevron(showChevron)
{
    setObjectName(QStringLiteral("nativeMenuItemRow"));
    setAccessibleName(label);
    setAction(std::move(action));
}

// A label 80 wide with an icon and a chevron gives 24 + 80 + 24 + 20 = 148. The height is the
// taller of the icon and the text line plus 8. Both are rounded up so that a fraction of a pixel
// does not cut the text.
QSize NativeMenuItemRow::sizeHint() const
{
    qreal w = 2 * kPadX + Painting::textWidth(sfFont(13, FontWeight::regular), m_label);
    if (m_icon)
        w += 16 + kMenuSpacing;
    if (m_badge)
        w += kMenuSpacing + Painting::textWidth(sfFont(11, FontWeight::regular), *m_badge);
    if (m_chevron)
        w += kMenuSpacing + 12;
    const qreal h = std::max<qreal>(16, Painting::lineHeight(sfFont(13, FontWeight::regular))) + 2 * kPadY;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QColor NativeMenuItemRow::labelColor() const
{
    return onAccent(isHovered(), NativeColor::label, palette());
}

QColor NativeMenuItemRow::badgeColor() const
{
    return onAccent(isHovered(), NativeColor::tertiaryLabel, palette(), 0.7);
}

// Fills the row from both ends and gives the label what remains. At a width of 148 with icon and
// chevron the content runs from 12 to 136, so the label gets 36 to 116, its full 80. In a narrower
// row the label shrinks, down to 0, while icon, badge and chevron keep their sizes.
void NativeMenuItemRow::paintContent(QPainter &p, const QRectF &r, bool hovered)
{
    qreal x = r.left();
    if (m_icon) {
        AdaptiveIcon::paint(p, QRectF(x, r.center().y() - 8, 16, 16), *m_icon, m_system,
                            onAccent(hovered, NativeColor::secondaryLabel, palette()));
        x += 16 + kMenuSpacing;
    }
    qreal right = r.right();
    if (m_chevron) {
        MenuPrimitives::paintChevron(p, QRectF(right - 12, r.center().y() - 6, 12, 12),
                                     onAccent(hovered, NativeColor::secondaryLabel, palette()));
        right -= 12 + kMenuSpacing;
    }
    // Handled after the chevron so that the badge sits to its left, or at the right edge when
    // there is none.
    if (m_badge) {
        const QFont f = sfFont(11, FontWeight::regular);
        const qreal w = Painting::textWidth(f, *m_badge);
        Painting::drawTextLine(p, QRectF(right - w, r.top(), w, r.height()), f, badgeColor(), *m_badge, Qt::AlignLeft, false);
        right -= w + kMenuSpacing;
    }
    Painting::drawTextLine(p, QRectF(x, r.top(), std::max<qreal>(0, right - x), r.height()),
                           sfFont(13, FontWeight::regular), labelColor(), m_label);
}

// ---- NativeMenuToggleRow ------------------------------------------------------------

NativeMenuToggleRow::NativeMenuToggleRow(const QString &icon, bool isSystemImage, const QString &label, bool isOn,
                                         std::function<void()> action, QWidget *parent)
    : MenuHighlightRow(8, parent), m_icon(icon), m_system(isSystemImage), m_label(label), m_on(isOn),
      m_knob(std::make_unique<ToggleKnobMotion>(isOn, [this] { update(); }))
{
    setObjectName(QStringLiteral("nativeMenuToggleRow"));
    setAccessibleName(label);
    setAction(std::move(action));
}

// The new state goes to the knob's motion, and painting reads the position from there, not from
// m_on. An unchanged value returns early, so repeated calls do not disturb a motion under way.
void NativeMenuToggleRow::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_knob->setOn(on);
    update();
}

// Defined here, where ToggleKnobMotion is a complete type, which deleting it through the
// unique_ptr requires.
NativeMenuToggleRow::~NativeMenuToggleRow() = default;

void NativeMenuToggleRow::setTimerSource(std::shared_ptr<TimerSource> timers)
{
    m_knob->setTimerSource(std::move(timers));
}

qreal NativeMenuToggleRow::knobPosition() const
{
    return m_knob->position();
}

// Everything but the switch adds up to 136 for a label 80 wide: 24 padding, 16 icon, 80 text and
// two gaps of 8.
QSize NativeMenuToggleRow::sizeHint() const
{
    const qreal w = 2 * kPadX + 16 + kMenuSpacing + Painting::textWidth(sfFont(13, FontWeight::regular), m_label) + kMenuSpacing
        + BlueRedToggleStyle::size.width();
    const qreal h = std::max<qreal>(BlueRedToggleStyle::size.height(), Painting::lineHeight(sfFont(13, FontWeight::regular)))
        + 2 * kPadY;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void NativeMenuToggleRow::paintContent(QPainter &p, const QRectF &r, bool hovered)
{
    AdaptiveIcon::paint(p, QRectF(r.left(), r.center().y() - 8, 16, 16), m_icon, m_system,
                        onAccent(hovered, NativeColor::secondaryLabel, palette()));
    // The switch is fixed to the right edge, and the label has to end 8 before it; in a very
    // narrow row the label's width stops at 0.
    const qreal switchLeft = r.right() - BlueRedToggleStyle::size.width();
    BlueRedToggleStyle{false, hovered}.paint(p, QRectF(switchLeft, r.top(), BlueRedToggleStyle::size.width(), r.height()),
                                             m_knob->position(), palette());
    const qreal x = r.left() + 16 + kMenuSpacing;
    Painting::drawTextLine(p, QRectF(x, r.top(), std::max<qreal>(0, switchLeft - kMenuSpacing - x), r.height()),
                           sfFont(13, FontWeight::regular), onAccent(hovered, NativeColor::label, palette()), m_label);
}

// ---- separator and section header ---------------------------------------------------

MenuSeparator::MenuSeparator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("menuSeparator"));
    // An odd height lets the line of 1 sit exactly in the middle, with 6 above and 6 below.
    setFixedHeight(13);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MenuSeparator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRectF(12, 6, std::max(0, width() - 24), 1), Tokens::native(NativeColor::separator, palette()));
}

NativeMenuSectionHeader::NativeMenuSectionHeader(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("nativeMenuSectionHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is measured once, from the font at construction, and does not follow later
    // changes.
    setFixedHeight(sizeHint().height());
}

QSize NativeMenuSectionHeader::sizeHint() const
{
    const QFont f = sfFont(12, FontWeight::semibold);
    // 24 is the inset of 12 on both sides; 8 above and 4 below the text add up to the 12 that
    // paintEvent() takes off the height. A line height of 16 gives 28.
    return QSize(int(24 + Painting::textWidth(f, m_title)), int(8 + Painting::lineHeight(f) + 4));
}

void NativeMenuSectionHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Painting::drawTextLine(p, QRectF(12, 8, std::max(0, width() - 24), height() - 12), sfFont(12, FontWeight::semibold),
                           Tokens::native(NativeColor::secondaryLabel, palette()), m_title);
}

} // namespace quellix
