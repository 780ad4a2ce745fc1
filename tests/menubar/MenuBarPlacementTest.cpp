/*
 * Checks the arithmetic that places the menu-bar panel and its dropdown, and the look of the
 * status item, using plain rectangles and no real windows. For the panel, itemRect settles what
 * counts as the item, the tray or the pointer, and origin and frame turn that item and its screen
 * into a position and a height limit. The dropdown starts from the panel's own position: its
 * trigger is given relative to the panel and the result in screen coordinates. Expected values are
 * worked out by hand from the constants, so moving a screen or resizing the panel means
 * recalculating the rows.
 */
#include "menubar/MenuBarDropdownPlacement.h"
#include "menubar/MenuBarPanelPlacement.h"
#include "menubar/StatusItemAppearance.h"
#include "state/NotificationTestSupport.h"

#include <gtest/gtest.h>
#include <ostream>

// Readable failures for the geometry values.
inline void PrintTo(const QPointF &p, std::ostream *os)
{
    *os << "(" << p.x() << ", " << p.y() << ")";
}
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stay in the global
// namespace beside QPointF and QRectF. Moved into the test namespace, they would no longer be
// picked up.
inline void PrintTo(const QRectF &r, std::ostream *os)
{
    *os << "(" << r.x() << ", " << r.y() << " " << r.width() << "x" << r.height() << ")";
}

using namespace quellix;
using Anchor = MenuBarPanelPlacement::Anchor;

// The file's helpers and cases in a namespace of their own: other files of this folder
// use the same names, and a unity build compiles them together.
namespace menu_bar_placement_test {

namespace {

const QSizeF kPanel(400, 550);
// A 1920 × 1080 screen with a 30-point top bar, and a second screen to its right.
const QRectF kMain(0, 30, 1920, 1050);
// Spans x 1920 to 3200 and y 24 to 1024. Its left and top differ from the main screen's, so a
// result that forgets the screen's offset shows up.
const QRectF kSecond(1920, 24, 1280, 1000);
const QRectF kMainNoBar(0, 0, 1920, 1040); // a bar at the bottom instead

TEST(MenuBarPanelPlacementTest, OpensUnderTheItemInsideTheScreenElseTopRight)
{
    // maxHeight: the room from the panel's top edge down to 4 points above the bottom of the
    // available area it opens in, so a panel of that height stays inside it.
    struct Case {
        const char *name;
        std::optional<Anchor> anchor;
        QRectF preferred;
        QSizeF panel;
        QPointF origin;
        double maxHeight;
    };
    // The panel is centred under the item, 4 points below it, then held inside the available area.
    // With the item at 1890, 5 its centre is 1900, so x would be 1700 and is held at 1920 - 400 =
    // 1520; y would be 25 + 4 = 29 and is held at 30, leaving 1080 - 4 - 30 = 1046. If the panel
    // is wider than the area, the left edge wins. The top-right fallback keeps 4 points from both
    // edges: 1920 - 400 - 4 = 1516. On the short screen 20 - 4 - 28 is negative, so the height
    // becomes 1.
    const std::vector<Case> cases = {
        {"centred under the item, not above the available area", Anchor{{990, 5, 20, 20}, kMain}, kMain, kPanel,
         {800, 30}, 1046},
        {"item centre exactly at the top edge", Anchor{{990, 20, 20, 20}, kMain}, kMain, kPanel, {800, 44}, 1032},
        {"held at the right edge", Anchor{{1890, 5, 20, 20}, kMain}, kMain, kPanel, {1520, 30}, 1046},
        {"held at the left edge", Anchor{{0, 5, 20, 20}, kMain}, kMain, kPanel, {0, 30}, 1046},
        {"wider than the screen starts at its left", Anchor{{100, 5, 20, 20}, QRectF(0, 30, 300, 700)}, kMain, kPanel,
         {0, 30}, 696},
        {"on a second screen", Anchor{{3150, 2, 20, 20}, kSecond}, kMain, kPanel, {2800, 26}, 994},
        {"item below the top goes top right", Anchor{{1890, 1050, 20, 20}, kMainNoBar}, kMainNoBar, kPanel,
         {1516, 4}, 1032},
        {"no item: preferred screen's top right", std::nullopt, kSecond, kPanel, {2796, 28}, 992},
        {"a bar that reserves no room: an item at the screen's top edge",
         Anchor{{1890, 0, 20, 24}, kMainNoBar, QRectF(0, 0, 1920, 1080)}, kMainNoBar, kPanel, {1520, 28}, 1008},
        {"a bar that reserves no room: an item lower down goes top right",
         Anchor{{1890, 600, 20, 24}, kMainNoBar, QRectF(0, 0, 1920, 1080)}, kMainNoBar, kPanel, {1516, 4}, 1032},
        {"a tray host that names only the point of its activation (sway): below that point",
         Anchor{{1890, 12, 0, 0}, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080), true}, kMainNoBar, kPanel,
         {1520, 28}, 1048},
        {"an activation point in a bar that reserves its room", Anchor{{990, 15, 0, 0}, kMain, QRectF(0, 0, 1920, 1080), true},
         kMain, kPanel, {790, 30}, 1046},
        {"an activation point lower down goes top right",
         Anchor{{1890, 600, 0, 0}, kMainNoBar, QRectF(0, 0, 1920, 1080), true}, kMainNoBar, kPanel, {1516, 4}, 1032},
        {"an activation point in a bottom bar goes top right",
         Anchor{{1890, 1070, 0, 0}, kMainNoBar, QRectF(0, 0, 1920, 1080), true}, kMainNoBar, kPanel, {1516, 4}, 1032},
        {"a screen too short for the panel: one point",
         Anchor{{100, 0, 20, 24}, QRectF(0, 0, 800, 20), QRectF(0, 0, 800, 20)}, kMain, kPanel, {0, 28}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuBarPanelPlacement::origin(c.anchor, c.preferred, c.panel), c.origin);
        // frame gets the width alone, as the height is what it limits. It must still agree with
        // origin, which is given the whole panel size.
        const MenuBarPanelPlacement::Frame frame = MenuBarPanelPlacement::frame(c.anchor, c.preferred, c.panel.width());
        EXPECT_EQ(frame.origin, c.origin);
        EXPECT_EQ(frame.maxHeight, c.maxHeight);
    }
}

TEST(MenuBarPanelPlacementTest, TheItemIsTheTrayElseThePointerAtTheClick)
{
    struct Case {
        const char *name;
        std::optional<QRectF> tray;
        std::optional<QPointF> pointer;
        std::optional<QRectF> item;
    };
    // A tray rectangle of zero size counts as no geometry, so the pointer takes over. The pointer
    // becomes a rectangle of zero size at its own position, whose centre is that same point.
    const std::vector<Case> cases = {
        {"tray geometry", QRectF(990, 5, 20, 20), QPointF(1, 1), QRectF(990, 5, 20, 20)},
        {"empty tray geometry falls back to the pointer", QRectF(0, 0, 0, 0), QPointF(1000, 10),
         QRectF(1000, 10, 0, 0)},
        {"no tray geometry", std::nullopt, QPointF(1000, 10), QRectF(1000, 10, 0, 0)},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuBarPanelPlacement::itemRect(c.tray, c.pointer), c.item);
    }
    // The pointer stands for the item's centre.
    const auto item = MenuBarPanelPlacement::itemRect(std::nullopt, QPointF(1000, 10));
    // Centre 1000 less half the panel's 400 gives x 800. The y lands above the available area and
    // is held at its top, 30.
    EXPECT_EQ(MenuBarPanelPlacement::origin(Anchor{*item, kMain}, kMain, kPanel), QPointF(800, 30));
}

TEST(StatusItemAppearanceTest, ThePinnedReferenceFollowsTheImage)
{
    using A = StatusItemAppearance;
    // The extra parentheses are needed: without them the preprocessor would split the braced value
    // at its commas into several macro arguments.
    EXPECT_EQ(A::forPin(std::nullopt), (A{A::Length::square, QString(), A::ImagePosition::imageOnly}));
    // The leading space in the text is part of the expected value; it keeps the reference apart
    // from the image before it.
    EXPECT_EQ(A::forPin(test::makeIncident(QStringLiteral("inc-1"), QStringLiteral("INC-42"))),
              (A{A::Length::variable, QStringLiteral(" INC-42"), A::ImagePosition::imageLeading}));
}

} // namespace

namespace {

TEST(MenuBarDropdownPlacementTest, HangsUnderTheTriggerSizedToTheRoomLeft)
{
    using P = MenuBarDropdownPlacement;
    // The dropdown's left edge is the trigger's, moved to the screen: 800 + 250 = 1050. Its width
    // is 208 in every shown row, not the trigger's 120.
    const QRectF panel(800, 29, 400, 550);
    const QRectF trigger(250, 60, 120, 24); // bottom at 84 inside the panel: top edge at 29 + 84 + 4 = 117
    const QRectF screen(0, 30, 1920, 1050);  // bottom at 1080
    struct Case {
        const char *name;
        QRectF available;
        // nullopt means the height is not known yet and gives 200 where there is room; 0 is a
        // known height and gives one point.
        std::optional<double> content;
        P expected;
    };
    // The room runs from the top edge at 117 to 16 points above the bottom of the available area,
    // capped at 340. An area ending at 233 leaves 233 - 117 - 16 = 100, so content of 300 is cut
    // to 100. One ending at 120 leaves less than nothing, which gives a limit of 0 and no frame.
    const std::vector<Case> cases = {
        {"content shorter than the room", screen, 150, P{340, QRectF(1050, 117, 208, 150)}},
        {"content taller than the cap", screen, 900, P{340, QRectF(1050, 117, 208, 340)}},
        {"unknown content height", screen, std::nullopt, P{340, QRectF(1050, 117, 208, 200)}},
        {"empty content is one point high", screen, 0, P{340, QRectF(1050, 117, 208, 1)}},
        {"little room near the bottom", QRectF(0, 0, 1920, 233), 300, P{100, QRectF(1050, 117, 208, 100)}},
        {"no room: not shown", QRectF(0, 0, 1920, 120), 150, P{0, std::nullopt}},
        {"no screen: not shown", QRectF(), 150, P{0, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const P placed = P::place(panel, trigger, c.available, c.content);
        // maxHeight is the limit, not the height used: content of 150 still reports 340 while its
        // frame is 150 high. That is why both are compared.
        EXPECT_EQ(placed.maxHeight, c.expected.maxHeight);
        EXPECT_EQ(placed.frame, c.expected.frame);
    }
}

} // namespace

} // namespace menu_bar_placement_test
