/*
 * Draws the wizard's buttons and animates how they dim, appear and leave. Input changes take
 * effect at once, while the look follows through two animations whose values multiply into one
 * painter opacity. Colours are computed from the hover state at each paint, so neither the fill
 * nor the label is stored. The fixed-face button paints and accepts clicks in the upper part of
 * its widget, and the compact one fills its whole rectangle and takes its width from its content.
 * Both draw the shared shadow before the face.
 */
#include "design/OnboardingButton.h"

#include "base/Constants.h"
#include "design/IconLibrary.h"
#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Typography.h"
#include "design/Motion.h"
#include "design/WindowFrame.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quellix {

namespace {

constexpr qreal kOnboardingRadius = 8;
constexpr qreal kSymbolGap = 6;
constexpr qreal kSymbolSize = 10;

// Asks for the light scheme explicitly, and multiplies the token's own alpha rather than replacing
// it, so a token that is already translucent stays so.
QColor light(ColorToken token, qreal opacity = 1)
{
    QColor c = Tokens::color(token, ColorScheme::light);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

} // namespace

OnboardingButtonBase::OnboardingButtonBase(QWidget *parent) : HoverButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Must run before the face is drawn, because both layers also fill the area under it. The radius
// grows by the same amount as the outline, which keeps the corners parallel: radius 8 becomes 8.5,
// then 9. The painter is left with no pen and the half-strength shadow brush, so the caller sets
// its own fill afterwards.
void OnboardingButtonBase::paintShadow(QPainter &painter, const QRectF &face, qreal radius) const
{
    // A one-point blur one point down: the face's outline drawn a little larger, softly.
    const QColor shadow = Constants::Onboarding::buttonShadowColor();
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawPath(Painting::roundedRect(face.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5), radius + 0.5));
    painter.setBrush(Painting::withOpacity(shadow, 0.5));
    painter.drawPath(Painting::roundedRect(face.translated(0, 1).adjusted(-1, -1, 1, 1), radius + 1));
}

OnboardingButton::OnboardingButton(const QString &title, QWidget *parent, std::shared_ptr<TimerSource> timers)
    : OnboardingButton(Kind::primary, title, parent, std::move(timers))
{
}

// Both public button classes end up here. A null timer source falls back to the system one, for
// the two animations alike.
OnboardingButton::OnboardingButton(Kind kind, const QString &title, QWidget *parent,
                                   std::shared_ptr<TimerSource> timers)
    : OnboardingButtonBase(parent), m_kind(kind), m_fade(timers ? timers : TimerSource::system()),
      m_presenceMotion(timers ? timers : TimerSource::system())
{
    setText(title);
    setAccessibleName(title);
    setObjectName(kind == Kind::primary ? QStringLiteral("onboardingButton") : QStringLiteral("onboardingSecondaryButton"));
    if (kind == Kind::primary)
        WindowFrame::markDefaultAction(this);
    // The focus outline is bound to the 160 x 40 face; the widget itself is 80 high, and its lower
    // half is empty space.
    WindowFrame::setFocusShape(this, QRectF(QPointF(0, 0), QSizeF(faceSize)), kRadius);
}

void OnboardingButton::setIsDisabled(bool disabled)
{
    if (disabled == m_disabled)
        return;
    m_disabled = disabled;
    // Input is switched at once; only the look is animated.
    setEnabled(!disabled);
    // Starting from the opacity drawn now avoids a jump when a fade is reversed: enabling again at
    // 0.7 runs from 0.7 to 1.
    const qreal from = m_opacity;
    const qreal to = disabled ? 0.5 : 1.0;
    const Motion fade = Motion::quickEaseInOut();
    m_fade.start(fade.duration, fade.curve, [this, from, to](double t) {
        m_opacity = from + (to - from) * t;
        update();
    });
}

void OnboardingButton::setPresent(bool present)
{
    // Nothing to do when the button is present and shown, or absent and either hidden or still
    // fading out. A button that counts as present but is hidden passes this test and is faded in.
    if (present == m_present && (present ? !isHidden() : (isHidden() || m_presenceMotion.isRunning())))
        return;
    m_present = present;
    setAttribute(Qt::WA_TransparentForMouseEvents, !present);
    // Only a hidden button starts from 0. One called back during its fade out continues from its
    // current value, for example from 0.4 up to 1.
    if (present && isHidden()) {
        m_presence = 0;
        show();
    }
    const qreal from = m_presence;
    const qreal to = present ? 1.0 : 0.0;
    const Motion motion = Motion::standardEaseInOut();
    m_presenceMotion.start(
        motion.duration, motion.curve,
        [this, from, to](double t) {
            m_presence = std::clamp(from + (to - from) * t, 0.0, 1.0);
            update();
        },
        [this, present] {
            // Hiding waits for the end of the motion, since a hidden widget is not painted and the
            // fade would be lost.
            if (!present)
                hide();
        });
}

QColor OnboardingButton::backgroundColor() const
{
    if (m_kind == Kind::primary)
        return light(ColorToken::surfaceInvert, isHovered() ? 0.85 : 1.0);
    return Painting::withOpacity(Constants::Onboarding::inactiveIndicatorColor(), isHovered() ? 0.5 : 0.3);
}

QColor OnboardingButton::labelColor() const
{
    return light(m_kind == Kind::primary ? ColorToken::contentInvert : ColorToken::contentPrimary);
}

// Limits clicks to the face, so the free space below does not press the button: y = 39 hits, y =
// 40 misses.
bool OnboardingButton::hitButton(const QPoint &pos) const
{
    return QRect(QPoint(0, 0), faceSize).contains(pos);
}

void OnboardingButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Applies to shadow, face and title together. A disabled button halfway through its fade out
    // is drawn at 0.5 * 0.5 = 0.25.
    p.setOpacity(drawOpacity());
    const QRectF face(QPointF(0, 0), QSizeF(faceSize));
    if (m_kind == Kind::primary)
        paintShadow(p, face, kOnboardingRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor());
    p.drawPath(Painting::roundedRect(face, kOnboardingRadius));
    Painting::drawTextLine(p, face, interFont(14, FontWeight::medium), labelColor(), text(), Qt::AlignHCenter);
}

OnboardingSecondaryButton::OnboardingSecondaryButton(const QString &title, QWidget *parent,
                                                     std::shared_ptr<TimerSource> timers)
    : OnboardingButton(Kind::secondary, title, parent, std::move(timers))
{
}

OnboardingActionButton::OnboardingActionButton(const QString &title, std::optional<QString> trailingSymbol,
                                               QWidget *parent)
    : OnboardingButtonBase(parent), m_symbol(std::move(trailingSymbol))
{
    setText(title);
    setAccessibleName(title);
    setObjectName(QStringLiteral("onboardingActionButton"));
    WindowFrame::setFocusRadius(this, kRadius);
}

void OnboardingActionButton::setTrailingSymbol(std::optional<QString> symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = std::move(symbol);
    // The width hint includes the symbol and its gap, so layouts have to ask for it again.
    updateGeometry();
    update();
}

QColor OnboardingActionButton::backgroundColor() const
{
    return light(ColorToken::surfaceInvert, isHovered() ? 0.85 : 1.0);
}

QColor OnboardingActionButton::labelColor() const
{
    return light(ColorToken::contentInvert);
}

// Uses the same font, gap and symbol size as paintEvent; change them together or the content no
// longer fits. A title 60 wide gives 84, or 100 with a symbol.
QSize OnboardingActionButton::sizeHint() const
{
    qreal width = 12 + Painting::textWidth(interFont(13, FontWeight::medium), text()) + 12;
    if (m_symbol)
        width += kSymbolGap + kSymbolSize;
    return {int(std::ceil(width)), 32};
}

void OnboardingActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = rect();
    paintShadow(p, face, kOnboardingRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor());
    p.drawPath(Painting::roundedRect(face, kOnboardingRadius));
    const QFont font = interFont(13, FontWeight::medium);
    const qreal textWidth = Painting::textWidth(font, text());
    const qreal contentWidth = textWidth + (m_symbol ? kSymbolGap + kSymbolSize : 0);
    // Centres title and symbol as one group. In a button 100 wide with a title of 60, the content
    // is 76, so the title starts at 12, the symbol at 78, and 12 remain on the right.
    const qreal left = face.center().x() - contentWidth / 2;
    Painting::drawTextLine(p, QRectF(left, 0, textWidth + 1, face.height()), font, labelColor(), text(), Qt::AlignLeft,
                           false);
    if (m_symbol) {
        const QRectF symbol(left + textWidth + kSymbolGap, face.center().y() - kSymbolSize / 2, kSymbolSize,
                            kSymbolSize);
        IconLibrary::paintSymbol(p, symbol, *m_symbol, kSymbolSize, Painting::withOpacity(labelColor(), 0.7));
    }
}

} // namespace quellix
