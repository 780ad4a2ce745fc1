#include "design/Spring.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <cmath>
#include <limits>
#include <numbers>

namespace quellix {

namespace {
constexpr double kSettleTolerance = 0.001;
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

int Spring::boundMs() const
{
    const double w0 = 2 * std::numbers::pi / std::max(response, 1e-3);
    const double z = std::max(dampingFraction, 0.0);
    // |1 - value(t)| <= amplitude * exp(-rate * t) for every t >= 0.
    double amplitude = 1, rate = 0;
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        amplitude = std::sqrt(1 + (z * w0 / wd) * (z * w0 / wd));
        rate = z * w0;
    } else if (z == 1) {
        // (1 + u) e^-u <= (2 / sqrt(e)) e^(-u/2), the maximum of (1 + u) e^(-u/2) being at u = 1.
        amplitude = 2 / std::sqrt(std::numbers::e) + 1e-9;
        rate = w0 / 2;
    } else {
        const double root = w0 * std::sqrt(z * z - 1);
        const double r1 = -z * w0 + root, r2 = -z * w0 - root;
        amplitude = std::abs(r2 / (r1 - r2)) + std::abs(r1 / (r1 - r2));
        rate = -r1;
    }
    if (rate <= 0)
        return std::numeric_limits<int>::max();
    const double seconds = std::log(amplitude / kSettleTolerance) / rate;
    return seconds * 1000 >= 1e9 ? std::numeric_limits<int>::max() : int(std::ceil(seconds * 1000)) + 1;
}

std::chrono::milliseconds Spring::settlingDuration() const
{
    // Animations ask for the duration on every frame, and the scan below evaluates the spring
    // a few hundred times: each spring's answer is kept (the app names a handful).
    struct Settled {
        double response;
        double dampingFraction;
        std::chrono::milliseconds duration;
    };
    constexpr int kKept = 32;
    static std::array<Settled, kKept> kept;
    static int keptCount = 0;
    static std::mutex keptMutex;
    {
        std::lock_guard lock(keptMutex);
        for (int i = 0; i < keptCount; ++i) {
            if (kept[i].response == response && kept[i].dampingFraction == dampingFraction)
                return kept[i].duration;
        }
    }
    // The last millisecond (of the first ten seconds) at which the spring is outside the
    // tolerance, found walking back from a time after which its distance to the target, bounded
    // by a decaying exponential, is provably inside it.
    constexpr int kScanEndMs = 10000;
    int lastOutside = 0;
    for (int ms = std::min(kScanEndMs, boundMs()); ms >= 0; --ms) {
        if (std::abs(1 - value(ms / 1000.0)) >= kSettleTolerance) {
            lastOutside = ms;
            break;
        }
    }
    const std::chrono::milliseconds duration(lastOutside + 1);
    std::lock_guard lock(keptMutex);
    if (keptCount < kKept)
        kept[keptCount++] = {response, dampingFraction, duration};
    return duration;
}

namespace {

// QEasingCurve takes a plain function for a custom curve, so each distinct spring gets one of a
// fixed number of slots, each a function that reads its spring from the table.
struct SpringSlot {
    Spring spring;
    double total = 0;
    bool used = false;
};
constexpr int kSlots = 16;
std::array<SpringSlot, kSlots> g_slots;
std::mutex g_slotsMutex;

template <int I>
qreal springSlot(qreal progress)
{
    if (progress >= 1)
        return 1;
    const SpringSlot &slot = g_slots[I];
    return slot.spring.value(progress * slot.total);
}

template <int... I>
constexpr std::array<QEasingCurve::EasingFunction, sizeof...(I)> slotFunctions(std::integer_sequence<int, I...>)
{
    return {&springSlot<I>...};
}

constexpr auto kSlotFunctions = slotFunctions(std::make_integer_sequence<int, kSlots>());

} // namespace

QEasingCurve Spring::easingCurve() const
{
    const double total = settlingDuration().count() / 1000.0;
    std::lock_guard lock(g_slotsMutex);
    int slot = -1;
    for (int i = 0; i < kSlots; ++i) {
        if (g_slots[i].used && g_slots[i].spring.response == response
            && g_slots[i].spring.dampingFraction == dampingFraction) {
            slot = i;
            break;
        }
        if (!g_slots[i].used) {
            g_slots[i] = {*this, total, true};
            slot = i;
            break;
        }
    }
    QEasingCurve curve;
    if (slot < 0) {
        // More distinct springs than slots: the closest standard curve.
        curve.setType(dampingFraction < 1 ? QEasingCurve::OutBack : QEasingCurve::OutCubic);
        return curve;
    }
    curve.setCustomType(kSlotFunctions[slot]);
    return curve;
}

} // namespace quellix
