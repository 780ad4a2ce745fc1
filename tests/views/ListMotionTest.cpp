/*
 * The tests step an incident list's motion by hand and check it at fixed moments: the fade when it
 * is shown, the turn of a section's chevron and the shimmer during a refresh. Each builds its list
 * through makeContent, changes it by passing new sections to setContent, and reads opacity, angle
 * or shimmer state back. Fade and chevron follow the fixture's ManualTimerSource, so advance
 * decides what time it is, while the end of the shimmer is awaited in real time. ReduceMotion and
 * ShimmerTicker are process-wide, so what one test leaves there reaches the next.
 */
#include "ViewFixtures.h"
#include "design/Shimmer.h"
#include "support/ManualTimerSource.h"
#include "views/IncidentListContent.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;
using Kind = IncidentListItem::Kind;

// The file's helpers and cases in a namespace of their own: other files of this folder
// use the same names, and a unity build compiles them together.
namespace list_motion_test {

namespace {

const IncidentStatus active = makeStatus("st-active", "Active", "active");

// A pinned section and one collapsible status section with a "Load more" line.
QList<IncidentSectionData> sections(bool collapsed)
{
    IncidentSectionData pinned;
    pinned.id = "pinned";
    pinned.title = "Pinned";
    pinned.isPinnedSection = true;
    pinned.incidents = {makeIncident("p", active, "Pinned one")};
    pinned.loadedCount = 1;
    IncidentSectionData status;
    status.id = active.id;
    status.title = "Active";
    status.incidents = {makeIncident("a1", active), makeIncident("a2", active)};
    status.loadedCount = 2;
    status.totalCount = 5;
    status.hasMore = true;
    status.isCollapsed = collapsed;
    status.onToggle = [] {};
    status.onLoadMore = []() -> QCoro::Task<> { co_return; };
    // The order fixes the section numbers the tests pass to rowOf: 0 is the pinned section, 1 the
    // status section.
    return {pinned, status};
}

class ListMotionTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so the reduced motion set by the mask test does
    // not leak into later ones.
    void TearDown() override { ReduceMotion::set(false); }

    std::unique_ptr<IncidentListContent> makeContent(bool native, bool refreshing = false)
    {
        auto content = std::make_unique<IncidentListContent>(native, nullptr, timers);
        content->resize(400, 400);
        content->setContent(sections(false), std::nullopt, true, refreshing);
        return content;
    }
    // Returns the first match, so for the two incidents of section 1 it gives the line of "a1".
    // Without a match it returns -1, which is no valid row: check it before using it as an index.
    static int rowOf(const IncidentListContent &content, Kind kind, int section)
    {
        const auto &items = content.model()->items();
        for (int row = 0; row < items.size(); ++row)
            if (items[row].kind == kind && items[row].section == section)
                return row;
        return -1;
    }
    // The key stands for the same header after setContent has replaced the sections, which is why
    // the chevron test can read it once and keep it.
    static QString statusHeaderKey(const IncidentListContent &content)
    {
        return content.model()->item(rowOf(content, Kind::header, 1)).key;
    }

    // Shared with the content that makeContent builds, so advancing it moves that list's
    // animations. Each test gets a new fixture and with it a source with nothing pending.
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
};

} // namespace

TEST_F(ListMotionTest, TheCustomLookFadesTheListInEachTimeItIsShown)
{
    for (bool native : {false, true}) {
        SCOPED_TRACE(native ? "native" : "custom");
        auto content = makeContent(native);
        content->show();
        if (native) {
            EXPECT_EQ(content->revealOpacity(), 1.0);
            EXPECT_EQ(timers->pendingCount(), 0);
            continue;
        }
        for (int showing = 0; showing < 2; ++showing) {  // first display, then shown again
            // The first frame is one frame (16 ms) into the fade.
            EXPECT_GT(content->revealOpacity(), 0.0);
            // 16 of 256 ms is about 0.06 of the time. An ease-out curve is ahead of that at the
            // start, so the bound leaves it room.
            EXPECT_LT(content->revealOpacity(), 0.2);
            timers->advance(128ms);
            EXPECT_GT(content->revealOpacity(), 0.5);  // ease-out: past half at half time
            EXPECT_LT(content->revealOpacity(), 1.0);
            timers->advance(128ms);
            EXPECT_EQ(content->revealOpacity(), 1.0);
            EXPECT_EQ(timers->pendingCount(), 0);
            // Hiding and showing starts the next pass's fade. After the second pass it starts a
            // third one, which the 256 ms advance below the loop completes.
            content->hide();
            content->show();
        }
        // A store update while shown does not fade the list again.
        timers->advance(256ms);
        content->setContent(sections(false), std::nullopt, true, true);
        EXPECT_EQ(content->revealOpacity(), 1.0);
    }
}

TEST_F(ListMotionTest, AChevronTurnsWhenItsSectionFoldsAndAReversalStartsWhereItIs)
{
    for (bool native : {false, true}) {
        SCOPED_TRACE(native ? "native" : "custom");
        auto content = makeContent(native);
        content->show();
        // Completes the fade first. The fold and its reversal advance only 80 + 160 = 240 ms, so a
        // fade still under way could keep a timer pending and spoil the count below.
        timers->advance(256ms);
        const QString key = statusHeaderKey(*content);
        EXPECT_EQ(content->chevronAngle(key, false), 90.0);  // expanded: pointing down

        content->setContent(sections(true), std::nullopt, true, false);
        EXPECT_NEAR(content->chevronAngle(key, true), 90.0, 3.0);  // the turn starts from down, one frame in
        timers->advance(80ms);
        const double midway = content->chevronAngle(key, true);
        EXPECT_GT(midway, 0.0);
        EXPECT_LT(midway, 90.0);

        content->setContent(sections(false), std::nullopt, true, false);  // expanded again midway
        // From where it was, one frame on its way back.
        EXPECT_GE(content->chevronAngle(key, false), midway);
        // The two bounds catch both wrong starts: a turn restarted from 0 falls below midway, and
        // a jump to the end exceeds midway + 3 unless the chevron was already within 3 degrees of
        // 90.
        EXPECT_LT(content->chevronAngle(key, false), midway + 3.0);
        timers->advance(160ms);
        EXPECT_EQ(content->chevronAngle(key, false), 90.0);
        EXPECT_EQ(timers->pendingCount(), 0);

        content->setContent(sections(true), std::nullopt, true, false);
        timers->advance(160ms);
        QCoreApplication::processEvents();
        EXPECT_EQ(content->chevronAngle(key, true), 0.0);  // pointing right
    }
}

TEST_F(ListMotionTest, RefreshShimmerMasksEverySectionButThePinnedOneAndFadesOut)
{
    ReduceMotion::set(true);  // a still mask, so two pictures can be compared
    auto content = makeContent(false, true);
    content->show();
    // The fade must be over before the first picture, or a half-transparent list would differ from
    // the plain one in the unmasked lines too.
    timers->advance(256ms);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(content.get()));
    EXPECT_TRUE(content->shimmer().isActive());

    struct Case {
        Kind kind;
        int section;
        bool shimmers;
    };
    // Section 0 is the pinned one. In section 1 the header stays clear while its incident and
    // "Load more" lines are masked.
    const Case cases[] = {{Kind::row, 0, false}, {Kind::header, 1, false}, {Kind::row, 1, true}, {Kind::loadMore, 1, true}};
    for (const Case &c : cases) {
        const int row = rowOf(*content, c.kind, c.section);
        ASSERT_GE(row, 0);
        EXPECT_EQ(content->isShimmerLine(content->model()->item(row)), c.shimmers) << row;
    }

    auto picture = [&] { return content->view()->viewport()->grab().toImage(); };
    // visualRect answers in viewport coordinates, the same ones picture() grabs, so a rectangle
    // can be cut from the image without an offset.
    auto lineRect = [&](Kind kind, int section) {
        return content->view()->visualRect(content->model()->index(rowOf(*content, kind, section)));
    };
    // Has to be taken before the next setContent ends the refresh and the mask starts to fade.
    const QImage shimmering = picture();
    content->setContent(sections(false), std::nullopt, true, false);
    EXPECT_TRUE(content->shimmer().altersContent());  // fading back in over 0.6 s
    // Waits in real time without advancing the manual timers. The 120 s are an upper limit for
    // slow machines; the wait ends as soon as the condition holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !content->shimmer().altersContent(); }, 120000));
    const QImage plain = picture();
    const qreal dpr = plain.devicePixelRatio();
    // Rectangles count logical pixels, images device pixels. At a ratio of 2, a 400 x 40 line at y
    // = 80 is copied as 800 x 80 from y = 160.
    auto part = [dpr](const QImage &image, const QRect &r) {
        return image.copy(QRect(r.topLeft() * dpr, r.size() * dpr));
    };
    EXPECT_EQ(part(shimmering, lineRect(Kind::row, 0)), part(plain, lineRect(Kind::row, 0)));
    EXPECT_EQ(part(shimmering, lineRect(Kind::header, 1)), part(plain, lineRect(Kind::header, 1)));
    EXPECT_NE(part(shimmering, lineRect(Kind::row, 1)), part(plain, lineRect(Kind::row, 1)));
    EXPECT_NE(part(shimmering, lineRect(Kind::loadMore, 1)), part(plain, lineRect(Kind::loadMore, 1)));
}

TEST_F(ListMotionTest, TheShimmerClockRunsOnlyWhileARefreshingListIsShown)
{
    ReduceMotion::set(false);
    auto content = makeContent(false, true);
    EXPECT_FALSE(ShimmerTicker::instance().isRunning());  // refreshing but not shown
    content->show();
    EXPECT_TRUE(ShimmerTicker::instance().isRunning());
    content->hide();
    EXPECT_FALSE(ShimmerTicker::instance().isRunning());
    content->show();
    // The end of a refresh starts a fade-out, so the clock is checked only once the mask no longer
    // alters the content.
    content->setContent(sections(false), std::nullopt, true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !content->shimmer().altersContent(); }, 120000));
    EXPECT_FALSE(ShimmerTicker::instance().isRunning());
}

} // namespace list_motion_test
