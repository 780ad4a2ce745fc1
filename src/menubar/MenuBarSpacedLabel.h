#pragma once

#include <QColor>
#include <QLabel>
#include <memory>
#include <optional>

class QTextDocument;

namespace quellix {

// A plain-text label that wraps without a line limit and puts `lineSpacing` extra points
// between its lines (a QLabel has no line spacing of its own). The text is laid out as plain
// text, so service text is never read as markup; text() is the text as given.
//
// Its height follows its width (height for width): a word longer than the width breaks
// anywhere, so the label never asks for more width than its column gives it. The size hint is
// the text's natural width on one line per paragraph; the minimum is one character wide and
// one line high, so a layout never reserves room for the narrowest possible wrapping.
class MenuBarSpacedLabel final : public QLabel {
    Q_OBJECT

public:
    MenuBarSpacedLabel(const QString &text, qreal lineSpacing, QWidget *parent = nullptr);

    qreal lineSpacing() const { return m_lineSpacing; }

    // Draws the characters from `position` on in `color` instead of the label's text colour
    // (one text made of two differently coloured parts).
    void setTailColor(int position, const QColor &color);
    std::optional<int> tailPosition() const { return m_tailPosition; }
    QColor tailColor() const { return m_tailColor; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The text laid out at `width` in the label's font.
    std::unique_ptr<QTextDocument> layOut(qreal width) const;
    // The widest paragraph on one line.
    int naturalWidth() const;

    qreal m_lineSpacing;
    std::optional<int> m_tailPosition;
    QColor m_tailColor;
};

} // namespace quellix
