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

std::unique_ptr<QTextDocument> MenuBarSpacedLabel::layOut(qreal width) const
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(font());
    QTextOption option = document->defaultTextOption();
    option.setAlignment(Qt::AlignLeading);
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    document->setPlainText(text());
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    document->setTextWidth(width);
    return document;
}

int MenuBarSpacedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const qreal inner = std::max(1, width - margins.left() - margins.right());
    return int(std::ceil(layOut(inner)->size().height())) + margins.top() + margins.bottom();
}

QSize MenuBarSpacedLabel::sizeHint() const
{
    const int width = QLabel::sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize MenuBarSpacedLabel::minimumSizeHint() const
{
    const int width = QLabel::minimumSizeHint().width();
    return {width, heightForWidth(width)};
}

void MenuBarSpacedLabel::paintEvent(QPaintEvent *)
{
    const QRect area = contentsRect();
    const std::unique_ptr<QTextDocument> document = layOut(area.width());
    QPainter painter(this);
    painter.translate(area.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    context.clip = QRectF(0, 0, area.width(), area.height());
    document->documentLayout()->draw(&painter, context);
}

} // namespace quellix
