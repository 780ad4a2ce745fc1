#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <QTextLayout>

namespace quellix {

// Service text cut to `lineLimit` lines, the last one ending in an ellipsis when more text
// follows. `verbatim` shows the text as it is; `inlineMarkdown` styles emphasis, strong
// emphasis, code spans and links from the inline form only (nothing is ever interpreted as
// markup beyond that). A click on the text is left to the host (a card's row click).
class ClampedText final : public QWidget {
    Q_OBJECT

public:
    enum class Format { verbatim, inlineMarkdown };

    explicit ClampedText(QWidget *parent = nullptr);

    void setText(const QString &text, Format format);
    void setStyle(const QFont &font, const QColor &color, const QColor &linkColor, qreal lineSpacing);
    void setLineLimit(int lines);

    // The text as laid out (markdown reduced to its words; line breaks as U+2028).
    QString displayText() const { return m_display; }
    int lineCount(int width) const;
    int visibleLineCount() const;
    bool isTruncated() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, 0}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void layout(QTextLayout &layout, int width) const;
    int lineHeight() const;

    QString m_display;
    QList<QTextLayout::FormatRange> m_formats;
    QFont m_font;
    QColor m_color;
    QColor m_linkColor;
    qreal m_lineSpacing = 0;
    int m_lineLimit = 3;
};

} // namespace quellix
