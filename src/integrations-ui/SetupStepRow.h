#pragma once

#include <QWidget>

#include <algorithm>

namespace quellix {

// The numbered disc of a setup step: the number in Inter 12 semibold, white, on a 24-point
// surfaceInvert circle.
class StepCircle : public QWidget {
    Q_OBJECT
public:
    explicit StepCircle(int number, QWidget *parent = nullptr);
    int number() const { return m_number; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_number;
};

// One numbered step: a 24-point column with the disc and, when `showsLine`, a thin line down to
// the next step; beside it, 12 points away, the title (Inter 14 medium) and the content 12
// points below it, with 16 points of space under the step when a line follows.
class SetupStepRow : public QWidget {
    Q_OBJECT
public:
    SetupStepRow(int number, const QString &title, bool showsLine, QWidget *content, QWidget *parent = nullptr);
    bool showsLine() const { return m_showsLine; }
    QWidget *content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int columnWidth(int width) const { return std::max(1, width - 24 - 12); }
    int columnHeight(int width) const;
    static int titleTop(int titleHeight);

    StepCircle *m_circle;
    QWidget *m_title;
    QWidget *m_content;
    bool m_showsLine;
};

} // namespace quellix
