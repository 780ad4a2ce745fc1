#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace quellix {

// Service text shown as plain text (inline markdown reduced to its visible words, nothing ever
// interpreted as markup), wrapped, at most `lineLimit` lines while collapsed with the last one
// elided. When the text needs more lines (or while expanded) and the text is expandable, a
// "View more" / "View less" link toggles the expanded state, which belongs to the host.
class ClampedText final : public QWidget {
    Q_OBJECT

public:
    explicit ClampedText(QWidget *parent = nullptr);

    void setText(const QString &text);  // markdown source
    void setStyle(const QFont &font, const QColor &color, const QColor &linkColor, qreal lineSpacing);
    void setLineLimit(int lines, bool expandable);
    void setExpanded(bool expanded);

    QString displayText() const { return m_display; }
    bool isExpanded() const { return m_expanded; }
    bool showsToggle() const;
    int visibleLineCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, 0}; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList layoutLines(int width) const;
    int lineHeight() const;
    QRect toggleRect() const;

    QString m_display;
    QFont m_font;
    QColor m_color;
    QColor m_linkColor;
    qreal m_lineSpacing = 0;
    int m_lineLimit = 3;
    bool m_expandable = true;
    bool m_expanded = false;
};

} // namespace quellix
