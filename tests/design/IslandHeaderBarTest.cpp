/*
 * Checks an island header bar in its collapsed and opened layouts: which children show, where they
 * sit, what their clicks run and how changes are animated. Tests feed the bar a configuration, a
 * pinned incident id, callbacks and the opened state, then read its direct children by object
 * name, visibility and geometry. The first fixture leaves the bar on its default clock, so its
 * fade test waits in real time. The motion fixture passes a manual timer source and compares
 * moving bars with a second bar that reached the same layout without motion.
 */
#include "DesignTestSupport.h"
#include "design/IconButtons.h"
#include "design/IncidentReferenceLabel.h"
#include "design/IslandHeaderBar.h"

#include <QDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using Title = HeaderConfig::TitleStyle;
using Back = HeaderConfig::BackDestination;

// The id and reference chosen here reappear in the object names the tests look up, such as
// slackButton-I1 and incidentRef-INC-7, so changing one means changing the other.
Incident incident()
{
    Incident i;
    i.id = QStringLiteral("I1");
    i.reference = QStringLiteral("INC-7");
    i.slackChannelURL = QStringLiteral("https://chat.example/archives/C1");
    return i;
}

class HeaderBarTest : public test::DesignTest {
protected:
    void SetUp() override
    {
        bar.setCollapsedSize(QSizeF(200, 32));
        bar.resize(560, 40);
        bar.show();
    }
    // Names of the children shown now, sorted.
    QStringList shown() const
    {
        // Visibility is asked relative to the bar, which picks out children the bar itself has
        // hidden. Parts nested inside a child are left out, and sorting makes the result
        // independent of the order in which children were created.
        QStringList names;
        for (QWidget *w : bar.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(&bar))
                names << w->objectName();
        names.sort();
        return names;
    }
    IslandHeaderBar bar;
};

// One bar runs through all the cases in turn, so each case also proves that children from the one
// before have been hidden again.
TEST_F(HeaderBarTest, ChildrenShownPerConfiguration)
{
    const auto actions = IncidentHeaderActions::fromIncident(incident());
    struct Case {
        const char *what;
        HeaderConfig config;
        bool opened;
        bool withClose;
        // Set as the pinned id before the case runs. The value "other" differs from the header's
        // own incident I1, yet the collapsed bar still offers unpin for it; when opened, unpin
        // appears where the ids match.
        std::optional<QString> pinned;
        QStringList expected;
    };
    const QString ref = QStringLiteral("incidentRef-INC-7");
    // The three flags closing each configuration ask for the gear, close and pin buttons, in that
    // order. They count in the opened layout: the pinned bar sets the first two and shows neither
    // button.
    const Case cases[] = {
        {"collapsed without actions", {Title::incidentReference(QStringLiteral("INC-7")), Back::none, std::nullopt, true, true, true},
         false, true, std::nullopt, {}},
        {"collapsed text title", {Title::text(QStringLiteral("Settings")), Back::menu, actions, true, true, true}, false, true,
         std::nullopt, {}},
        {"pinned bar", {Title::copyableReference(QStringLiteral("INC-7")), Back::none, actions, true, true, false}, false,
         true, QStringLiteral("other"),
         {QStringLiteral("dashboardButton-I1"), QStringLiteral("flame"), ref, QStringLiteral("slackButton-I1"),
          QStringLiteral("unpinButton-I1")}},
        {"opened detail, not pinned", {Title::incidentReference(QStringLiteral("INC-7")), Back::incidents, actions, true, true, true},
         true, true, std::nullopt,
         {QStringLiteral("actionsDivider"), QStringLiteral("backButton"), QStringLiteral("closeButton"),
          QStringLiteral("dashboardButton-I1"), QStringLiteral("flame"), QStringLiteral("gearButton"), ref,
          QStringLiteral("pinButton"), QStringLiteral("slackButton-I1")}},
        {"opened detail, pinned, no close action", {Title::copyableReference(QStringLiteral("INC-7")), Back::none, actions, false, true, true},
         true, false, QStringLiteral("I1"),
         {QStringLiteral("actionsDivider"), QStringLiteral("dashboardButton-I1"), QStringLiteral("flame"), ref,
          QStringLiteral("slackButton-I1"), QStringLiteral("unpinButton-I1")}},
        {"opened, no pin button", {Title::incidentReference(QStringLiteral("INC-7")), Back::none, actions, false, false, false},
         true, true, std::nullopt,
         {QStringLiteral("actionsDivider"), QStringLiteral("dashboardButton-I1"), QStringLiteral("flame"), ref,
          QStringLiteral("slackButton-I1")}},
        {"opened settings page", {Title::text(QStringLiteral("Workspace")), Back::menu, std::nullopt, false, true, false},
         true, true, std::nullopt,
         {QStringLiteral("backButton"), QStringLiteral("closeButton"), QStringLiteral("headerText")}},
        {"opened welcome", {Title::flameWithText(QStringLiteral("Welcome")), Back::none, std::nullopt, true, false, false},
         true, true, std::nullopt, {QStringLiteral("flame"), QStringLiteral("gearButton"), QStringLiteral("headerText")}},
        {"opened, no title", {Title::none(), Back::dismissEvent, std::nullopt, false, false, false}, true, true, std::nullopt,
         {QStringLiteral("backButton")}},
    };
    for (const Case &c : cases) {
        IslandHeaderBar::Actions a;
        // A close button needs both the flag in the configuration and a callback. The case without
        // a close action sets the flag but leaves the callback empty, and expects no button.
        if (c.withClose)
            a.onClose = [] {};
        bar.setActions(a);
        bar.setPinnedIncidentId(c.pinned);
        bar.setConfig(c.config);
        bar.setOpened(c.opened);
        QStringList expected = c.expected;
        // The result of shown() is sorted, so the table's lists are sorted as well and may be
        // written in any order.
        expected.sort();
        EXPECT_EQ(shown(), expected) << c.what;
        if (c.config.title.kind == Title::Kind::copyableReference && c.opened)
            EXPECT_NE(bar.findChild<IncidentReferenceLabel *>(ref), nullptr) << c.what;
    }
}

// Uses a reference far too long for the bar and checks the geometry that results, once for each
// kind of title and layout that carries a reference.
TEST_F(HeaderBarTest, ALongReferenceIsCutBeforeTheButtonsInEveryLayout)
{
    const QString longRef = QStringLiteral("INC-2025-PAYMENTS-EU-WEST-DATABASE-FAILOVER-CASCADING-TIMEOUTS-0001");
    Incident long_ = incident();
    long_.reference = longRef;
    const auto actions = IncidentHeaderActions::fromIncident(long_);
    struct Case {
        const char *what;
        HeaderConfig config;
        bool opened;
        std::optional<QString> pinned;
    };
    const Case cases[] = {
        {"opened detail", {Title::incidentReference(longRef), Back::incidents, actions, true, true, true}, true, std::nullopt},
        {"opened pinned detail", {Title::copyableReference(longRef), Back::none, actions, false, true, true}, true,
         QStringLiteral("I1")},
        {"pinned bar", {Title::copyableReference(longRef), Back::none, actions, true, true, false}, false,
         QStringLiteral("other")},
    };
    const QStringList texts{QStringLiteral("incidentRef-") + longRef, QStringLiteral("headerText")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        IslandHeaderBar::Actions a;
        a.onClose = [] {};
        a.onGear = [] {};
        bar.setActions(a);
        bar.setPinnedIncidentId(c.pinned);
        bar.setConfig(c.config);
        bar.setOpened(c.opened);
        // Lets queued layout and paint work finish before any geometry is read.
        QCoreApplication::processEvents();
        QList<QWidget *> buttons;
        QList<QWidget *> labels;
        for (QWidget *w : bar.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisibleTo(&bar))
                continue;
            // Titles come as different widgets depending on the configuration, so a label is
            // recognised by object name, by class or by the full reference kept as its accessible
            // name.
            if (texts.contains(w->objectName()) || w->inherits("HeaderText") || w->accessibleName() == longRef)
                labels << w;
            else if (qobject_cast<QAbstractButton *>(w) && w->geometry().left() > bar.width() / 2)
                buttons << w;
        }
        // Without these two checks the loops below could run over empty lists and pass without
        // comparing anything.
        ASSERT_FALSE(labels.isEmpty());
        ASSERT_FALSE(buttons.isEmpty());
        for (QWidget *label : labels) {
            EXPECT_LE(label->geometry().right(), bar.width() - 16);
            for (QWidget *button : buttons)
                EXPECT_FALSE(label->geometry().intersects(button->geometry()))
                    << label->objectName().toStdString() << " runs under " << button->objectName().toStdString();
        }
        // The copyable label need not exist or be visible in every case, so the cut text is
        // examined where it is on show. It must differ from the full reference and end in the
        // ellipsis character U+2026.
        if (auto *reference = bar.findChild<IncidentReferenceLabel *>(); reference && reference->isVisibleTo(&bar)) {
            EXPECT_NE(reference->shownReference(), longRef);
            EXPECT_TRUE(reference->shownReference().endsWith(QChar(0x2026)));
        }
        QDir().mkpath(QStringLiteral(QUELLIX_SCREENSHOT_DIR));
        // The picture is for viewing by eye and no expectation reads it. Spaces in the case name
        // become hyphens, so "pinned bar" ends up in header-long-reference-pinned-bar.png.
        bar.grab().save(QStringLiteral(QUELLIX_SCREENSHOT_DIR "/header-long-reference-") +
                        QString::fromLatin1(c.what).replace(u' ', u'-') + QStringLiteral(".png"));
    }
}

TEST_F(HeaderBarTest, HeightsAndInsets)
{
    bar.setConfig({Title::text(QStringLiteral("Settings")), Back::none, std::nullopt, false, false, false});
    bar.setOpened(false);
    EXPECT_EQ(bar.sizeHint().height(), 32);
    EXPECT_EQ(bar.sizeHint().width(), 200);
    bar.setOpened(true);
    EXPECT_EQ(bar.sizeHint().height(), 40);
    QWidget *title = bar.findChild<QWidget *>(QStringLiteral("headerText"));
    ASSERT_NE(title, nullptr);
    // Without a back button the title starts at 20. With one, further down, it starts at 16 + 24 +
    // 8 = 48: the inset, the button's width and the gap.
    EXPECT_EQ(title->x(), 20);
    // Opened, the row is centred 4 below the middle of the 32-point bar.
    EXPECT_NEAR(title->geometry().center().y() + 0.5, 20, 1);

    bar.setConfig({Title::text(QStringLiteral("Settings")), Back::menu, std::nullopt, true, false, false});
    QWidget *back = bar.findChild<QWidget *>(QStringLiteral("backButton"));
    EXPECT_EQ(back->x(), 16);
    EXPECT_EQ(title->x(), 16 + 24 + 8);
    QWidget *gear = bar.findChild<QWidget *>(QStringLiteral("gearButton"));
    // QRect::right() is the last column inside the rectangle, so one is added to get the true
    // edge: 560 - 16 = 544.
    EXPECT_EQ(gear->geometry().right() + 1, bar.width() - 16);
}

TEST_F(HeaderBarTest, PinAndUnpinStartTheirTasksAndBackGearAndTitleRunAtOnce)
{
    QList<QString> pinned;
    int unpins = 0, backs = 0, gears = 0, taps = 0;
    IslandHeaderBar::Actions a;
    a.onBack = [&] { ++backs; };
    a.onGear = [&] { ++gears; };
    a.onTitleTap = [&] { ++taps; };
    // Neither this coroutine nor the unpin one ever suspends, so its effect is there as soon as
    // the click returns and the expectations need no event loop.
    a.onPin = [&](Incident i) -> QCoro::Task<> {
        pinned << i.id;
        co_return;
    };
    a.onUnpin = [&]() -> QCoro::Task<> {
        ++unpins;
        co_return;
    };
    bar.setActions(a);
    bar.setConfig({Title::incidentReference(QStringLiteral("INC-7")), Back::incidents,
                   IncidentHeaderActions::fromIncident(incident()), true, false, true});
    bar.setOpened(true);
    test::click(bar.findChild<QWidget *>(QStringLiteral("pinButton")));
    EXPECT_EQ(pinned, QList<QString>{QStringLiteral("I1")});
    // Pinning the header's own incident swaps the pin button for an unpin button, whose name
    // carries the incident id.
    bar.setPinnedIncidentId(QStringLiteral("I1"));
    test::click(bar.findChild<QWidget *>(QStringLiteral("unpinButton-I1")));
    EXPECT_EQ(unpins, 1);
    test::click(bar.findChild<QWidget *>(QStringLiteral("backButton")));
    test::click(bar.findChild<QWidget *>(QStringLiteral("gearButton")));
    test::click(bar.findChild<QWidget *>(QStringLiteral("incidentRef-INC-7")));
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(gears, 1);
    EXPECT_EQ(taps, 1);

    // The pinned bar offers unpin for any incident, and its reference does not react.
    bar.setPinnedIncidentId(QStringLiteral("another"));
    bar.setOpened(false);
    // Still one unpin button named after I1, though another incident is pinned. The count goes
    // from 1 to 2, while the tap on the reference leaves its own count at 1.
    test::click(bar.findChild<QWidget *>(QStringLiteral("unpinButton-I1")));
    test::click(bar.findChild<QWidget *>(QStringLiteral("incidentRef-INC-7")));
    EXPECT_EQ(unpins, 2);
    EXPECT_EQ(taps, 1);
}

} // namespace
} // namespace quellix

namespace quellix {
namespace {

// A fade shows up as a graphics effect on the title widget, present while it runs and removed when
// it ends. Replacing a text or changing the kind of title starts one; going from one reference to
// another does not.
TEST_F(HeaderBarTest, ANewTitleGroupFadesInAndAChangedReferenceDoesNot)
{
    bar.setOpened(true);
    bar.setConfig({Title::text(QStringLiteral("Settings")), Back::incidentsFromMenu, std::nullopt, false, true, false});
    QWidget *title = bar.findChild<QWidget *>(QStringLiteral("headerText"));
    QApplication::processEvents();
    bar.setConfig({Title::text(QStringLiteral("Workspace")), Back::menu, std::nullopt, false, true, false});
    EXPECT_NE(title->graphicsEffect(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return title->graphicsEffect() == nullptr; }, 120000));

    bar.setConfig({Title::incidentReference(QStringLiteral("INC-7")), Back::incidents, std::nullopt, false, true, false});
    // Waits for the fade caused by changing from text to a reference. If it were still running,
    // the check after the next change could not tell whether that change had started a fade of its
    // own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.findChild<QWidget *>(QStringLiteral("incidentRef-INC-7"))->graphicsEffect() == nullptr; },
                    120000));
    bar.setConfig({Title::incidentReference(QStringLiteral("INC-8")), Back::incidents, std::nullopt, false, true, false});
    EXPECT_EQ(bar.findChild<QWidget *>(QStringLiteral("incidentRef-INC-8"))->graphicsEffect(), nullptr);
}

} // namespace
} // namespace quellix

#include "design/Shimmer.h"
#include "support/ManualTimerSource.h"

namespace quellix {
namespace {

// A bar on a manual clock, opened or collapsed at once or along a spring.
class HeaderBarMotionTest : public test::DesignTest {
protected:
    void SetUp() override
    {
        // Switches reduced motion off so that the glides and fades under test can run.
        ReduceMotion::set(false);
        setUp(bar);
        bar.show();
    }
    // Shared by the bar under test and the reference bars, so that frames taken from the two can
    // be compared directly.
    static void setUp(IslandHeaderBar &b)
    {
        b.setCollapsedSize(QSizeF(200, 32));
        b.resize(560, 40);
        b.setConfig(pinnedIncidentConfig());
    }
    static HeaderConfig pinnedIncidentConfig()
    {
        // No incident is pinned in this setup, and all three button flags are set. The back button
        // appears just in the opened layout and pushes the shared elements to the right.
        return {Title::incidentReference(QStringLiteral("INC-7")), Back::incidents,
                IncidentHeaderActions::fromIncident(incident()), true, true, true};
    }
    // Frames of the named children that are shown now.
    static QHash<QString, QRect> frames(const IslandHeaderBar &b)
    {
        QHash<QString, QRect> out;
        for (QWidget *w : b.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(&b))
                out.insert(w->objectName(), w->geometry());
        return out;
    }
    // The frames a bar shows in a layout reached without any motion.
    static QHash<QString, QRect> settledFrames(bool opened, int width = 560)
    {
        // This bar is never shown on screen. It is opened without a spring, so the layout is final
        // at once, and isVisibleTo still reports which children it would show.
        IslandHeaderBar reference;
        setUp(reference);
        reference.resize(width, 40);
        reference.setOpened(opened);
        return frames(reference);
    }
    void step(std::chrono::milliseconds by) { timers->advance(by); }
    // Past the last frame of a glide along `spring`.
    void settle(const Spring &spring) { step(spring.settlingDuration() + FrameAnimation::frameInterval); }

    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    // Must stay below the timer source: members are initialised in the order they are declared,
    // and the bar takes the finished pointer.
    IslandHeaderBar bar{nullptr, timers};
};

TEST_F(HeaderBarMotionTest, SharedElementsGlideBetweenTheLayoutsAndEndAtTheTarget)
{
    // These elements exist in both layouts, so they have a place to leave and a place to reach.
    const QStringList shared{QStringLiteral("flame"), QStringLiteral("incidentRef-INC-7"),
                             QStringLiteral("slackButton-I1"), QStringLiteral("dashboardButton-I1")};
    const auto collapsed = settledFrames(false);
    const auto opened = settledFrames(true);
    for (const QString &name : shared)
        ASSERT_TRUE(collapsed.contains(name) && opened.contains(name)) << name.toStdString();
    // The flame stands for the motion in the checks below, which would mean nothing if both
    // layouts kept it in the same place.
    ASSERT_NE(collapsed[QStringLiteral("flame")], opened[QStringLiteral("flame")]);  // the back button comes first

    struct Case {
        const char *what;
        bool opening;
        Spring spring;
    };
    // The order matters, because the same bar is used throughout: closing starts from the opened
    // layout that the opening case ends in.
    const Case cases[] = {{"opening", true, Spring::islandOpen()}, {"closing", false, Spring::islandClose()}};
    for (const Case &c : cases) {
        const auto &from = c.opening ? collapsed : opened;
        const auto &to = c.opening ? opened : collapsed;
        bar.setOpened(c.opening, c.spring);
        ASSERT_TRUE(bar.isGliding()) << c.what;
        auto now = frames(bar);
        // The shared elements start where they were, one frame (16 ms) on their way; an element
        // only the new layout has is in place at once.
        for (const QString &name : shared) {
            const QRect a = now[name], b = from[name];
            // Takes the largest change among position and size. An element moved by 1 and widened
            // by 2 counts as 2, which is still allowed for the first frame.
            const int apart = std::max({std::abs(a.x() - b.x()), std::abs(a.y() - b.y()), std::abs(a.width() - b.width()),
                                        std::abs(a.height() - b.height())});
            EXPECT_LE(apart, 2) << c.what << " " << name.toStdString();
        }
        if (c.opening)
            EXPECT_EQ(now[QStringLiteral("backButton")], to[QStringLiteral("backButton")]);

        // A third of the way along the spring's settling time, the flame must have left its start
        // without having arrived.
        step(c.spring.settlingDuration() / 3);
        now = frames(bar);
        EXPECT_NE(now[QStringLiteral("flame")], from[QStringLiteral("flame")]) << c.what;
        EXPECT_NE(now[QStringLiteral("flame")], to[QStringLiteral("flame")]) << c.what;

        // Adds the full settling time to the third already spent, so the last frame has surely
        // been played. The frames must then match the target exactly, with no timer left.
        step(c.spring.settlingDuration());
        EXPECT_FALSE(bar.isGliding()) << c.what;
        EXPECT_EQ(frames(bar), to) << c.what;
        EXPECT_EQ(timers->pendingCount(), 0) << c.what;
    }
}

TEST_F(HeaderBarMotionTest, AGlideFollowsARelayoutAndAReversalStartsWhereTheElementsAre)
{
    bar.setOpened(true, Spring::islandOpen());
    step(std::chrono::milliseconds(100));
    // The island widens the bar while it opens: the elements glide to the new places.
    bar.resize(640, 40);
    settle(Spring::islandOpen());
    EXPECT_FALSE(bar.isGliding());
    // The reference bar is given the new width too, since the glide has to end at the places for
    // 640 and not at those for 560 it first set out for.
    EXPECT_EQ(frames(bar), settledFrames(true, 640));
    QWidget *channel = bar.findChild<QWidget *>(QStringLiteral("slackButton-I1"));

    bar.setOpened(false, Spring::islandClose());
    step(std::chrono::milliseconds(64));
    // The closing glide is caught after 64 ms, while the button is under way. Reversing must carry
    // on from this very rectangle.
    const QRect midway = channel->geometry();
    bar.setOpened(true, Spring::islandOpen());
    EXPECT_EQ(channel->geometry(), midway);  // no jump back to the collapsed place
    settle(Spring::islandOpen());
    EXPECT_EQ(frames(bar), settledFrames(true, 640));
    EXPECT_FALSE(bar.isGliding());
}

TEST_F(HeaderBarMotionTest, WithoutASpringOrOffScreenTheLayoutSwitchesAtOnce)
{
    bar.setOpened(true);
    EXPECT_FALSE(bar.isGliding());
    EXPECT_EQ(frames(bar), settledFrames(true));
    bar.hide();
    // A spring is passed here, but the bar is hidden, so the change must neither glide nor leave a
    // timer pending.
    bar.setOpened(false, Spring::islandClose());
    EXPECT_FALSE(bar.isGliding());
    EXPECT_EQ(timers->pendingCount(), 0);
}

TEST_F(HeaderBarMotionTest, ARedrawWithUnchangedInputsNeitherRepaintsNorMoves)
{
    bar.setOpened(true, Spring::islandOpen());
    settle(Spring::islandOpen());
    ASSERT_FALSE(bar.isGliding());
    // Delivers the repaints still owed from the glide before the counters are attached, or they
    // would be counted against the calls below.
    QApplication::processEvents();
    std::vector<std::unique_ptr<test::PaintCounter>> counters;
    counters.push_back(std::make_unique<test::PaintCounter>(&bar));
    for (QWidget *w : bar.findChildren<QWidget *>())
        counters.push_back(std::make_unique<test::PaintCounter>(w));
    const auto before = frames(bar);

    // Each of these four calls repeats a value the bar already holds, including the spring, which
    // must not start a new glide when the opened state stays the same.
    bar.setConfig(pinnedIncidentConfig());
    bar.setOpened(true, Spring::islandOpen());
    bar.setCollapsedSize(QSizeF(200, 32));
    bar.setPinnedIncidentId(std::nullopt);
    // Repaints are delivered through the event loop, so without this call the count would be zero
    // even if the setters had asked for some.
    QApplication::processEvents();
    EXPECT_FALSE(bar.isGliding());
    EXPECT_EQ(timers->pendingCount(), 0);
    EXPECT_EQ(frames(bar), before);
    int paints = 0;
    for (const auto &c : counters)
        paints += c->paints;
    EXPECT_EQ(paints, 0);
}

TEST_F(HeaderBarMotionTest, TheOldTitleFadesOutWhileTheNewOneFadesIn)
{
    // The two configurations differ in their title text alone, so any difference between the
    // pictures comes from the title.
    auto textConfig = [](const char *title) {
        return HeaderConfig{Title::text(QString::fromLatin1(title)), Back::menu, std::nullopt, false, true, false};
    };
    bar.setConfig(textConfig("Settings"));
    bar.setOpened(true);
    const QImage oldTitle = bar.grab().toImage();
    IslandHeaderBar reference;
    reference.setCollapsedSize(QSizeF(200, 32));
    reference.resize(560, 40);
    reference.setConfig(textConfig("Notifications"));
    reference.setOpened(true);
    const QImage newTitle = reference.grab().toImage();
    ASSERT_NE(oldTitle, newTitle);

    bar.setConfig(textConfig("Notifications"));
    ASSERT_TRUE(bar.isFadingTitle());
    // One frame in: still nearly all the old title, hardly any of the new one.
    const auto difference = [](const QImage &a, const QImage &b) {
        // Sums the differences of all four channels over all pixels. A pixel that is off by 10 in
        // red and 5 in alpha adds 15, and equal pictures give 0.
        qint64 sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                       + std::abs(qAlpha(p) - qAlpha(q));
            }
        return sum;
    };
    const QImage start = bar.grab().toImage();
    // The first frame must be more than four times closer to the old title than to the new one.
    // Distances of 100 and 500 would pass, 100 and 400 would not.
    EXPECT_LT(difference(start, oldTitle) * 4, difference(start, newTitle));
    step(std::chrono::milliseconds(80));
    const QImage midway = bar.grab().toImage();
    EXPECT_NE(midway, oldTitle);
    EXPECT_NE(midway, newTitle);
    // Brings the clock to 80 + 100 = 180 ms after the change, by which time the fade must be over
    // and the picture identical to the reference.
    step(std::chrono::milliseconds(100));
    EXPECT_FALSE(bar.isFadingTitle());
    EXPECT_EQ(bar.grab().toImage(), newTitle);
    // An effect left behind would keep sending the title's painting through it after the fade has
    // ended.
    EXPECT_EQ(bar.findChild<QWidget *>(QStringLiteral("headerText"))->graphicsEffect(), nullptr);
}

} // namespace
} // namespace quellix
