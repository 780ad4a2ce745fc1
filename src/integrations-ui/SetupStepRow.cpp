/*
 * Positions a step's disc, title and content by hand, with no QLayout. A parent layout asks
 * heightForWidth() how tall the row must be, and resizeEvent() then places the children within
 * that size. Both repeat the same sums through columnWidth(), titleTop() and heightOf(), so a
 * change to one needs the same change in the other, or the content is cut off or leaves a gap.
 * When the content's layout changes, the event filter makes the parent ask again.
 */
#include "integrations-ui/SetupStepRow.h"

#include "design/Painting.h"
#include "design/StyledLabel.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include <QEvent>
#include <QPainter>

namespace quellix {

namespace {
// The header repeats 24 and 12 as literals in columnWidth() and StepCircle::sizeHint(), so kDisc
// and kGap must change together with them.
constexpr int kDisc = 24;
constexpr int kGap = 12;
constexpr int kTitleGap = 12;
constexpr int kSpaceBelow = 16;

// Wrapped text grows taller as `width` shrinks; a widget without height-for-width gives its hint's
// height at any width.
int heightOf(const QWidget *widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}
} // namespace

StepCircle::StepCircle(int number, QWidget *parent) : QWidget(parent), m_number(number)
{
    setFixedSize(kDisc, kDisc);
}

void StepCircle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Tokens::color(ColorToken::surfaceInvert, ColorScheme::light));
    p.drawEllipse(QRectF(rect()));
    Painting::drawTextLine(p, rect(), interFont(12, FontWeight::semibold), Qt::white, QString::number(m_number),
                           Qt::AlignHCenter, false);
}

SetupStepRow::SetupStepRow(int number, const QString &title, bool showsLine, QWidget *content, QWidget *parent)
    : QWidget(parent), m_circle(new StepCircle(number, this)),
      m_title(new StyledLabel(title, interStyle(14, FontWeight::medium, ColorToken::contentPrimary, ColorScheme::light),
                              StyledLabel::Format::plain, Qt::AlignLeft, this)),
      m_content(content), m_showsLine(showsLine)
{
    // Reparenting makes the row the owner of `content`, which must not be null.
    content->setParent(this);
    content->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A 17-point title starts at (24 - 17) / 2 = 3; one of 24 or more starts at 0, level with the
// disc's top.
int SetupStepRow::titleTop(int titleHeight)
{
    // A title shorter than the disc sits on the disc's middle.
    return (kDisc - std::min(kDisc, titleHeight)) / 2;
}

int SetupStepRow::columnHeight(int width) const
{
    // Exactly what resizeEvent lays out: the title's offset on the disc included, so that the
    // content's bottom is the row's and nothing below it is cut off.
    const int column = columnWidth(width);
    const int titleHeight = heightOf(m_title, column);
    // For a width of 480 the column is 444; with a 17-point title, 100-point content and a line,
    // the sum is 3 + 17 + 12 + 100 + 16 = 148.
    return titleTop(titleHeight) + titleHeight + kTitleGap + heightOf(m_content, column)
           + (m_showsLine ? kSpaceBelow : 0);
}

QSize SetupStepRow::sizeHint() const
{
    const int width = 480;
    return {width, heightForWidth(width)};
}

QSize SetupStepRow::minimumSizeHint() const
{
    // The height comes from the width the row is given (heightForWidth).
    return {kDisc + kGap + 100, kDisc};
}

int SetupStepRow::heightForWidth(int width) const
{
    return std::max(kDisc, columnHeight(width));
}

bool SetupStepRow::eventFilter(QObject *watched, QEvent *event)
{
    // A content whose size changed asks for a new layout of the row.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    // The event is passed on, not consumed, so the content still handles its own layout request.
    return QWidget::eventFilter(watched, event);
}

void SetupStepRow::resizeEvent(QResizeEvent *)
{
    const int left = kDisc + kGap;
    const int column = columnWidth(width());
    m_circle->move(0, 0);
    const int titleHeight = heightOf(m_title, column);
    m_title->setGeometry(left, titleTop(titleHeight), column, titleHeight);
    const int contentTop = titleTop(titleHeight) + titleHeight + kTitleGap;
    m_content->setGeometry(left, contentTop, column, heightOf(m_content, column));
}

void SetupStepRow::paintEvent(QPaintEvent *)
{
    if (!m_showsLine)
        return;
    QPainter p(this);
    p.setPen(QPen(Tokens::color(ColorToken::strokePrimary, ColorScheme::light), 0.5));
    const qreal x = kDisc / 2.0;
    // The line runs to the row's bottom edge, through kSpaceBelow, so rows stacked without spacing
    // show it unbroken down to the next disc.
    p.drawLine(QPointF(x, kDisc), QPointF(x, height()));
}

} // namespace quellix
