/*
 * Sizes and paints a text button entirely from its style: metrics gives padding, height and corner
 * radius, while fillColor, textColor, drawOpacity and labelFont give what the current state looks
 * like. Pointer and hide events all pass through setHovered, which is the one place that changes
 * the hover flag, pushes or pops the hand cursor and asks for a repaint. The painting and sizing
 * code holds no cached values, so it follows the state at the time of the call.
 */
#include "design/ButtonStyles.h"

#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include <QEvent>
#include <QPainter>

namespace quellix {

namespace {

struct Metrics {
    qreal leading, trailing, top, bottom;
    qreal fixedHeight;  // 0: label plus padding
    qreal radius;       // 0: square
};

// Padding, height and radius for a style. sizeHint and paintEvent both read them here, which keeps
// the text's box in step with the size that was asked for.
Metrics metrics(ButtonStyle s)
{
    switch (s) {
    case ButtonStyle::quellixPrimary:
    case ButtonStyle::quellixSecondary: return {8, 8, 0, 0, 24, 6};
    case ButtonStyle::ghostText: return {8, 8, 8, 8, 0, 0};
    case ButtonStyle::splitButtonLeading:
    case ButtonStyle::nativeSplitButtonLeading:
    case ButtonStyle::nativePrimarySplitButtonLeading: return {8, 6, 0, 0, 24, 0};
    case ButtonStyle::nativeOutlined: return {8, 8, 4, 4, 0, 6};
    }
    // Reached only by a value outside the enum. The switch has no default case, so a compiler that
    // checks enum switches can point out a newly added style that is not handled.
    return {8, 8, 0, 0, 24, 6};
}

} // namespace

StyledButton::StyledButton(ButtonStyle style, const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_style(style)
{
    setText(text);
    // With WA_Hover on, Qt would repaint the widget on every enter and leave; setHovered asks for
    // the repaint itself, and only when the flag changes.
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("styledButton"));
}

void StyledButton::setColorScheme(ColorScheme scheme)
{
    if (m_scheme == scheme)
        return;
    m_scheme = scheme;
    update();
}

QFont StyledButton::labelFont() const
{
    switch (m_style) {
    case ButtonStyle::quellixPrimary:
    case ButtonStyle::quellixSecondary:
    case ButtonStyle::splitButtonLeading: return interFont(12, FontWeight::medium);
    case ButtonStyle::ghostText: return font();  // the caller's font
    case ButtonStyle::nativeOutlined:
    case ButtonStyle::nativePrimarySplitButtonLeading: return sfFont(13, FontWeight::regular);
    case ButtonStyle::nativeSplitButtonLeading: return sfFont(12, FontWeight::medium);
    }
    return font();
}

// The label's width plus side padding, and either the fixed height or one line plus vertical
// padding, both rounded up so that the text is not cut. A nativeOutlined label 50.5 wide with a
// line height of 16 gives 66.5, so 67, by 16 + 4 + 4 = 24.
QSize StyledButton::sizeHint() const
{
    const Metrics m = metrics(m_style);
    const QFont f = labelFont();
    const qreal w = Painting::textWidth(f, text()) + m.leading + m.trailing;
    const qreal h = m.fixedHeight > 0 ? m.fixedHeight : Painting::lineHeight(f) + m.top + m.bottom;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QColor StyledButton::fillColor() const
{
    const QColor label = Tokens::native(NativeColor::label, palette());
    auto alpha = [](QColor c, qreal a) {
        // Replaces the alpha of the label colour, whatever it was, so the fill has exactly the
        // strength given.
        c.setAlphaF(a);
        return c;
    };
    switch (m_style) {
    case ButtonStyle::quellixPrimary:
        return Tokens::color(m_hovered ? ColorToken::surfaceTertiary : ColorToken::surfaceSecondary, m_scheme);
    case ButtonStyle::quellixSecondary:
        return m_hovered ? Tokens::color(ColorToken::surfaceSecondary, m_scheme) : QColor(Qt::transparent);
    case ButtonStyle::ghostText: return QColor(Qt::transparent);
    case ButtonStyle::splitButtonLeading:
        return m_hovered ? Tokens::color(ColorToken::surfaceTertiary, m_scheme) : QColor(Qt::transparent);
    case ButtonStyle::nativeOutlined: return alpha(label, m_hovered ? 0.15 : 0.1);
    // Alpha 0 when not hovered, which paintEvent takes as nothing to fill.
    case ButtonStyle::nativeSplitButtonLeading: return alpha(label, m_hovered ? 0.1 : 0.0);
    case ButtonStyle::nativePrimarySplitButtonLeading: return Tokens::black(m_hovered ? 0.12 : 0.0);
    }
    return QColor(Qt::transparent);
}

QColor StyledButton::textColor() const
{
    switch (m_style) {
    case ButtonStyle::quellixPrimary:
    case ButtonStyle::splitButtonLeading: return Tokens::color(ColorToken::contentPrimary, m_scheme);
    case ButtonStyle::quellixSecondary: return Tokens::color(ColorToken::contentSecondary, m_scheme);
    case ButtonStyle::ghostText:
        return Tokens::color(m_hovered ? ColorToken::contentPrimary : ColorToken::contentTertiary, m_scheme);
    case ButtonStyle::nativeOutlined:
    case ButtonStyle::nativeSplitButtonLeading: return Tokens::native(NativeColor::label, palette());
    case ButtonStyle::nativePrimarySplitButtonLeading: return Tokens::white();
    }
    return Tokens::color(ColorToken::contentPrimary, m_scheme);
}

qreal StyledButton::drawOpacity() const
{
    return m_style == ButtonStyle::nativeOutlined && isDown() ? 0.7 : 1.0;
}

void StyledButton::paintEvent(QPaintEvent *)
{
    const Metrics m = metrics(m_style);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before the fill and the text are drawn, so a pressed button fades as a whole.
    p.setOpacity(drawOpacity());
    const QRectF r = rect();
    const QColor fill = fillColor();
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        if (m.radius > 0)
            p.drawPath(Painting::roundedRect(r, m.radius));
        else
            p.drawRect(r);
    }
    // Takes off the same padding that sizeHint added. In the split styles the leading side has 8
    // and the trailing side 6, so the text is centred one point right of the button's middle.
    const QRectF textRect = r.adjusted(m.leading, m.top, -m.trailing, -m.bottom);
    Painting::drawTextLine(p, textRect, labelFont(), textColor(), text(), Qt::AlignHCenter);
}

// Ignores a repeated value, so an enter followed by both a leave and a hide still releases the
// cursor once. Only ghostText touches the cursor.
void StyledButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    if (m_style == ButtonStyle::ghostText) {
        if (hovered)
            m_cursor.acquire();
        else
            m_cursor.release();
    }
    update();
}

void StyledButton::enterEvent(QEnterEvent *e)
{
    setHovered(true);
    QAbstractButton::enterEvent(e);
}

void StyledButton::leaveEvent(QEvent *e)
{
    setHovered(false);
    QAbstractButton::leaveEvent(e);
}

void StyledButton::hideEvent(QHideEvent *e)
{
    // A button that goes away under the pointer gives its cursor back once.
    setHovered(false);
    QAbstractButton::hideEvent(e);
}

void StyledButton::changeEvent(QEvent *e)
{
    // ghostText is measured in the widget's own font, so a font change can alter the size hint and
    // the layout has to ask for it again.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange)
        updateGeometry();
    QAbstractButton::changeEvent(e);
}

} // namespace quellix
