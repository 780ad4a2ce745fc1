#include "design/FrameAnimation.h"
#include "design/IconLibrary.h"
#include "design/Spring.h"
#include "support/LogCapture.h"
#include "support/ManualTimerSource.h"

#include <QDirIterator>
#include <algorithm>
#include <optional>
#include <vector>
#include <QFileInfo>
#include <QPainter>
#include <gtest/gtest.h>

namespace quellix {
namespace {

int opaquePixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

TEST(IconLibrary, EveryMappedNameRendersATintedShape)
{
    const QColor tint(10, 200, 30);
    for (const QString &name : IconLibrary::names()) {
        const QImage img = IconLibrary::image(name, QSizeF(16, 16), tint, 2.0);
        ASSERT_FALSE(img.isNull()) << name.toStdString();
        EXPECT_EQ(img.size(), QSize(32, 32));
        EXPECT_GT(opaquePixels(img), 4) << name.toStdString();
        // Every drawn pixel carries the tint, whatever colour the file uses.
        bool foundFull = false;
        for (int y = 0; y < img.height() && !foundFull; ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.alpha() == 255) {
                    EXPECT_EQ(c.rgb(), tint.rgb()) << name.toStdString();
                    foundFull = true;
                    break;
                }
            }
    }
}

TEST(IconLibrary, NamesTheViewsDrawAreMapped)
{
    // The design system's own names and the event types' symbols.
    for (const char *name : {"quellix-flame-badge", "cog", "pin", "unpin", "globe", "slack-greyscale", "teams-greyscale",
                             "caret-down", "copy", "info", "workflows", "chevron.left", "chevron.right", "checkmark",
                             "xmark", "arrow.up.right", "exclamationmark.triangle.fill", "person.fill", "phone.fill",
                             "bell.badge.fill", "sparkles", "doc.text", "bell", "pin.fill", "person.badge.shield.checkmark"})
        EXPECT_TRUE(IconLibrary::contains(QString::fromLatin1(name))) << name;
}

TEST(IconLibrary, ShipsOnlyTheFilesTheTableNames)
{
    QSet<QString> used;
    for (const QString &name : IconLibrary::names())
        used.insert(QFileInfo(IconLibrary::resourcePath(name)).fileName());
    QSet<QString> shipped;
    QDirIterator it(QStringLiteral(":/quellix/icons"));
    while (it.hasNext())
        shipped.insert(QFileInfo(it.next()).fileName());
    EXPECT_EQ(shipped, used);
}

TEST(IconLibrary, AnUnknownNameDrawsNothingAndIsLoggedOnce)
{
    test::LogCapture capture;
    QImage target(20, 20, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter p(&target);
    EXPECT_FALSE(IconLibrary::paint(p, QRectF(0, 0, 20, 20), QStringLiteral("no.such.symbol"), Qt::white));
    EXPECT_FALSE(IconLibrary::paint(p, QRectF(0, 0, 20, 20), QStringLiteral("no.such.symbol"), Qt::white));
    p.end();
    EXPECT_EQ(opaquePixels(target), 0);
    EXPECT_EQ(capture.messages(QStringLiteral("design")).count(QStringLiteral("Unknown icon name: no.such.symbol")), 1);
}

TEST(Spring, CurveFollowsTheSpringAndEndsAtRest)
{
    for (const Spring spring : {Spring::islandOpen(), Spring::islandClose(), Spring{0.3, 0.5}}) {
        const QEasingCurve curve = spring.easingCurve();
        const double total = spring.settlingDuration().count() / 1000.0;
        EXPECT_GT(total, spring.response * 0.5);
        EXPECT_LT(total, 3.0);
        EXPECT_NEAR(curve.valueForProgress(0), 0, 1e-6);
        EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-6);
        for (double u = 0.05; u < 1; u += 0.05)
            EXPECT_NEAR(curve.valueForProgress(u), spring.value(u * total), 0.01) << u;
    }
    // Damping below 1 overshoots the target; critical damping never does.
    double peakOpen = 0, peakClose = 0;
    for (int ms = 0; ms < 2000; ++ms) {
        peakOpen = std::max(peakOpen, Spring::islandOpen().value(ms / 1000.0));
        peakClose = std::max(peakClose, Spring::islandClose().value(ms / 1000.0));
    }
    EXPECT_GT(peakOpen, 1.005);
    EXPECT_LE(peakClose, 1.0);
}

TEST(Spring, EachSpringSettlesWhenItStaysWithinATenthOfAPercent)
{
    // Asked repeatedly and interleaved, as animations do on every frame: each spring keeps its
    // own answer, the first millisecond from which it never leaves 0.1 % of its target.
    // Underdamped, critically damped and overdamped springs, one asked twice.
    const std::vector<Spring> springs{Spring::islandOpen(), Spring::islandClose(), {0.42, 0.81}, {0.35, 1.0},
                                      {0.38, 0.8},          {0.3, 0.5},            {0.42, 0.8},  {0.5, 1.5},
                                      {0.2, 0.05},          {0.3, 2.0}};
    for (int round = 0; round < 3; ++round) {
        for (const Spring &spring : springs) {
            const auto settled = spring.settlingDuration();
            for (int ms = int(settled.count()); ms <= int(settled.count()) + 3000; ms += 7)
                ASSERT_LT(std::abs(1 - spring.value(ms / 1000.0)), 0.001) << spring.response << " " << ms;
            EXPECT_GE(std::abs(1 - spring.value((settled.count() - 1) / 1000.0)), 0.001)
                << spring.response << " " << spring.dampingFraction;
        }
    }
}

} // namespace
} // namespace quellix

namespace quellix {
namespace {

TEST(FrameAnimation, PlaysFrameByFrameOnItsTimerSourceAndStopsCleanly)
{
    using namespace std::chrono_literals;
    struct Case {
        const char *what;
        std::chrono::milliseconds duration;
        std::chrono::milliseconds stopAfter;  // 0: never stopped
        int frames;                           // frames reported, the first at start included
        bool finished;
    };
    // The frame reported at the start is already one frame (16 ms) in.
    const Case cases[] = {
        {"no duration: one frame at the end", 0ms, 0ms, 1, true},
        {"one frame long: done at the start", 16ms, 0ms, 1, true},
        {"48 ms: the start and two frames", 48ms, 0ms, 3, true},
        {"50 ms: the last frame is the first past the end", 50ms, 0ms, 4, true},
        {"stopped midway: no more frames, no finish", 160ms, 40ms, 3, false},
    };
    for (const Case &c : cases) {
        auto timers = std::make_shared<test::ManualTimerSource>();
        FrameAnimation animation(timers);
        QList<double> values;
        int finishes = 0;
        animation.start(c.duration, QEasingCurve(QEasingCurve::Linear), [&](double v) { values << v; },
                        [&] { ++finishes; });
        if (c.stopAfter.count()) {
            timers->advance(c.stopAfter);
            animation.stop();
        }
        timers->advance(1s);
        EXPECT_EQ(values.size(), c.frames) << c.what;
        EXPECT_EQ(finishes, c.finished ? 1 : 0) << c.what;
        if (c.finished)
            EXPECT_EQ(values.last(), 1.0) << c.what;
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << c.what;
        EXPECT_FALSE(animation.isRunning()) << c.what;
        EXPECT_EQ(timers->pendingCount(), 0) << c.what;
    }
}

TEST(FrameAnimation, LateAndIrregularFramesShowTheTimeThatPassedAndEndOnTime)
{
    using namespace std::chrono_literals;
    // A busy main thread: every frame comes late, by a different amount.
    auto timers = std::make_shared<test::ManualTimerSource>();
    timers->setLateness({9ms, 30ms, 2ms, 14ms});
    FrameAnimation animation(timers);
    struct Frame {
        double at;     // ms since the start
        double value;
    };
    QList<Frame> frames;
    std::optional<double> finishedAt;
    animation.start(200ms, QEasingCurve(QEasingCurve::Linear),
                    [&](double v) { frames.append({std::chrono::duration<double, std::milli>(timers->now()).count(), v}); },
                    [&] { finishedAt = std::chrono::duration<double, std::milli>(timers->now()).count(); });
    timers->advance(1s);

    ASSERT_GE(frames.size(), 3);
    // Each frame shows its own time, one frame ahead of the start (the start's state was on
    // screen already), never the count of frames times 16 ms.
    for (const Frame &f : frames) {
        if (f.value < 1)
            EXPECT_NEAR(f.value, (f.at + 16) / 200, 1e-9) << "frame at " << f.at << " ms";
    }
    EXPECT_NEAR(frames.first().value, 16.0 / 200, 1e-9);
    EXPECT_EQ(frames.last().value, 1.0);
    // It ends with the first frame at or past its 200 ms (less the frame shown at the start),
    // not after 200 / 16 frames of late ticks.
    ASSERT_TRUE(finishedAt.has_value());
    EXPECT_GE(*finishedAt, 184);
    EXPECT_LE(*finishedAt, 184 + 16 + 30);
    EXPECT_LT(frames.size(), 200 / 16);
    EXPECT_EQ(timers->pendingCount(), 0);
}

TEST(FrameAnimation, AFrameCallbackMayRestartItAndADestroyedAnimationLeavesNothingBehind)
{
    using namespace std::chrono_literals;
    auto timers = std::make_shared<test::ManualTimerSource>();
    int restarts = 0, finishes = 0;
    {
        FrameAnimation animation(timers);
        std::function<void()> begin = [&] {
            animation.start(32ms, QEasingCurve(QEasingCurve::Linear), [&](double v) {
                if (v > 0.4 && restarts < 2) {
                    ++restarts;
                    begin();
                }
            }, [&] { ++finishes; });
        };
        begin();
        timers->advance(200ms);
        EXPECT_EQ(restarts, 2);
        EXPECT_EQ(finishes, 1);  // only the last run finished

        animation.start(1s, QEasingCurve(QEasingCurve::Linear), [](double) {});
        EXPECT_EQ(timers->pendingCount(), 1);
    }
    EXPECT_EQ(timers->pendingCount(), 0);  // the pending frame went with the animation
}

} // namespace
} // namespace quellix

