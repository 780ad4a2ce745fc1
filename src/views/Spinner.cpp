/*
 * Draws twelve spokes whose fading moves on by one spoke per 80 ms tick, a full turn in 960 ms;
 * the timer runs from show to hide.
 */
#include "views/Spinner.h"

#include <QPainter>

namespace quellix {

Spinner::Spinner(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedSize(sizeHint());
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(0.8, 0.8);  // the indicator is drawn at 0.8 of its size
    for (int i = 0; i < 12; ++i) {
        QColor c = m_color;
        // Adding 12 keeps the remainder from going negative. With m_step 3, spoke 3 is faintest at
        // 0.15 and spoke 2, with 11/11, is opaque.
        c.setAlphaF(float(0.15 + 0.85 * (((i - m_step + 12) % 12) / 11.0)));
        p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -6), QPointF(0, -11));
        p.rotate(30);
    }
}

void Spinner::showEvent(QShowEvent *)
{
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

} // namespace quellix
