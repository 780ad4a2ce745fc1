#include "views/ClampedText.h"

#include "model/MarkdownText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace quellix {

ClampedText::ClampedText(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString &text)
{
    const QString display = plainTextFromMarkdown(text);
    if (display == m_display)
        return;
    m_display = display;
    setAccessibleName(display);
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

void ClampedText::setLineLimit(int lines, bool expandable)
{
    m_lineLimit = lines;
    m_expandable = expandable;
    updateGeometry();
    update();
}

void ClampedText::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    updateGeometry();
    update();
}

int ClampedText::lineHeight() const
{
    return QFontMetrics(m_font).height() + qRound(m_lineSpacing);
}

QStringList ClampedText::layoutLines(int width) const
{
    QStringList lines;
    const QStringList paragraphs = m_display.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        if (paragraph.isEmpty()) {
            lines.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    return lines;
}

bool ClampedText::showsToggle() const
{
    if (!m_expandable)
        return false;
    return m_expanded || layoutLines(width() > 0 ? width() : 300).size() > m_lineLimit;
}

int ClampedText::visibleLineCount() const
{
    const int total = int(layoutLines(width() > 0 ? width() : 300).size());
    return m_expanded && m_expandable ? total : std::min(total, m_lineLimit);
}

int ClampedText::heightForWidth(int width) const
{
    if (m_display.isEmpty())
        return 0;
    const int total = int(layoutLines(width).size());
    const bool expanded = m_expanded && m_expandable;
    const int shown = expanded ? total : std::min(total, m_lineLimit);
    int h = shown * lineHeight();
    if (m_expandable && (expanded || total > m_lineLimit))
        h += 4 + QFontMetrics(m_font).height();
    return h;
}

QSize ClampedText::sizeHint() const
{
    const int w = width() > 0 ? width() : 300;
    return {w, heightForWidth(w)};
}

QRect ClampedText::toggleRect() const
{
    const QString label = m_expanded ? QStringLiteral("View less") : QStringLiteral("View more");
    const QFontMetrics metrics(m_font);
    return QRect(0, visibleLineCount() * lineHeight() + 4, metrics.horizontalAdvance(label) + 2, metrics.height());
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(m_color);
    const QStringList lines = layoutLines(width());
    const bool expanded = m_expanded && m_expandable;
    const int shown = expanded ? int(lines.size()) : std::min(int(lines.size()), m_lineLimit);
    const QFontMetrics metrics(m_font);
    for (int i = 0; i < shown; ++i) {
        QString line = lines[i];
        if (i == shown - 1 && shown < lines.size()) {
            // The last visible line ends in an ellipsis when more text follows.
            line = metrics.elidedText(line + lines[i + 1], Qt::ElideRight, width());
        }
        p.drawText(QRect(0, i * lineHeight(), width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   line);
    }
    if (m_expandable && (expanded || lines.size() > m_lineLimit)) {
        p.setPen(m_linkColor);
        p.drawText(toggleRect(), Qt::AlignLeft | Qt::AlignVCenter,
                   m_expanded ? QStringLiteral("View less") : QStringLiteral("View more"));
    }
}

void ClampedText::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && showsToggle() && toggleRect().contains(event->position().toPoint())) {
        event->accept();
        Q_EMIT expandedChanged(!m_expanded);
        return;
    }
    event->ignore();  // a click on the text belongs to the host (a card's row click)
}

} // namespace quellix
