#pragma once

#include <QLabel>
#include <memory>

class QTextDocument;

namespace quellix {

// A plain-text label that wraps without a line limit and puts `lineSpacing` extra points
// between its lines (a QLabel has no line spacing of its own). The text is laid out as plain
// text, so service text is never read as markup; text() is the text as given.
class MenuBarSpacedLabel final : public QLabel {
    Q_OBJECT

public:
    MenuBarSpacedLabel(const QString &text, qreal lineSpacing, QWidget *parent = nullptr);

    qreal lineSpacing() const { return m_lineSpacing; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The text laid out at `width` in the label's font.
    std::unique_ptr<QTextDocument> layOut(qreal width) const;

    qreal m_lineSpacing;
};

} // namespace quellix
