/*
 * Works out the notch's size and place on a screen, which points hit it, the island's collapsed
 * and expanded sizes, the window's frame and a notch-shaped outline. The size comes from
 * notchSize(), which prefers a simulated notch and otherwise uses the top panel's height.
 * forScreen() stores the result with the screen's rectangle, and the hit tests centre it again at
 * the screen's real position. An expanded size leaves out the notch's height, and the frame
 * calculation adds it back together with a buffer.
 */
#include "island/NotchGeometry.h"

#include "base/Constants.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace quellix {

namespace {

constexpr double kPadX = 10.0; // the hit-test padding: left and right
constexpr double kPadY = 5.0;  // top and bottom
constexpr double kTrailingZoneWidth = 112.0;
constexpr double kMinimumExpandedWidth = 490.0;

// `testOverride` is separate from `notch` so that a test can force "no notch": an empty `notch`
// with the flag set still wins over the environment.
struct FakeNotchState {
    bool testOverride = false;
    std::optional<NotchOverride> notch;
    bool environmentRead = false;
    std::optional<NotchOverride> fromEnvironment;
};

FakeNotchState &fakeNotchState()
{
    static FakeNotchState state;
    return state;
}

// Accepts one number (the top inset) or four (top inset, the left area's right edge, the right
// area's left and right edges). Any other count, a part that is empty, negative or not finite, or
// a zero inset gives no notch at all. For example, "32,600,800,1440" is accepted, while "32,600"
// is rejected.
std::optional<NotchOverride> parseFakeNotch(const QByteArray &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QList<QByteArray> parts = text.split(',');
    QList<double> values;
    for (const QByteArray &part : parts) {
        bool ok = false;
        const double value = part.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < 0)
            return std::nullopt;
        values.append(value);
    }
    NotchOverride notch;
    if (values.size() == 1) {
        notch.topInset = values[0];
    } else if (values.size() == 4) {
        notch.topInset = values[0];
        notch.leftAreaMinX = 0;
        notch.leftAreaMaxX = values[1];
        notch.rightAreaMinX = values[2];
        notch.rightAreaMaxX = values[3];
    } else {
        return std::nullopt;
    }
    if (notch.topInset <= 0)
        return std::nullopt;
    return notch;
}

QRectF grown(const QRectF &rect)
{
    return rect.adjusted(-kPadX, -kPadY, kPadX, kPadY);
}

} // namespace

namespace NotchScreens {

std::optional<NotchOverride> fakeNotch()
{
    FakeNotchState &state = fakeNotchState();
    if (state.testOverride)
        return state.notch;
    if (!state.environmentRead) {
        // The variable is read once per process, and a missing or rejected value is remembered
        // too; later changes to the environment have no effect.
        state.environmentRead = true;
        state.fromEnvironment = parseFakeNotch(qgetenv("QUELLIX_FAKE_NOTCH"));
    }
    return state.fromEnvironment;
}

void setFakeNotchForTesting(std::optional<NotchOverride> notch)
{
    FakeNotchState &state = fakeNotchState();
    state.testOverride = true;
    state.notch = notch;
}

} // namespace NotchScreens

bool hasPhysicalNotch(const platform::ScreenInfo &)
{
    // The simulated notch applies to every screen, so the argument is ignored. The inset is
    // checked again because a notch set by a test does not pass through the parser.
    const auto notch = NotchScreens::fakeNotch();
    return notch && notch->topInset > 0;
}

QSizeF notchSize(const platform::ScreenInfo &screen)
{
    if (const auto notch = NotchScreens::fakeNotch(); notch && notch->topInset > 0) {
        const double leftWidth = notch->leftAreaMaxX - notch->leftAreaMinX;
        const double rightWidth = notch->rightAreaMaxX - notch->rightAreaMinX;
        // This width stands unless both side areas have a positive width. With a left area of 0 to
        // 600 and a right area of 800 to 1440, the gap of 200 less 2 gives 198.
        double width = 180.0;
        if (leftWidth > 0 && rightWidth > 0)
            width = notch->rightAreaMinX - notch->leftAreaMaxX - 2.0;
        return {width, notch->topInset};
    }
    // The top panel's height is the room between the screen's top edge and its available area.
    const double panelHeight = screen.availableGeometry.top() - screen.geometry.top();
    // The subtraction above keeps this right for a screen whose top is not at zero. A panel of 30
    // gives 224 by 30; with no panel at the top the height is 24.
    return {224.0, std::max(24.0, panelHeight)};
}

// The right and bottom edges are excluded, unlike in QRectF::contains(), so two zones that share
// an edge never both claim a point on it.
bool halfOpenContains(const QRectF &rect, const QPointF &point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top()
        && point.y() < rect.bottom();
}

// The result is relative to the screen's own top-left corner: a notch 224 wide on a screen 1920
// wide starts at 848, wherever the screen lies on the desktop.
QRectF NotchGeometry::deviceNotchRectFor(const QRectF &screenFrame, const QSizeF &size)
{
    return {(screenFrame.width() - size.width()) * 0.5, 0.0, size.width(), size.height()};
}

NotchGeometry NotchGeometry::forScreen(const platform::ScreenInfo &screen)
{
    const QRectF frame(screen.geometry);
    return {deviceNotchRectFor(frame, notchSize(screen)), frame, 750.0};
}

// Only the size of the stored rectangle is used; the position comes from the screen. On a
// 1920-wide screen whose left edge is at 1920, the centre is 2880 and a notch 224 wide starts at
// 2768.
QRectF NotchGeometry::notchScreenRect() const
{
    const QSizeF size = deviceNotchRect.size();
    return {screenRect.center().x() - size.width() / 2.0, screenRect.top(), size.width(), size.height()};
}

bool NotchGeometry::isPointInNotch(QPointF point, bool padded) const
{
    const QRectF rect = padded ? grown(notchScreenRect()) : notchScreenRect();
    return halfOpenContains(rect, point);
}

// The padding is part of the test: on a 1920-wide screen at the origin, a bar 440 wide covers 740
// to 1180 and accepts x from 730 up to, but not including, 1190.
bool NotchGeometry::isPointInBar(QPointF point, double width) const
{
    const QRectF bar(screenRect.center().x() - width / 2.0, screenRect.top(), width, deviceNotchRect.height());
    return halfOpenContains(grown(bar), point);
}

bool NotchGeometry::isPointInBarTrailing(QPointF point, double width, int /*iconCount*/) const
{
    // The pinned-incident bar (440 wide) is the zone's only user: its trailing 112 points.
    const double right = screenRect.center().x() + width / 2.0;
    // Unlike the whole bar, this zone has no padding. In the same example it runs from 1068 to
    // 1180, so a point at 1185 hits the bar but not the zone.
    const QRectF zone(right - kTrailingZoneWidth, screenRect.top(), kTrailingZoneWidth, deviceNotchRect.height());
    return halfOpenContains(zone, point);
}

QSizeF IslandSizeCalculator::collapsedSize(bool isPinning) const
{
    if (isPinning)
        return {440.0, m_notchSize.height()};
    return m_notchSize;
}

QSizeF IslandSizeCalculator::expandedSize(QSizeF measured, QSizeF fallback) const
{
    // The fallback is used only while both measured dimensions are zero; the two sizes are never
    // mixed.
    const QSizeF taken = (measured.width() != 0 || measured.height() != 0) ? measured : fallback;
    // The notch's height is taken off here because calculateExpandedFrame() adds it again. With a
    // notch of 24, measured content of 600 by 400 becomes 600 by 376.
    return {std::max(kMinimumExpandedWidth, taken.width()), taken.height() - m_notchSize.height()};
}

// The top corners flare outwards and the bottom ones are rounded, so the body is narrower than
// `rect` by the top radius on each side. For a width of 200 with radii 6 and 10, the top edge
// spans 0 to 200, the sides stand at 6 and 194, and the flat bottom runs from 16 to 184.
QPainterPath NotchShape::path(const QRectF &rect) const
{
    const double t = topCornerRadius;
    const double b = bottomCornerRadius;
    const double minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
    QPainterPath path;
    path.moveTo(minX, minY);
    path.quadTo(minX + t, minY, minX + t, minY + t);
    path.lineTo(minX + t, maxY - b);
    path.quadTo(minX + t, maxY, minX + t + b, maxY);
    path.lineTo(maxX - t - b, maxY);
    path.quadTo(maxX - t, maxY, maxX - t, maxY - b);
    path.lineTo(maxX - t, minY + t);
    path.quadTo(maxX - t, minY, maxX, minY);
    path.lineTo(minX, minY);
    path.closeSubpath();
    return path;
}

namespace WindowFrameCalculator {

// `expandedSize` must exclude the notch, as IslandSizeCalculator::expandedSize() returns it, or
// the notch's height is counted twice. The buffer's width is split evenly by the centring, while
// its height falls entirely below, since the frame starts at the screen's top.
QRectF calculateExpandedFrame(QSizeF expandedSize, const QRectF &screenFrame, double notchHeight)
{
    const QSizeF buffer = Constants::Island::Buffer;
    const double width = std::max(kMinimumExpandedWidth, expandedSize.width()) + buffer.width();
    const double height = notchHeight + expandedSize.height() + buffer.height();
    return {screenFrame.center().x() - width / 2.0, screenFrame.top(), width, height};
}

QRectF calculateCollapsedFrame(QSizeF collapsedSize, const QRectF &screenFrame, double notchHeight)
{
    const QSizeF buffer = Constants::Island::Buffer;
    const double width = collapsedSize.width() + buffer.width();
    // The height follows `notchHeight`; the collapsed size contributes only its width.
    const double height = notchHeight + buffer.height();
    return {screenFrame.center().x() - width / 2.0, screenFrame.top(), width, height};
}

QRectF calculateFrame(bool needsExpandedFrame, QSizeF expandedSize, QSizeF collapsedSize,
                      const QRectF &screenFrame, double notchHeight)
{
    return needsExpandedFrame ? calculateExpandedFrame(expandedSize, screenFrame, notchHeight)
                              : calculateCollapsedFrame(collapsedSize, screenFrame, notchHeight);
}

} // namespace WindowFrameCalculator

} // namespace quellix
