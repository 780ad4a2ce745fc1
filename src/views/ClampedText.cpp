/*
 * Draws wrapped text cut to a number of lines, with an ellipsis when more would follow. Setters
 * store the text, style and limit, then ask for a new geometry and a repaint. Measuring and
 * painting both build a fresh QTextLayout through layout(), so the height reported for a width
 * matches the lines drawn at it. Link colours are fixed into the formats by setText, so setStyle
 * has to come first for its link colour to apply.
 */
#include "views/ClampedText.h"

#include "design/Painting.h"

#include "design/InlineMarkdown.h"

#include <QPainter>
#include <QTextLayout>

namespace quellix {

ClampedText::ClampedText(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString &text, Format format)
{
    StyledText styled;
    if (format == Format::inlineMarkdown) {
        styled = StyledText::fromMarkdown(text);
    } else {
        styled.text = text;
        // QTextLayout lays out a single paragraph and breaks lines at U+2028, not at a newline;
        // the accessible name gets the newlines back.
        styled.text.replace(QLatin1Char('\n'), QChar(0x2028));
    }
    m_display = styled.text;
    m_formats = styled.formats(m_linkColor);
    setAccessibleName(QString(m_display).replace(QChar(0x2028), QLatin1Char('\n')));
    updateGeometry();
    update();
}

void ClampedText::setStyle(const QFont &font, const QColor &color, const QColor &linkColor, qreal lineSpacing)
{
    m_font = font;
    m_color = color;
    m_linkColor = linkColor;
    m_lineSpacing = lineSpacing;
    updateGeometry();
    update();
}

void ClampedText::setLineLimit(int lines)
{
    m_lineLimit = lines;
    updateGeometry();
    update();
}

// One fixed step for every line, used for placing, clipping and the total height alike. A font
// height of 17 with a spacing of 2.5 gives 17 + 3 = 20.
int ClampedText::lineHeight() const
{
    return QFontMetrics(m_font).height() + qRound(m_lineSpacing);
}

void ClampedText::layout(QTextLayout &layout, int width) const
{
    layout.setText(m_display);
    layout.setFont(m_font);
    layout.setFormats(m_formats);
    // A right-to-left text starts at the right edge.
    layout.setTextOption(Painting::paragraphOption(m_display));
    layout.beginLayout();
    int y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least 1, since the widget may be asked before it has a width.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += lineHeight();
    }
    layout.endLayout();
}

int ClampedText::lineCount(int width) const
{
    if (m_display.isEmpty())
        return 0;
    QTextLayout l;
    layout(l, width);
    return l.lineCount();
}

int ClampedText::visibleLineCount() const
{
    // 300 stands in until the widget has a width.
    return std::min(lineCount(width() > 0 ? width() : 300), m_lineLimit);
}

bool ClampedText::isTruncated() const
{
    return lineCount(width() > 0 ? width() : 300) > m_lineLimit;
}

int ClampedText::heightForWidth(int width) const
{
    // An empty text has no lines and so takes no height.
    return std::min(lineCount(width), m_lineLimit) * lineHeight();
}

QSize ClampedText::sizeHint() const
{
    const int w = width() > 0 ? width() : 300;
    return {w, heightForWidth(w)};
}

void ClampedText::paintEvent(QPaintEvent *)
{
    if (m_display.isEmpty())
        return;
    QPainter p(this);
    p.setPen(m_color);
    QTextLayout l;
    layout(l, width());
    const int shown = std::min(l.lineCount(), m_lineLimit);
    const bool truncated = l.lineCount() > m_lineLimit;
    const QFontMetricsF metrics(m_font);
    const QString ellipsis(QChar(0x2026));
    for (int i = 0; i < shown; ++i) {
        QTextLine line = l.lineAt(i);
        if (i == shown - 1 && truncated) {
            // The last visible line ends in an ellipsis: clip the line and draw it after.
            // (On its left in a right-to-left text.)
            const qreal ellipsisWidth = metrics.horizontalAdvance(ellipsis);
            const qreal kept = std::min(line.naturalTextWidth(), width() - ellipsisWidth);
            const bool rightToLeft = m_display.isRightToLeft();
            const qreal start = rightToLeft ? width() - kept : 0;
            p.save();
            p.setClipRect(QRectF(start, line.y(), kept, lineHeight()));
            line.draw(&p, QPointF(0, 0));
            p.restore();
            p.setFont(m_font);
            // drawText places text by its baseline, hence the ascent added to the line's top.
            p.drawText(QPointF(rightToLeft ? start - ellipsisWidth : kept, line.y() + line.ascent()), ellipsis);
        } else {
            line.draw(&p, QPointF(0, 0));
        }
    }
}

} // namespace quellix
