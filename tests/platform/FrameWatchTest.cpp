#include "platform/FrameWatch.h"

#include "support/QtPrinters.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

using namespace quellix::platform;

namespace {

// A window manager frames a window a moment after it is mapped, and builds the frame in steps:
// for a moment the window sits in a 1×1 frame, which read as margins gives negative right and
// bottom ones. The window is placed only by frames that hold it whole, and again whenever the
// whole frame changes.
TEST(FrameWatchTest, PlacesByAFrameOnlyOnceItHoldsTheWholeWindowAndAgainWhenItChanges)
{
    const QMargins none;
    const QMargins building(1, 20, -623, -411); // a 1×1 frame around a 624×412 window
    const QMargins titled(1, 20, 1, 1);
    const QMargins thicker(4, 24, 4, 4);
    struct Case {
        const char *name;
        std::vector<QMargins> frames; // read one per look; the last stays
        std::vector<QMargins> placed;
    };
    const Case cases[] = {
        {"framed before it shows", {titled}, {titled}},
        {"framed a moment after", {none, none, none, titled}, {none, titled}},
        {"framed in steps", {none, building, building, titled}, {none, titled}},
        {"shown while the frame is being built", {building, building, titled}, {none, titled}},
        {"frame changed later", {none, titled, titled, thicker}, {none, titled, thicker}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        std::size_t read = 0;
        std::vector<QMargins> placed;
        FrameWatch watch(
            &window, [&](QMargins frame) { placed.push_back(frame); },
            [&](const QWidget *) { return c.frames.at(std::min(read++, c.frames.size() - 1)); });
        watch.shown();
        // Watched until the whole frame has stayed the same for a while, then left alone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.watching(); }, 60000));
        EXPECT_EQ(placed, c.placed);
        EXPECT_GE(read, std::size_t(FrameWatch::kSteadyLooks));
    }
}

TEST(FrameWatchTest, StopsLookingWhenTheWindowIsHidden)
{
    QWidget window;
    int placed = 0;
    FrameWatch watch(&window, [&](QMargins) { ++placed; }, [](const QWidget *) { return QMargins(); });
    watch.shown();
    EXPECT_EQ(placed, 1);
    EXPECT_TRUE(watch.watching());
    watch.hidden();
    EXPECT_FALSE(watch.watching());
}

} // namespace
