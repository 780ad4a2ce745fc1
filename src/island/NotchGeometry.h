#pragma once

#include "platform/Screens.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace quellix {

// Geometry of the island in Qt's global screen coordinates (y grows downwards, a screen's top
// edge is its minimum y). Rectangles are half-open: a point on the left or top edge is inside,
// one on the right or bottom edge is outside.

// A fake notch for a screen: the height of the top inset and the two areas beside it. Linux
// screens have no notch; the override lets the notch paths run (QUELLIX_FAKE_NOTCH, tests).
struct NotchOverride {
    double topInset = 0;
    // The areas left and right of the notch, as x ranges relative to the screen's left edge;
    // an empty range counts as missing.
    double leftAreaMinX = 0, leftAreaMaxX = 0;
    double rightAreaMinX = 0, rightAreaMaxX = 0;

    bool operator==(const NotchOverride &) const = default;
};

namespace NotchScreens {
// The override in force: the test hook's, else QUELLIX_FAKE_NOTCH read at the first call
// ("<top inset>" or "<top inset>,<left area max x>,<right area min x>,<right area max x>").
std::optional<NotchOverride> fakeNotch();
void setFakeNotchForTesting(std::optional<NotchOverride> notch);
} // namespace NotchScreens

// True when the screen has a notch (only ever a faked one here).
bool hasPhysicalNotch(const platform::ScreenInfo &screen);
// The notch's size, or on a screen without one a 224-point bar as high as the top panel
// (the space above the available area), at least 24.
QSizeF notchSize(const platform::ScreenInfo &screen);

// True when `rect` contains `point`, left/top edges inside, right/bottom edges outside.
bool halfOpenContains(const QRectF &rect, const QPointF &point);

struct NotchGeometry {
    QRectF deviceNotchRect; // relative to its screen: x centred, y 0, the notch's size
    QRectF screenRect;      // the screen's full frame
    double windowHeight = 750;

    bool operator==(const NotchGeometry &) const = default;

    // The view model's builder input: a screen's frame and notch size.
    static QRectF deviceNotchRectFor(const QRectF &screenFrame, const QSizeF &notchSize);
    static NotchGeometry forScreen(const platform::ScreenInfo &screen);

    QRectF notchScreenRect() const;
    bool isPointInNotch(QPointF point, bool padded) const;
    bool isPointInBar(QPointF point, double width) const;
    bool isPointInBarTrailing(QPointF point, double width, int iconCount) const;
};

// Sizes of the island body from the current notch size.
class IslandSizeCalculator {
public:
    explicit IslandSizeCalculator(QSizeF notchSize = {}) : m_notchSize(notchSize) {}

    QSizeF collapsedSize(bool isPinning) const;
    // The measured content when either dimension is non-zero, else the fallback; at least 490
    // wide; the height without the notch (the window frame adds it back).
    QSizeF expandedSize(QSizeF measured, QSizeF fallback) const;
    QSizeF notchSize() const { return m_notchSize; }

private:
    QSizeF m_notchSize;
};

// The island's outline: the top corners flare outwards into the top edge, the bottom corners
// are rounded. In widget coordinates (y downwards).
struct NotchShape {
    double topCornerRadius = 0;
    double bottomCornerRadius = 0;

    bool operator==(const NotchShape &) const = default;
    QPainterPath path(const QRectF &rect) const;
};

// Where the island window goes for a phase: centred on the screen, its top edge on the
// screen's top edge.
namespace WindowFrameCalculator {
QRectF calculateExpandedFrame(QSizeF expandedSize, const QRectF &screenFrame, double notchHeight);
QRectF calculateCollapsedFrame(QSizeF collapsedSize, const QRectF &screenFrame, double notchHeight);
QRectF calculateFrame(bool needsExpandedFrame, QSizeF expandedSize, QSizeF collapsedSize,
                      const QRectF &screenFrame, double notchHeight);
} // namespace WindowFrameCalculator

} // namespace quellix
