/*
 * Provides two small passive widgets: a fixed-size mark and a caption strip whose height follows
 * its wrapped text. The strip measures and draws with the same font, flags and padding, so the
 * height it reports is the height its text needs.
 */
#include "design/Ornaments.h"

#include "design/IconLibrary.h"
#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include <QPainter>
#include <QTextLayout>

namespace quellix {

namespace {
constexpr qreal kFooterPadX = 16, kFooterPadY = 8;

QFont footerFont()
{
    return interFont(11, FontWeight::regular);
}

// Shared by heightForWidth and paintEvent; if they differed, lines could wrap differently from the
// measurement and be cut off.
int textFlags()
{
    return Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
}
} // namespace

QuellixFlameIcon::QuellixFlameIcon(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("flame"));
    // Lets clicks reach whatever lies beneath the mark.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(16, 16);
}

void QuellixFlameIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    IconLibrary::paint(p, QRectF(0, 0, 16, 16), QStringLiteral("quellix-flame-badge"),
                       Tokens::color(ColorToken::contentPrimary));
}

NotificationFooterBar::NotificationFooterBar(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("notificationFooterBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void NotificationFooterBar::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // A new text may wrap to a different number of lines, so the layout must ask for the height
    // again.
    updateGeometry();
    update();
}

int NotificationFooterBar::heightForWidth(int width) const
{
    const QFontMetricsF fm(footerFont());
    // The text gets the width less 32 of padding, 458 for a width of 490, and never less than 1.
    // The huge height leaves wrapping unlimited.
    const QRectF r = fm.boundingRect(QRectF(0, 0, std::max<qreal>(1, width - 2 * kFooterPadX), 1e6), textFlags(), m_text);
    // An empty text still gets the height of one line.
    return int(std::ceil(std::max(r.height(), fm.height()) + 2 * kFooterPadY));
}

QSize NotificationFooterBar::sizeHint() const
{
    return {490, heightForWidth(490)};
}

void NotificationFooterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Tokens::color(ColorToken::surfacePrimary));
    p.setFont(footerFont());
    p.setPen(Tokens::color(ColorToken::contentTertiary));
    p.drawText(QRectF(rect()).adjusted(kFooterPadX, kFooterPadY, -kFooterPadX, -kFooterPadY), textFlags(), m_text);
}

} // namespace quellix
