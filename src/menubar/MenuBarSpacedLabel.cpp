/*
 * Measures and paints wrapped plain text through a QTextDocument instead of QLabel's own drawing.
 * Both the size methods and paintEvent go through layOut, which builds a new document from the
 * current text, font and direction, so no cached layout can go stale. Measuring and painting use
 * the width inside the margins, which keeps the reported height in step with what is drawn.
 */
#include "menubar/MenuBarSpacedLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace quellix {

MenuBarSpacedLabel::MenuBarSpacedLabel(const QString &text, qreal lineSpacing, QWidget *parent)
    : QLabel(parent), m_lineSpacing(lineSpacing)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Colour does not affect the measurements, so a repaint is enough and no new layout pass is
// requested.
void MenuBarSpacedLabel::setTailColor(int position, const QColor &color)
{
    m_tailPosition = position;
    m_tailColor = color;
    update();
}

std::unique_ptr<QTextDocument> MenuBarSpacedLabel::layOut(qreal width) const
{
    auto document = std::make_unique<QTextDocument>();
    // The document's default margin would shift the text and add to every measured size.
    document->setDocumentMargin(0);
    document->setDefaultFont(font());
    QTextOption option = document->defaultTextOption();
    option.setAlignment(Qt::AlignLeading);
    option.setTextDirection(layoutDirection());
    // A word longer than the line breaks anywhere: the label never grows wider than its column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    // The text goes in before the formats, which are merged into blocks and characters that
    // already exist.
    document->setPlainText(text());
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    // With 10 characters, position 4 colours the last six, 10 or more colours nothing, and a
    // negative one colours everything.
    if (m_tailPosition && *m_tailPosition < text().size()) {
        QTextCursor tail(document.get());
        tail.setPosition(std::max(0, *m_tailPosition));
        tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        QTextCharFormat colored;
        colored.setForeground(m_tailColor);
        tail.mergeCharFormat(colored);
    }
    document->setTextWidth(width);
    return document;
}

int MenuBarSpacedLabel::naturalWidth() const
{
    // A width of -1 turns wrapping off; rounding up keeps a fraction from forcing a wrap.
    return int(std::ceil(layOut(-1)->idealWidth()));
}

int MenuBarSpacedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Margins wider than the label would give a negative width, which layOut takes as no wrapping.
    const qreal inner = std::max(1, width - margins.left() - margins.right());
    return int(std::ceil(layOut(inner)->size().height())) + margins.top() + margins.bottom();
}

QSize MenuBarSpacedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = naturalWidth() + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize MenuBarSpacedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QLatin1Char('M')) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

void MenuBarSpacedLabel::paintEvent(QPaintEvent *)
{
    const QRect area = contentsRect();
    const std::unique_ptr<QTextDocument> document = layOut(area.width());
    QPainter painter(this);
    painter.translate(area.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The document draws uncoloured text with the Text role, so the label's own foreground colour
    // is copied there.
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    context.clip = QRectF(0, 0, area.width(), area.height());
    document->documentLayout()->draw(&painter, context);
}

} // namespace quellix
