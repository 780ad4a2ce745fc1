/*
 * Shows a wrapping text of one style, plain or markdown, and lets its links be hovered and
 * clicked. A change of text is turned into styled text at once; the line layout is built from that
 * on demand and kept for one width at a time. Height calculation, painting and link hit testing
 * share this cached layout, so they agree on where the lines lie. A setter that alters something
 * the layout stores has to drop it, or the old lines would stay in use.
 */
#include "design/StyledLabel.h"

#include "design/Painting.h"

#include "base/SafeURL.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace quellix {

// lineTops has an entry for every line, even those past the maximum, which is how painting can
// tell that the text is cut.
struct StyledLabel::Layout {
    qreal width = -1;
    std::unique_ptr<QTextLayout> text;
    QList<qreal> lineTops;
    qreal height = 0;  // of the shown lines (reserved room included)
};

StyledLabel::StyledLabel(const QString &text, const TextStyle &style, Format format, Qt::Alignment alignment,
                         QWidget *parent)
    : QWidget(parent), m_source(text), m_style(style), m_format(format), m_alignment(alignment),
      m_linkColor(style.color)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, Qt sends move events only while a button is held, and links could not
    // react to hovering.
    setMouseTracking(format == Format::markdown);
    rebuild();
}

// Defined here because destroying the unique_ptr needs the complete Layout, which the header only
// declares.
StyledLabel::~StyledLabel() = default;

void StyledLabel::rebuild()
{
    if (m_format == Format::markdown) {
        m_styled = StyledText::fromMarkdown(m_source);
    } else {
        m_styled = StyledText{};
        m_styled.text = m_source;
        // QTextLayout breaks lines at U+2028, not at a newline. The swap is one character for one,
        // so text positions stay the same.
        m_styled.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    }
    m_layout.reset();
    updateGeometry();
    update();
}

void StyledLabel::setText(const QString &text)
{
    if (text == m_source)
        return;
    m_source = text;
    rebuild();
}

QString StyledLabel::displayText() const
{
    QString shown = m_styled.text;
    shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return shown;
}

void StyledLabel::setColor(const QColor &color)
{
    if (color == m_style.color)
        return;
    m_style.color = color;
    // The text colour is the pen chosen while painting, not part of the layout, so a repaint is
    // enough.
    update();
}

void StyledLabel::setLinkColor(const QColor &color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    // The link colour is stored in the layout's formats, so the lines must be laid out again;
    // sizes do not depend on it.
    m_layout.reset();
    update();
}

void StyledLabel::setLineLimits(int reserved, int maximum)
{
    m_reservedLines = std::max(0, reserved);
    m_maximumLines = std::max(0, maximum);
    m_layout.reset();
    updateGeometry();
    update();
}

const QList<StyledText::Link> &StyledLabel::links() const
{
    return m_styled.links;
}

// The reference holds only until the layout is reset or this is called with another width, which
// replaces the object.
StyledLabel::Layout &StyledLabel::layoutFor(qreal width) const
{
    // qFuzzyCompare is relative and unusable around zero, so both sides are shifted by one.
    if (m_layout && qFuzzyCompare(m_layout->width + 1, width + 1))
        return *m_layout;
    auto layout = std::make_unique<Layout>();
    layout->width = width;
    layout->text = std::make_unique<QTextLayout>(m_styled.text, m_style.font);
    layout->text->setTextOption(Painting::paragraphOption(m_styled.text, m_alignment));
    layout->text->setFormats(m_styled.formats(m_linkColor));
    layout->text->beginLayout();
    qreal y = 0;
    const qreal lineWidth = std::max<qreal>(1, width);
    while (true) {
        QTextLine line = layout->text->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        if (!layout->lineTops.isEmpty())
            y += m_style.lineSpacing;
        line.setPosition(QPointF(0, y));
        layout->lineTops.append(y);
        y += line.height();
    }
    layout->text->endLayout();
    const int count = int(layout->lineTops.size());
    const int shown = m_maximumLines > 0 ? std::min(count, m_maximumLines) : count;
    qreal height = 0;
    if (shown > 0) {
        const QTextLine last = layout->text->lineAt(shown - 1);
        height = layout->lineTops[shown - 1] + last.height();
    }
    // Missing lines are filled up with plain line heights. With lines of 20, spacing 4, 3 reserved
    // and 1 shown, the height is 20 + 2 * 24 = 68, the same as three real lines. With none shown
    // there is one gap too many, which is taken off again.
    if (m_reservedLines > shown) {
        const qreal lineHeight = QFontMetricsF(m_style.font).height();
        height += (m_reservedLines - shown) * (lineHeight + m_style.lineSpacing);
        if (shown == 0)
            height -= m_style.lineSpacing;
    }
    layout->height = height;
    m_layout = std::move(layout);
    return *m_layout;
}

QSize StyledLabel::sizeHint() const
{
    // The width of the longest unwrapped line.
    QTextLayout probe(m_styled.text, m_style.font);
    probe.setFormats(m_styled.formats(m_linkColor));
    probe.beginLayout();
    qreal widest = 0;
    while (true) {
        QTextLine line = probe.createLine();
        if (!line.isValid())
            break;
        // Far wider than a usual text, so that only line separators end a line.
        line.setLineWidth(1e6);
        widest = std::max(widest, line.naturalTextWidth());
    }
    probe.endLayout();
    const int width = int(std::ceil(widest));
    // This lays the text out at the hinted width and replaces the cached layout; a paint at
    // another width builds its own again.
    return {width, heightForWidth(width)};
}

QSize StyledLabel::minimumSizeHint() const
{
    return {0, heightForWidth(std::max(1, width()))};
}

int StyledLabel::heightForWidth(int width) const
{
    return int(std::ceil(layoutFor(width).height));
}

void StyledLabel::resizeEvent(QResizeEvent *)
{
    update();
}

void StyledLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    Layout &layout = layoutFor(width());
    p.setPen(m_style.color);
    const int count = int(layout.lineTops.size());
    const int shown = m_maximumLines > 0 ? std::min(count, m_maximumLines) : count;
    for (int i = 0; i < shown; ++i) {
        const QTextLine line = layout.text->lineAt(i);
        const bool cut = i == shown - 1 && shown < count;
        if (!cut) {
            line.draw(&p, QPointF(0, 0));
            continue;
        }
        // The last shown line of a cut text ends in an ellipsis.
        const QString rest = m_styled.text.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
        // The text handed over runs from this line's start to the very end, not just to the line's
        // end, so that there is something left to elide.
        const QString elided = QFontMetricsF(m_style.font).elidedText(rest, Qt::ElideRight, width());
        const Qt::Alignment horizontal = Painting::visualAlignment(m_styled.text, m_alignment);
        p.setFont(m_style.font);
        p.drawText(QRectF(0, line.y(), width(), line.height()), int(horizontal | Qt::AlignVCenter), elided);
    }
}

std::optional<QUrl> StyledLabel::linkAt(const QPointF &point) const
{
    if (m_styled.links.isEmpty())
        return std::nullopt;
    Layout &layout = layoutFor(width());
    for (int i = 0; i < layout.text->lineCount(); ++i) {
        const QTextLine line = layout.text->lineAt(i);
        // The spacing between two lines belongs to neither, so a point there finds no link.
        if (point.y() < line.y() || point.y() >= line.y() + line.height())
            continue;
        // xToCursor settles on the nearest position in the line, so without this check the blank
        // space beside a link at the line's end would count as the link.
        if (point.x() < line.x() + line.cursorToX(line.textStart()) ||
            point.x() > line.x() + line.cursorToX(line.textStart() + line.textLength()))
            return std::nullopt;
        const int position = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        if (const StyledText::Link *link = m_styled.linkAt(position))
            return QUrl(link->url);
        return std::nullopt;
    }
    return std::nullopt;
}

void StyledLabel::setLinkHovered(bool hovered)
{
    if (hovered == m_linkHovered)
        return;
    m_linkHovered = hovered;
    if (hovered)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void StyledLabel::mouseMoveEvent(QMouseEvent *event)
{
    setLinkHovered(linkAt(event->position()).has_value());
    QWidget::mouseMoveEvent(event);
}

void StyledLabel::mousePressEvent(QMouseEvent *event)
{
    // A press with another button, or beside a link, also clears the link remembered from before.
    m_pressedLink = event->button() == Qt::LeftButton ? linkAt(event->position()) : std::nullopt;
    if (m_pressedLink)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void StyledLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared on any release, so a press never pairs with a later one; the local copy outlives
    // whatever the handler does to the label.
    const std::optional<QUrl> pressed = std::exchange(m_pressedLink, std::nullopt);
    if (!pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Dragging off the link before letting go cancels the click, though the event stays consumed.
    if (linkAt(event->position()) != pressed)
        return;
    // The click is handled here whatever the link is: only https ever opens.
    if (onLinkActivated)
        onLinkActivated(*pressed);
    else
        SafeURL::openWeb(*pressed);
}

void StyledLabel::leaveEvent(QEvent *event)
{
    setLinkHovered(false);
    QWidget::leaveEvent(event);
}

void StyledLabel::hideEvent(QHideEvent *event)
{
    setLinkHovered(false);
    QWidget::hideEvent(event);
}

} // namespace quellix
