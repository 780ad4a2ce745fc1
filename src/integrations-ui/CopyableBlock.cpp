/*
 * Lays out, paints and runs a button that copies its text. The text is a child label placed by
 * resizeEvent(), while the fill and icon are painted by the button itself; both take their places
 * from the same padding constants, so text and icon stay apart. A click leads to copy(), which
 * sets the copied flag that iconName() reads at the next paint, and a timer clears it again.
 */
#include "integrations-ui/CopyableBlock.h"

#include "base/Constants.h"
#include "design/IconLibrary.h"
#include "design/Painting.h"
#include "design/StyledLabel.h"
#include "design/Tokens.h"
#include "design/WindowFrame.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>

namespace quellix {

namespace {

constexpr qreal kIcon = 14;
constexpr qreal kPadH = 12;
constexpr qreal kPadV = 8;

QFont monospace()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(14);
    return font;
}

} // namespace

CopyableBlock::CopyableBlock(Kind kind, const QString &text, QWidget *parent, std::shared_ptr<TimerSource> timers)
    : HoverButton(parent), m_kind(kind), m_text(text), m_timers(std::move(timers))
{
    setObjectName(kind == Kind::code ? QStringLiteral("copyableCodeBlock") : QStringLiteral("copyableCommandBlock"));
    setAccessibleName(text);
    QSizePolicy policy(kind == Kind::code ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapped text grows taller as the block narrows, so layouts must ask heightForWidth() instead
    // of relying on the hint's height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    TextStyle style{monospace(), Tokens::color(ColorToken::contentSecondary, ColorScheme::light), 0};
    m_label = new StyledLabel(text, style, StyledLabel::Format::plain, Qt::AlignLeft, this);
    // Lets clicks and hover on the text reach the button beneath the label.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, &CopyableBlock::copy);
    WindowFrame::setFocusRadius(this, 8);
}

void CopyableBlock::copy()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_text);
    m_copied = true;
    update();
    QPointer<CopyableBlock> self(this);
    // The block may be destroyed before the timer fires, so the callback holds a guarded pointer
    // and does nothing once it is null.
    m_timers->singleShot(copiedDuration, [self] {
        if (!self)
            return;
        self->m_copied = false;
        self->update();
    });
}

void CopyableBlock::setIconGap(qreal gap)
{
    if (gap == m_iconGap)
        return;
    m_iconGap = gap;
    updateGeometry();
    // A new gap can leave the block's size unchanged, so no resize event would come; the handler
    // ignores its argument, so null is fine.
    resizeEvent(nullptr);
    update();
}

QRectF CopyableBlock::textRect(qreal width) const
{
    // The code fills the width under the corner icon's column; the command leaves room for the
    // icon on its row.
    const qreal trailing = m_kind == Kind::code ? kPadH + kIcon + 4 : kPadH + kIcon + m_iconGap;
    // At width 300 a code block's text gets 300 - 12 - 30 = 258, a command's with gap 12 gets 250.
    // The floor of 1 keeps a very narrow block's width positive. The height is left 0 for callers
    // to work out.
    return {kPadH, kPadV, std::max<qreal>(1, width - kPadH - trailing), 0};
}

QRectF CopyableBlock::textFrame() const
{
    return QRectF(m_label->geometry());
}

QRectF CopyableBlock::iconFrame() const
{
    const qreal top = m_kind == Kind::code ? kPadH : (height() - kIcon) / 2.0;
    return {width() - kPadH - kIcon, top, kIcon, kIcon};
}

QSize CopyableBlock::sizeHint() const
{
    const QSize text = m_label->sizeHint();
    // For a command this is the exact inverse of textRect(): text 100 wide with gap 12 gives 150,
    // which leaves 100 for the text.
    const int width = int(std::ceil(kPadH + text.width() + m_iconGap + kIcon + kPadH));
    return {width, heightForWidth(width)};
}

int CopyableBlock::heightForWidth(int width) const
{
    const int text = m_label->heightForWidth(int(textRect(width).width()));
    // The icon sets the minimum: text 10 high still gives 14 + 16 = 30.
    return int(std::ceil(std::max<qreal>(text, kIcon) + 2 * kPadV));
}

void CopyableBlock::resizeEvent(QResizeEvent *)
{
    const QRectF r = textRect(width());
    const int textHeight = m_label->heightForWidth(int(r.width()));
    const qreal top = m_kind == Kind::command ? (height() - textHeight) / 2.0 : kPadV;
    m_label->setGeometry(int(r.left()), int(top), int(r.width()), textHeight);
}

void CopyableBlock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Constants::Onboarding::inactiveIndicatorColor();
    fill.setAlphaF(isHovered() ? 0.5 : 0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(Painting::roundedRect(rect(), 8));
    const QRectF icon = iconFrame();
    const QColor tint = Tokens::color(isHovered() ? ColorToken::contentPrimary : ColorToken::contentTertiary,
                                      ColorScheme::light);
    IconLibrary::paint(p, icon, iconName(), tint);
}

} // namespace quellix
