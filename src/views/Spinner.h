#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace quellix {

// A small circular progress indicator; it turns only while visible.
class Spinner final : public QWidget {
    Q_OBJECT

public:
    Spinner(const QColor &color, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {26, 26}; }
    bool isTurning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QColor m_color;
    QTimer m_timer;
    int m_step = 0;
};

} // namespace quellix
