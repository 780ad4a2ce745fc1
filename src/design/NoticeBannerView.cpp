/*
 * Shows a coloured message banner in two layouts. The native look wraps the message and puts the
 * link below it; the custom look keeps one line with the link and the close button at its right
 * end. The public constructors feed one private constructor, whose build() creates the buttons and
 * then calls lookChanged() to set the tooltip and place them. messageRect() and trailingWidth()
 * are the shared geometry behind the height, the placing of the buttons and the painting, so these
 * must change together.
 */
#include "design/NoticeBannerView.h"

#include "base/Constants.h"
#include "design/IconButtons.h"
#include "design/IconLibrary.h"
#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Tooltip.h"
#include "design/Typography.h"
#include "model/PluginNotice.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace quellix {

namespace {

constexpr qreal kBannerPadX = 12, kBannerPadY = 8, kBannerSpacing = 8, kRadius = 8;

QColor customBlue()
{
    return Tokens::rgb255(0, 120, 240);
}

QFont nativeMessageFont()
{
    return sfFont(13, FontWeight::regular);
}

QFont customMessageFont()
{
    return interFont(12, FontWeight::regular);
}

// Lays `text` out wrapped at `width` in `font` (measured and drawn by the same layout).
qreal layoutWrapped(QTextLayout &layout, qreal width)
{
    QTextOption option;
    // A word longer than the line, such as a path, is broken inside the word instead of running
    // out of the banner.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // createLine() returns an invalid line once the text is used up, which ends the loop.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // messageRect() can give a width of 0 in a very narrow banner; the floor of 1 keeps the
        // line width positive. The width has to be set before height() is read, since it decides
        // what the line holds.
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    // Rounded up so that the last line is not cut: three lines of 15.5 make 46.5 and return 47.
    return std::ceil(y);
}

// Measures with a layout that is thrown away. paintEvent runs layoutWrapped again with the same
// font and width, so the lines break where they were measured.
qreal wrappedHeight(const QString &text, const QFont &font, qreal width)
{
    QTextLayout layout(text, font);
    return layoutWrapped(layout, width);
}

// The close "x": a 12-point semibold symbol padded by 4.
class BannerCloseButton final : public QAbstractButton {
public:
    // The tint is a function and not a colour: it is asked at each paint, so a change of look or
    // palette needs only a repaint.
    BannerCloseButton(std::function<QColor()> tint, QWidget *parent) : QAbstractButton(parent), m_tint(std::move(tint))
    {
        setObjectName(QStringLiteral("bannerClose"));
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        IconLibrary::paintSymbol(p, QRectF(4, 4, 12, 12), QStringLiteral("xmark"), 12, m_tint());
    }

private:
    std::function<QColor()> m_tint;
};

// "How to fix" and an up-right arrow.
class BannerLinkButton final : public QAbstractButton {
public:
    BannerLinkButton(std::function<QFont()> font, std::function<QColor()> tint, QWidget *parent)
        : QAbstractButton(parent), m_font(std::move(font)), m_tint(std::move(tint))
    {
        setObjectName(QStringLiteral("bannerLink"));
        setText(tr("How to fix"));
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override
    {
        const QFont f = m_font();
        // Text, a gap of 4 and the 12-point arrow: text 62 wide gives 78. paintEvent splits the
        // width the same way, with the arrow from 66 to 78.
        return QSize(int(Painting::textWidth(f, text()) + 4 + 12), int(std::max<qreal>(Painting::lineHeight(f), 12)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QFont f = m_font();
        const qreal tw = Painting::textWidth(f, text());
        Painting::drawTextLine(p, QRectF(0, 0, tw, height()), f, m_tint(), text(), Qt::AlignLeft, false);
        IconLibrary::paintSymbol(p, QRectF(tw + 4, (height() - 12) / 2.0, 12, 12), QStringLiteral("arrow.up.right"), 12,
                                 m_tint());
    }

private:
    std::function<QFont()> m_font;
    std::function<QColor()> m_tint;
};

} // namespace

const QUrl &NoticeContent::learnMoreURL()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QUrl url(QStringLiteral("https://docs.quellix.com/ai/mcp-conflict"));
    return url;
}

NoticeBannerView::NoticeBannerView(BannerStyle style, const QString &message, BannerAction action,
                                   std::function<void()> onDismiss, QWidget *parent)
    : LookAware<QWidget>(parent), m_style(style), m_message(message), m_action(std::move(action)),
      m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("noticeBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    build();
}

NoticeBannerView::NoticeBannerView(BannerStyle style, const QString &message, std::function<void()> onDismiss,
                                   QWidget *parent)
    : NoticeBannerView(style, message, BannerAction{BannerAction::Kind::dismiss, std::move(onDismiss)}, {}, parent)
{
}

NoticeBannerView::NoticeBannerView(const PluginNotice &, std::function<void()> onTap, std::function<void()> onDismiss,
                                   QWidget *parent)
    : NoticeBannerView(BannerStyle::info, QStringLiteral("Multiple Quellix MCPs authorized"),
                       BannerAction{BannerAction::Kind::navigate, std::move(onTap)}, std::move(onDismiss), parent)
{
}

void NoticeBannerView::build()
{
    auto run = [](const std::function<void()> &f) {
        if (f)
            f();
    };
    // A dismiss banner carries its close callback in the action itself, and a navigate banner
    // carries it in m_onDismiss. If the chosen one is empty, no close button is made.
    const std::function<void()> closeAction = m_action.kind == BannerAction::Kind::dismiss ? m_action.action : m_onDismiss;
    if (closeAction) {
        m_close = new BannerCloseButton(
            [this] {
                return isNative() ? Tokens::native(NativeColor::tertiaryLabel, palette())
                                  : Tokens::color(ColorToken::contentSecondary);
            },
            this);
        // The callback is captured by value because the lambda outlives this method's locals.
        connect(m_close, &QAbstractButton::clicked, this, [closeAction, run] { run(closeAction); });
    }
    // The link depends on the kind alone: a navigate action without a callback still shows it, and
    // run() then makes the click do nothing.
    if (m_action.kind == BannerAction::Kind::navigate) {
        m_link = new BannerLinkButton(
            [this] { return isNative() ? sfFont(13, FontWeight::medium) : interFont(12, FontWeight::medium); },
            // On the island's dark blue banner the link is the dark scheme's link colour lifted
            // towards the text colour: 5.7:1 and more on the banner, hovered or not (the icon blue
            // reads at only 2.4:1 there).
            [this] {
                return isNative() ? Tokens::color(ColorToken::tokenBlue)
                                  : Painting::mix(Tokens::color(ColorToken::contentLink),
                                                  Tokens::color(ColorToken::contentPrimary), 0.35);
            },
            this);
        const auto action = m_action.action;
        connect(m_link, &QAbstractButton::clicked, this, [action, run] { run(action); });
    }
    // Comes last because it places the buttons made above. Called during construction, it runs
    // this class's version and not an override in a subclass.
    lookChanged();
}

bool NoticeBannerView::hasLink() const
{
    return m_link != nullptr;
}

bool NoticeBannerView::hasCloseButton() const
{
    return m_close != nullptr;
}

QColor NoticeBannerView::backgroundColor(BannerStyle style, Look look, bool hovered, const QPalette &palette)
{
    if (style == BannerStyle::info) {
        if (look == Look::native) {
            QColor blue = Tokens::native(NativeColor::systemBlue, palette);
            // Part alpha lets whatever lies behind the banner tint this fill; the other fills are
            // fixed colours that ignore the palette.
            blue.setAlphaF(hovered ? 0.25 : 0.16);
            return blue;
        }
        return hovered ? Tokens::rgb255(31, 58, 138) : Tokens::rgb255(23, 37, 84);
    }
    if (look == Look::native)
        return hovered ? Tokens::rgb255(254, 202, 202) : Tokens::rgb255(254, 226, 226);
    return hovered ? Tokens::rgb255(138, 31, 31) : Tokens::rgb255(84, 23, 23);
}

QColor NoticeBannerView::iconColor(BannerStyle style, Look look, const QPalette &palette)
{
    if (style == BannerStyle::info)
        return look == Look::native ? Tokens::color(ColorToken::tokenBlue) : customBlue();
    return look == Look::native ? Tokens::native(NativeColor::systemRed, palette) : Tokens::color(ColorToken::tokenRed);
}

std::pair<QString, bool> NoticeBannerView::icon(BannerStyle style, Look look)
{
    // Only an error in the custom look gets the triangle, a system symbol. An error in the native
    // look keeps the "info" asset and is told apart by its red.
    if (style == BannerStyle::error && look == Look::custom)
        return {QStringLiteral("exclamationmark.triangle.fill"), true};
    return {QStringLiteral("info"), false};
}

qreal NoticeBannerView::iconSide() const
{
    return isNative() ? 16 : 14;
}

qreal NoticeBannerView::trailingWidth() const
{
    qreal w = 0;
    // The native look puts the link under the message, so there it takes no room at the side.
    if (!isNative() && m_link)
        w += m_link->sizeHint().width() + 4;
    if (m_close)
        w += (w > 0 ? kBannerSpacing : 0) + m_close->width();
    // Custom look with a link 78 wide and the close button: 78 + 4, then 8 + 20, then 4, gives
    // 114. With the close button alone it is 24, or 20 in the native look.
    if (w > 0)
        w += isNative() ? 0 : 4;
    return w;
}

QRectF NoticeBannerView::messageRect(qreal width) const
{
    const qreal x = kBannerPadX + iconSide() + kBannerSpacing;
    const qreal trailing = trailingWidth();
    // Custom look, 360 wide, trailing 114: the text starts at 34 and gets 360 - 34 - 12 - 122 =
    // 192, so it ends at 226. placeChildren() then puts the link at 234, which leaves the gap of
    // 8.
    const qreal w = std::max<qreal>(0, width - x - kBannerPadX - (trailing > 0 ? trailing + kBannerSpacing : 0));
    if (isNative()) {
        const qreal h = wrappedHeight(m_message, nativeMessageFont(), w);
        return QRectF(x, kBannerPadY, w, h);
    }
    return QRectF(x, kBannerPadY, w, std::max(Painting::lineHeight(customMessageFont()), iconSide()));
}

int NoticeBannerView::heightForWidth(int width) const
{
    qreal content = messageRect(width).height();
    // Native look with a message 32 high and a link 16 high: 32 + 4 + 16 = 52, and the padding
    // makes 68. The close button sits beside the text, so it only sets a minimum and adds nothing.
    if (isNative() && m_link)
        content += 4 + m_link->sizeHint().height();
    if (m_close)
        content = std::max<qreal>(content, m_close->height());
    content = std::max(content, iconSide());
    return int(std::ceil(content + 2 * kBannerPadY));
}

QSize NoticeBannerView::sizeHint() const
{
    // A nominal width for a layout's first guess; the real height follows from heightForWidth() at
    // the width given.
    const int w = 360;
    return QSize(w, heightForWidth(w));
}

void NoticeBannerView::placeChildren()
{
    const QRectF msg = messageRect(width());
    qreal right = width() - kBannerPadX - (isNative() ? 0 : 4);
    // In the native look the close button stays level with the first line however far the message
    // wraps: with a line height of 16 the centre is 8 + 8 = 16 and the button's top is 6.
    const qreal rowCentre = isNative() ? kBannerPadY + Painting::lineHeight(nativeMessageFont()) / 2 : height() / 2.0;
    if (m_close) {
        m_close->move(int(right - m_close->width()), int(rowCentre - m_close->height() / 2.0));
        // The close button is placed first because the link is measured from what it leaves: at
        // width 360 the right edge goes from 344 to 316, and a link 78 wide lands at 316 - 4 - 78
        // = 234.
        right -= m_close->width() + kBannerSpacing;
    }
    if (m_link) {
        const QSize s = m_link->sizeHint();
        // The link's font changes with the look and no layout manages it, so its size is set here
        // each time.
        m_link->resize(s);
        if (isNative())
            m_link->move(int(msg.left()), int(msg.bottom() + 4));
        else
            m_link->move(int(right - 4 - s.width()), int(rowCentre - s.height() / 2.0));
    }
}

void NoticeBannerView::resizeEvent(QResizeEvent *)
{
    placeChildren();
}

void NoticeBannerView::lookChanged()
{
    // The custom look shows the message on one line, with the whole of it in a tooltip.
    if (!isNative() && !m_tooltip)
        m_tooltip = TooltipController::attach(this, m_message);
    else if (isNative() && m_tooltip) {
        // The pointer is cleared after the delete because the test above reads it: a later switch
        // to the custom look then attaches a new tooltip.
        delete m_tooltip;
        m_tooltip = nullptr;
    }
    // The two looks give different heights, so the layout must ask again. The buttons are placed
    // directly as well, since a look change that keeps the size brings no resizeEvent.
    updateGeometry();
    placeChildren();
    update();
}

void NoticeBannerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without this the rounded fill would also get an outline. The native branch sets a pen again
    // before it draws its text.
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor(m_style, look(), m_hovered, palette()));
    p.drawPath(Painting::roundedRect(rect(), kRadius));

    const QRectF msg = messageRect(width());
    const qreal side = iconSide();
    const auto [name, system] = icon(m_style, look());
    // Native: centred on the first text line, like the close button. Custom: centred in the whole
    // banner.
    const qreal iconTop = isNative() ? kBannerPadY + (Painting::lineHeight(nativeMessageFont()) - side) / 2
                                     : (height() - side) / 2.0;
    AdaptiveIcon::paint(p, QRectF(kBannerPadX, iconTop, side, side), name, system, iconColor(m_style, look(), palette()));

    if (isNative()) {
        QTextLayout layout(m_message, nativeMessageFont());
        layoutWrapped(layout, msg.width());
        // QTextLayout::draw takes the text colour from the painter's pen, which is still off from
        // the fill.
        p.setPen(Tokens::native(NativeColor::label, palette()));
        layout.draw(&p, msg.topLeft());
    } else {
        Painting::drawTextLine(p, QRectF(msg.left(), 0, msg.width(), height()), customMessageFont(),
                               Tokens::color(ColorToken::contentPrimary), m_message, Qt::AlignLeft, true);
    }
}

void NoticeBannerView::enterEvent(QEnterEvent *e)
{
    if (!m_hovered) {
        m_hovered = true;
        update();
    }
    QWidget::enterEvent(e);
}

void NoticeBannerView::leaveEvent(QEvent *e)
{
    // Qt sends a widget no leave event when the pointer moves onto its child, so the hovered fill
    // stays while the pointer is over the link or the close button.
    if (m_hovered) {
        m_hovered = false;
        update();
    }
    QWidget::leaveEvent(e);
}

void NoticeBannerView::mousePressEvent(QMouseEvent *e)
{
    // Set on every press, so pressing another button after the left one cancels the tap.
    m_pressed = e->button() == Qt::LeftButton;
}

void NoticeBannerView::mouseReleaseEvent(QMouseEvent *e)
{
    // The press must have reached the banner itself. One that starts on the link or the close
    // button is taken by that button, so dragging it onto the body and releasing there does not
    // count as a tap.
    const bool tap = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    // Cleared before the action runs, so this method writes nothing to the banner after the
    // caller's code.
    m_pressed = false;
    if (tap && m_action.kind == BannerAction::Kind::navigate && m_action.action)
        m_action.action();
}

} // namespace quellix
