#pragma once

#include "base/TimerSource.h"

#include <QElapsedTimer>
#include <QWidget>
#include <memory>

namespace quellix {

// A small indeterminate spinner: a turning arc of `color`, drawn in the widget's square. It
// advances on elapsed time and only while it is shown.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(const QColor &color, int side, QWidget *parent = nullptr,
                             std::shared_ptr<TimerSource> timers = TimerSource::system());
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    bool isSpinning() const { return m_tick != nullptr; }

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void scheduleTick();

    QColor m_color;
    int m_side;
    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<TimerHandle> m_tick;
    QElapsedTimer m_clock;
};

} // namespace quellix
