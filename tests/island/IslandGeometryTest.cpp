/*
 * Checks the island's geometry and value rules without a window or an event loop: which window
 * phase may follow which, how a screen gives a notch size, which points hit the notch or the bar,
 * how a content size becomes a window frame, and where a dropdown lands. Several tests are tables
 * of inputs and expected results, traced so that a failure names its row. The sizes build on each
 * other: the notch height is taken off the content's height to get the body, and the window frame
 * adds it back. The fake notch is static state, so it is set and cleared around each row that uses
 * it.
 */
#include "island/ContentType.h"
#include "island/IslandDropdownLayout.h"
#include "island/NotchGeometry.h"
#include "island/WindowPhase.h"

#include <gtest/gtest.h>

using namespace quellix;
using platform::ScreenInfo;

namespace {

// A top panel is expressed only as the gap between the two rectangles' tops: an available area
// from y 37 on a screen from y 0 means a 37-point panel.
ScreenInfo screenAt(QRect geometry, QRect available)
{
    ScreenInfo screen;
    screen.name = QStringLiteral("DP-1");
    screen.geometry = geometry;
    screen.availableGeometry = available;
    return screen;
}

// Fakes a notch for the scope of a test; no override outside it.
struct ScopedFakeNotch {
    // The destructor clears the override and does not restore an earlier one, so nesting two of
    // these would leave the outer scope without its notch.
    explicit ScopedFakeNotch(std::optional<NotchOverride> notch) { NotchScreens::setFakeNotchForTesting(notch); }
    ~ScopedFakeNotch() { NotchScreens::setFakeNotchForTesting(std::nullopt); }
};

} // namespace

TEST(WindowPhaseTest, TableOfPhases)
{
    using P = WindowPhase;
    struct Row {
        P phase;
        QList<P> next;
        bool appearsCollapsed, interactive, expandedFrame, cancelOnExit;
        std::optional<int> delayMs;
        std::optional<P> target;
        const char *name;
    };
    // Either motion can be turned round midway: expanding may go to collapsing and collapsing to
    // expanding. Only these two have a delay and a target, and their timer must be cancelled on
    // exit: otherwise an island reversed 200 ms into expanding could still be sent to expanded
    // when the 470 ms run out. The expanded frame is held until the collapse has ended, but only
    // the expanded phase is interactive.
    const Row rows[] = {
        {P::collapsed, {P::expanding}, true, false, false, false, std::nullopt, std::nullopt, "collapsed"},
        {P::expanding, {P::expanded, P::collapsing}, false, false, true, true, 470, P::expanded, "expanding"},
        {P::expanded, {P::collapsing}, false, true, true, false, std::nullopt, std::nullopt, "expanded"},
        {P::collapsing, {P::collapsed, P::expanding}, false, false, true, true, 500, P::collapsed, "collapsing"},
    };
    // The loop below walks the rows, not the enum, so without this count a fifth phase would go
    // untested.
    ASSERT_EQ(WindowPhases::allCases().size(), 4);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(WindowPhases::validNextPhases(r.phase), r.next);
        EXPECT_EQ(WindowPhases::appearsCollapsed(r.phase), r.appearsCollapsed);
        EXPECT_EQ(WindowPhases::isInteractive(r.phase), r.interactive);
        EXPECT_EQ(WindowPhases::needsExpandedFrame(r.phase), r.expandedFrame);
        EXPECT_EQ(WindowPhases::shouldCancelTimerOnExit(r.phase), r.cancelOnExit);
        const auto delay = WindowPhases::autoTransitionDelay(r.phase);
        // Turned into an optional int to compare with the table; a phase without a delay stays
        // empty and does not become 0.
        EXPECT_EQ(delay ? std::optional<int>(int(delay->count())) : std::nullopt, r.delayMs);
        EXPECT_EQ(WindowPhases::autoTransitionTarget(r.phase), r.target);
        EXPECT_EQ(WindowPhases::name(r.phase), QString::fromLatin1(r.name));
        EXPECT_FALSE(WindowPhases::canTransition(r.phase, r.phase));
        // Tries all 16 pairs, so canTransition and validNextPhases cannot drift apart in either
        // direction.
        for (P to : WindowPhases::allCases())
            EXPECT_EQ(WindowPhases::canTransition(r.phase, to), r.next.contains(to));
    }
}

TEST(NotchGeometryTest, NotchSizes)
{
    const ScreenInfo panel37 = screenAt(QRect(0, 0, 1512, 982), QRect(0, 37, 1512, 945));
    const ScreenInfo hiddenPanel = screenAt(QRect(0, 0, 1512, 982), QRect(0, 0, 1512, 982));
    const ScreenInfo bottomPanelOnly = screenAt(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040));
    struct Row {
        const char *what;
        std::optional<NotchOverride> fake;
        ScreenInfo screen;
        QSizeF size;
        bool notch;
    };
    // Without a notch the width is 224 and the height is the top panel's, or 24 when the top gap
    // is 0, as with a panel at the bottom. With a notch the height is the override's 32, not the
    // panel's 37. The side areas leave 861 - 653 = 208 between them, and the expected width is 2
    // less, 206. With one or both areas empty the width is a fixed 180.
    const Row rows[] = {
        {"no notch, 37-point top panel", std::nullopt, panel37, {224, 37}, false},
        {"no notch, no top panel", std::nullopt, hiddenPanel, {224, 24}, false},
        {"no notch, panel at the bottom", std::nullopt, bottomPanelOnly, {224, 24}, false},
        {"notch with both side areas", NotchOverride{32, 0, 653, 861, 1512}, panel37, {206, 32}, true},
        {"notch without side areas", NotchOverride{32, 0, 0, 0, 0}, panel37, {180, 32}, true},
        {"notch with one empty side area", NotchOverride{32, 0, 653, 861, 861}, panel37, {180, 32}, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Made inside the loop, so each row's override is gone before the next row sets its own.
        ScopedFakeNotch fake(r.fake);
        EXPECT_EQ(notchSize(r.screen), r.size);
        EXPECT_EQ(hasPhysicalNotch(r.screen), r.notch);
    }
}

TEST(NotchGeometryTest, HitTestsAtTheirHalfOpenEdges)
{
    // A 200 x 32 notch centred on a 1000-wide screen whose top edge is y = 100:
    // x 400..600, y 100..132; padded x 390..610, y 95..137.
    NotchGeometry g;
    g.screenRect = QRectF(0, 100, 1000, 800);
    // This rectangle is relative to the screen: x is (1000 - 200) / 2 = 400, and y is 0 although
    // the screen's top is at 100. notchScreenRect adds that offset, and the points below are in
    // the same global coordinates.
    g.deviceNotchRect = NotchGeometry::deviceNotchRectFor(g.screenRect, QSizeF(200, 32));
    EXPECT_EQ(g.deviceNotchRect, QRectF(400, 0, 200, 32));
    EXPECT_EQ(g.notchScreenRect(), QRectF(400, 100, 200, 32));

    struct Row {
        const char *what;
        QPointF point;
        bool notch, padded;
    };
    // Left and top edges count as inside, right and bottom edges as outside, with or without
    // padding. The padding is 10 sideways but only 5 up and down.
    const Row notchRows[] = {
        {"top-left corner", {400, 100}, true, true},
        {"right edge", {600, 110}, false, true},
        {"bottom edge", {500, 132}, false, true},
        {"9 left and 4 below", {391, 136}, false, true},
        {"11 left", {389, 110}, false, false},
        {"padded right edge", {610, 110}, false, false},
        {"padded top edge", {500, 95}, false, true},
        {"above the padding", {500, 94.9}, false, false},
        {"padded bottom edge", {500, 137}, false, false},
    };
    for (const Row &r : notchRows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(g.isPointInNotch(r.point, false), r.notch);
        EXPECT_EQ(g.isPointInNotch(r.point, true), r.padded);
    }

    // The 440-wide pinned bar: x 280..720 (grown 270..730), trailing zone x 608..720.
    const struct {
        QPointF point;
        bool bar, trailing;
    } barRows[] = {
        {{270, 100}, true, false}, {{269.9, 100}, false, false}, {{729.9, 136.9}, true, false},
        {{607.9, 110}, true, false}, {{608, 110}, true, true},    {{719.9, 131.9}, true, true},
        {{720, 110}, true, false},   {{500, 132}, true, false},
    };
    // Only the bar is padded: x 720 still hits it but is already past the trailing zone, which
    // begins exactly at 608.
    for (const auto &r : barRows) {
        SCOPED_TRACE(::testing::Message() << r.point.x() << "," << r.point.y());
        EXPECT_EQ(g.isPointInBar(r.point, 440), r.bar);
        EXPECT_EQ(g.isPointInBarTrailing(r.point, 440, 2), r.trailing);
    }
}

TEST(NotchGeometryTest, SizesAndFrames)
{
    const IslandSizeCalculator calc(QSizeF(224, 32));
    EXPECT_EQ(calc.collapsedSize(false), QSizeF(224, 32));
    EXPECT_EQ(calc.collapsedSize(true), QSizeF(440, 32));
    // Nothing is measured yet, so the preferred size is used, less the notch height: 400 - 32 =
    // 368.
    EXPECT_EQ(calc.expandedSize(QSizeF(0, 0), QSizeF(562, 400)), QSizeF(562, 368));
    // A measured size wins over the preferred one. Its width is raised from 300 to the minimum of
    // 490, and its height becomes 250 - 32 = 218.
    EXPECT_EQ(calc.expandedSize(QSizeF(300, 250), QSizeF(562, 400)), QSizeF(490, 218));
    // A zero width alone does not count as unmeasured, or this would give 562 x 368 again.
    EXPECT_EQ(calc.expandedSize(QSizeF(0, 250), QSizeF(562, 400)), QSizeF(490, 218));

    // The screen starts at x 1920, so its centre is 1920 + 500 = 2420; a frame that ignored the
    // offset would miss this screen.
    const QRectF screen(1920, 0, 1000, 800);
    // Expanded: at least 490 wide before the 10-point margin; notch + body + 5 high.
    EXPECT_EQ(WindowFrameCalculator::calculateFrame(true, QSizeF(300, 200), QSizeF(224, 32), screen, 32),
              QRectF(2420 - 250, 0, 500, 237));
    // The 368 is what expandedSize gave above for a 400-high page: 32 + 368 + 5 = 405. The width
    // is over the minimum, so it only gains the margin: 562 + 10 = 572.
    EXPECT_EQ(WindowFrameCalculator::calculateFrame(true, QSizeF(562, 368), QSizeF(224, 32), screen, 32),
              QRectF(2420 - 286, 0, 572, 405));
    // Collapsed: the collapsed width + 10, the notch height + 5 (the collapsed height unused).
    EXPECT_EQ(WindowFrameCalculator::calculateFrame(false, QSizeF(562, 368), QSizeF(224, 99), screen, 24),
              QRectF(2420 - 117, 0, 234, 29));
}

TEST(NotchGeometryTest, ShapeOutline)
{
    const QRectF rect(0, 0, 100, 40);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((NotchShape{0, 0}.path(rect).boundingRect()), rect);
    const QPainterPath flared = NotchShape{6, 14}.path(rect);
    // The top edge spans the full width; below it the body is inset by the top radius.
    EXPECT_TRUE(flared.contains(QPointF(50, 0.5)));
    // The body runs from x 6 to x 94, so at half height 3 is outside and 8 is inside.
    EXPECT_FALSE(flared.contains(QPointF(3, 20)));
    EXPECT_TRUE(flared.contains(QPointF(8, 20)));
    EXPECT_FALSE(flared.contains(QPointF(7, 39))); // the rounded bottom-left corner
    EXPECT_TRUE(flared.contains(QPointF(50, 39)));
}

TEST(ContentTypeTest, SizesFootersAndEquality)
{
    Incident incident;
    incident.id = QStringLiteral("INC-1");
    incident.reference = QStringLiteral("INC-1");
    // The order must match the Kind enumerators, because the index is cast to a Kind below, and
    // heights and footers are read by the same index. A new kind needs an entry in all three
    // arrays and a higher bound in both loops.
    const ContentType all[] = {
        ContentType::incidentDetail(IncidentHeaderInfo(incident)),
        ContentType::incidentDetailExpanded(IncidentHeaderInfo(incident)),
        ContentType::escalationPrompt(Escalation{}),
        ContentType::testNotification({QStringLiteral("t"), QStringLiteral("b")}),
        ContentType::eventExpanded(incident, Event{}),
        ContentType::pinning(incident),
        ContentType::incidents(),
        ContentType::menu(),
        ContentType::terminalSettings(),
        ContentType::displaySelection(),
        ContentType::mcpHelp(),
        ContentType::updateSettings(),
        ContentType::welcome(),
    };
    const double heights[] = {400, 400, 380, 240, 240, 60, 340, 320, 440, 200, 320, 160, 200};
    // True for the escalation prompt, the expanded event and the terminal settings.
    const bool footers[] = {false, false, true, false, true, false, false, false, true, false, false, false, false};
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i].kind(), static_cast<ContentType::Kind>(i));
        EXPECT_EQ(all[i].preferredSize(), QSizeF(i == 5 ? 440 : 562, heights[i]));
        EXPECT_EQ(all[i].hasFooter(), footers[i]);
        EXPECT_EQ(all[i].isPinning(), i == 5);
        // Each content must equal itself alone. The two detail pages hold the same incident, so
        // they differ only because the kind is part of the comparison.
        for (int j = 0; j < 13; ++j)
            EXPECT_EQ(all[i] == all[j], i == j) << j;
    }

    // Escalations and events compare by id; incidents field by field.
    Escalation a, b;
    a.id = b.id = QStringLiteral("E1");
    a.title = QStringLiteral("first");
    b.title = QStringLiteral("changed");
    // A changed title under the same id is still the same content.
    EXPECT_EQ(ContentType::escalationPrompt(a), ContentType::escalationPrompt(b));
    b.id = QStringLiteral("E2");
    EXPECT_NE(ContentType::escalationPrompt(a), ContentType::escalationPrompt(b));

    Event e1, e2;
    e1.id = e2.id = QStringLiteral("ev");
    e2.defaultTitle = QStringLiteral("another title");
    EXPECT_EQ(ContentType::eventExpanded(incident, e1), ContentType::eventExpanded(incident, e2));
    Incident changed = incident;
    changed.metaSummary = QStringLiteral("new summary");
    // The event is the same on both sides; the incident's new summary is enough to make the
    // contents differ.
    EXPECT_NE(ContentType::eventExpanded(incident, e1), ContentType::eventExpanded(changed, e1));
    EXPECT_NE(ContentType::incidentDetail(IncidentHeaderInfo(incident)),
              ContentType::incidentDetail(IncidentHeaderInfo(changed)));
    EXPECT_NE(ContentType::pinning(incident), ContentType::pinning(changed));

    const IncidentHeaderInfo bare(incident);
    EXPECT_EQ(bare.slackChannelURL, std::nullopt);
    EXPECT_EQ(bare.msTeamsChannelURL, std::nullopt);
    EXPECT_EQ(bare.permalink, std::nullopt);
}

TEST(IslandDropdownLayoutTest, PlacementAndReports)
{
    QList<QRectF> reports;
    const auto record = [&](QRectF frame) { reports.append(frame); };

    // The list's right edge follows the anchor's, 300 + 100 = 400, so a width of 160 starts at
    // 240; the top is 20 + 24 + 4 = 48. That start depends on the width, so the list stays
    // invisible until its first size arrives.
    IslandDropdownLayout trailing(QRectF(300, 20, 100, 24), IslandDropdownLayout::Alignment::trailing, 4, record);
    EXPECT_FALSE(trailing.isVisible());
    EXPECT_EQ(trailing.leadingInset(QSizeF(160, 80)), 240);
    EXPECT_EQ(trailing.topInset(), 48);
    trailing.update(QSizeF(160, 80));
    EXPECT_TRUE(trailing.isVisible());
    EXPECT_EQ(reports.last(), QRectF(240, 48, 160, 80));
    // Moving the anchor reports the new origin with the same size.
    trailing.setAnchor(QRectF(0, 20, 100, 24));
    // The anchor now ends at 100, and 100 - 160 = -60 would run off the left side, so the inset is
    // held at 0.
    EXPECT_EQ(reports.last(), QRectF(0, 48, 160, 80));
    EXPECT_EQ(trailing.measuredSize(), QSizeF(160, 80));

    IslandDropdownLayout leading(QRectF(32, 20, 50, 24), IslandDropdownLayout::Alignment::leading, 4, record);
    EXPECT_TRUE(leading.isVisible());
    // A leading list starts at its anchor's left edge whatever its width, so it can be visible
    // before it is measured.
    EXPECT_EQ(leading.leadingInset(QSizeF(900, 10)), 32);
    leading.update(QSizeF(0, 0));
    // An empty size is taken as a measurement and reported like any other.
    EXPECT_EQ(leading.measuredSize(), QSizeF(0, 0));
    EXPECT_EQ(reports.last(), QRectF(32, 48, 0, 0));
    // Two updates and one moved anchor: creating a layout or asking for its insets reports
    // nothing.
    EXPECT_EQ(reports.size(), 3);
}
