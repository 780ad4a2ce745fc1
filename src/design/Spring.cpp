#include "design/Spring.h"

#include <QPointF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace quellix {

namespace {
constexpr double kSettleTolerance = 0.001;
constexpr int kSegments = 48;
} // namespace

double Spring::value(double t) const
{
    if (t <= 0)
        return 0;
    const double w0 = 2 * std::numbers::pi / std::max(response, 1e-3);
    const double z = std::max(dampingFraction, 0.0);
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        return 1 - std::exp(-z * w0 * t) * (std::cos(wd * t) + (z * w0 / wd) * std::sin(wd * t));
    }
    if (z == 1)
        return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    const double s = w0 * std::sqrt(z * z - 1);
    const double r1 = -z * w0 + s, r2 = -z * w0 - s;
    // x = 1 + A e^{r1 t} + B e^{r2 t}, x(0) = 0, x'(0) = 0
    const double a = r2 / (r1 - r2), b = -r1 / (r1 - r2);
    return 1 + a * std::exp(r1 * t) + b * std::exp(r2 * t);
}

double Spring::velocity(double t) const
{
    if (t <= 0)
        return 0;
    const double w0 = 2 * std::numbers::pi / std::max(response, 1e-3);
    const double z = std::max(dampingFraction, 0.0);
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        return std::exp(-z * w0 * t) * (w0 * w0 / wd) * std::sin(wd * t);
    }
    if (z == 1)
        return w0 * w0 * t * std::exp(-w0 * t);
    const double s = w0 * std::sqrt(z * z - 1);
    const double r1 = -z * w0 + s, r2 = -z * w0 - s;
    const double a = r2 / (r1 - r2), b = -r1 / (r1 - r2);
    return a * r1 * std::exp(r1 * t) + b * r2 * std::exp(r2 * t);
}

std::chrono::milliseconds Spring::settlingDuration() const
{
    int lastOutside = 0;
    for (int ms = 0; ms <= 10000; ++ms) {
        if (std::abs(1 - value(ms / 1000.0)) >= kSettleTolerance)
            lastOutside = ms;
    }
    return std::chrono::milliseconds(lastOutside + 1);
}

QEasingCurve Spring::easingCurve() const
{
    const double total = settlingDuration().count() / 1000.0;
    QEasingCurve curve(QEasingCurve::BezierSpline);
    const double h = 1.0 / kSegments;
    for (int i = 0; i < kSegments; ++i) {
        const double u0 = i * h, u1 = (i + 1) * h;
        const double y0 = value(u0 * total);
        const double y1 = i + 1 == kSegments ? 1.0 : value(u1 * total);
        // Slopes in progress units: dy/du = velocity * total.
        const double m0 = velocity(u0 * total) * total;
        const double m1 = i + 1 == kSegments ? 0.0 : velocity(u1 * total) * total;
        curve.addCubicBezierSegment(QPointF(u0 + h / 3, y0 + m0 * h / 3), QPointF(u1 - h / 3, y1 - m1 * h / 3),
                                    QPointF(u1, y1));
    }
    return curve;
}

} // namespace quellix
