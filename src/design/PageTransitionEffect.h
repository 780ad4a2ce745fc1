#pragma once

#include <QGraphicsEffect>

namespace quellix {

// Draws a page scaled about its top centre, shifted sideways and at an opacity, live (the page
// keeps updating while it is drawn through the effect). At scale 1, no shift and opacity 1 it
// draws the page untouched.
class PageTransitionEffect final : public QGraphicsEffect {
    Q_OBJECT

public:
    explicit PageTransitionEffect(QObject *parent = nullptr);

    double scale() const { return m_scale; }
    double opacity() const { return m_opacity; }
    void setState(double scale, double opacity);
    // The sideways shift in points (a page sliding in from an edge).
    double horizontalOffset() const { return m_offset; }
    void setHorizontalOffset(double offset);

protected:
    void draw(QPainter *painter) override;

private:
    double m_scale = 1;
    double m_opacity = 1;
    double m_offset = 0;
};

} // namespace quellix
