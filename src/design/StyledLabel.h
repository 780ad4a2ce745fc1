#pragma once

#include "design/InlineMarkdown.h"
#include "design/Typography.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

namespace quellix {

// A wrapping text of one style. Plain text is drawn exactly as given (markup characters
// included): every text that comes from outside is shown this way. Markdown is only for the
// app's own constant texts: its inline forms (emphasis, strong, code, links) are rendered,
// links are tinted and open through SafeURL::openWeb (https only) when clicked; the click is
// consumed either way. Lines wrap at the width given (height for width); extra line spacing
// is added between lines. `setLineLimits` reserves room for a number of lines and cuts the
// text at a maximum, the last shown line ending in an ellipsis.
class StyledLabel : public QWidget {
    Q_OBJECT
public:
    enum class Format { plain, markdown };

    StyledLabel(const QString &text, const TextStyle &style, Format format, Qt::Alignment alignment = Qt::AlignLeft,
                QWidget *parent = nullptr);
    ~StyledLabel() override;

    void setText(const QString &text);
    QString text() const { return m_source; }
    // What is drawn: the plain text, or the markdown with its markup taken out.
    QString displayText() const;
    Format format() const { return m_format; }
    void setColor(const QColor &color);
    QColor color() const { return m_style.color; }
    void setLinkColor(const QColor &color);
    // Room for `reserved` lines is always taken; at most `maximum` lines are shown (0: no limit).
    void setLineLimits(int reserved, int maximum);
    // The links of the markdown text (empty for plain text).
    const QList<StyledText::Link> &links() const;
    // The link drawn at `point`, if any.
    std::optional<QUrl> linkAt(const QPointF &point) const;
    // Replaces what a link click does (default: SafeURL::openWeb).
    std::function<void(const QUrl &)> onLinkActivated;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;
    void hideEvent(QHideEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    struct Layout;
    Layout &layoutFor(qreal width) const;
    void rebuild();
    void setLinkHovered(bool hovered);

    QString m_source;
    TextStyle m_style;
    Format m_format;
    Qt::Alignment m_alignment;
    QColor m_linkColor;
    StyledText m_styled;
    int m_reservedLines = 0;
    int m_maximumLines = 0;
    bool m_linkHovered = false;
    std::optional<QUrl> m_pressedLink;
    mutable std::unique_ptr<Layout> m_layout;
};

} // namespace quellix
