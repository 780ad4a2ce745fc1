#pragma once

#include "design/InlineMarkdown.h"
#include "design/Typography.h"

#include <QWidget>
#include <memory>

class QAbstractButton;

namespace quellix {

// Text cut to `lineLimit` lines with "View more" / "View less" shown only when the text really
// is longer. Whether it is longer is measured with QTextLayout at the widget's width, once per
// text and width, while collapsed: the whole text against its first `lineLimit` lines (more
// than 1 point taller counts). The expansion flag is the owner's: the toggle only asks for a
// change (expandRequested), and the owner calls setExpanded. Inline markdown is rendered from
// the inline form only; links open through SafeURL (https only).
class ExpandableText : public QWidget {
    Q_OBJECT
public:
    ExpandableText(const QString &text, qreal fontSize, FontWeight fontWeight, const QColor &foregroundColor,
                   const QColor &linkColor, int lineLimit, qreal lineSpacing, bool isExpanded, QWidget *parent = nullptr);
    ~ExpandableText() override;

    void setText(const QString &text);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    QString text() const { return m_source; }
    QString displayText() const { return m_styled.text; }

    bool hasMeasured() const { return m_hasMeasured; }
    qreal truncatedHeight() const { return m_truncatedHeight; }
    qreal fullHeight() const { return m_fullHeight; }
    bool isOverflowing() const { return m_hasMeasured && m_fullHeight > m_truncatedHeight + 1; }
    // How many times the text was laid out (shaped) since it was set.
    int layoutsBuilt() const { return m_layoutsBuilt; }
    bool showsToggle() const;
    QAbstractButton *toggleButton() const;

    // Heights of the text at `width`: cut to `lines` lines (0: all).
    qreal textHeight(qreal width, int lines) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The toggle was clicked: the owner flips its flag and calls setExpanded.
    void expandRequested(bool expanded);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    struct Layout;
    Layout &layoutFor(qreal width) const;
    void measure();
    void placeToggle();
    QFont font() const;
    qreal visibleTextHeight(qreal width) const;

    QString m_source;
    StyledText m_styled;
    qreal m_fontSize;
    FontWeight m_weight;
    QColor m_color;
    QColor m_linkColor;
    int m_lineLimit;
    qreal m_lineSpacing;
    bool m_expanded;

    qreal m_truncatedHeight = 0;
    qreal m_fullHeight = 0;
    bool m_hasMeasured = false;
    qreal m_measuredWidth = -1;

    QAbstractButton *m_toggle = nullptr;
    mutable std::unique_ptr<Layout> m_layout;
    mutable std::unique_ptr<Layout> m_previousLayout;
    mutable int m_layoutsBuilt = 0;
};

} // namespace quellix
