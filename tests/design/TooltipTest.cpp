/*
 * Checks tooltips on a hand-driven clock: a controller attached to a control reacts to simulated
 * hover events and waits on the shared timer source, after which its text appears in the host
 * installed on the root widget. Since no real time passes, delays can be tested to the
 * millisecond. Placement is also tested apart from widgets, through the host's static geometry
 * functions.
 */
#include "DesignTestSupport.h"
#include "design/IslandHeaderBar.h"
#include "design/Tooltip.h"
#include "support/ManualTimerSource.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quellix {
namespace {

// Two controls of 24 by 24 sit in a root 300 wide. The root owns them as their Qt parent, so the
// raw pointers need no cleanup.
class TooltipTest : public test::DesignTest {
protected:
    void SetUp() override
    {
        root.resize(300, 120);
        host = TooltipHost::install(&root, timers);
        control = new QWidget(&root);
        control->setGeometry(100, 10, 24, 24);
        other = new QWidget(&root);
        other->setGeometry(200, 10, 24, 24);
        // A child widget counts as visible only while its parents are shown, so the isVisible
        // checks depend on this.
        root.show();
    }
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    QWidget root;
    TooltipHost *host = nullptr;
    QWidget *control = nullptr;
    QWidget *other = nullptr;
};

TEST_F(TooltipTest, ShowsAfterTheDelayBelowTheControlAndHidesOnLeave)
{
    TooltipController::attach(control, QStringLiteral("Open settings"));
    test::hoverEnter(control);
    // Together with the next step of 1 ms this pins the default delay to exactly 500 ms.
    timers->advance(499ms);
    EXPECT_TRUE(host->currentText().isEmpty());
    EXPECT_FALSE(host->isVisible());
    timers->advance(1ms);
    EXPECT_EQ(host->currentText(), QStringLiteral("Open settings"));
    EXPECT_TRUE(host->isVisible());
    const QRectF bubble = host->currentBubbleRect();
    // The control spans x 100 to 124, so its centre is 112. Its bottom edge is at 10 + 24 = 34,
    // and the bubble's centre lies 20 below that.
    EXPECT_DOUBLE_EQ(bubble.center().x(), 112);
    EXPECT_DOUBLE_EQ(bubble.center().y(), 34 + 20);
    EXPECT_TRUE(host->testAttribute(Qt::WA_TransparentForMouseEvents));

    test::hoverLeave(control);
    EXPECT_TRUE(host->currentText().isEmpty());
    EXPECT_FALSE(host->isVisible());
}

TEST_F(TooltipTest, LeavingBeforeTheDelayShowsNothing)
{
    TooltipController::attach(control, QStringLiteral("Pin incident"));
    test::hoverEnter(control);
    timers->advance(300ms);
    test::hoverLeave(control);
    timers->advance(1s);
    EXPECT_TRUE(host->currentText().isEmpty());

    // Back within the first delay: the first check, which is never cancelled, shows it.
    test::hoverEnter(control);
    timers->advance(200ms);
    test::hoverLeave(control);
    test::hoverEnter(control);
    // This is 500 ms after the first enter but just 300 ms after the second, so the second enter's
    // own delay cannot be what shows the text.
    timers->advance(300ms);
    EXPECT_EQ(host->currentText(), QStringLiteral("Pin incident"));
}

TEST_F(TooltipTest, EmptyTextAttachesNothingAndTheLaterPublisherWins)
{
    EXPECT_EQ(TooltipController::attach(control, QString()), nullptr);
    EXPECT_EQ(control->findChild<TooltipController *>(), nullptr);

    TooltipController::attach(control, QStringLiteral("first"));
    TooltipController::attach(other, QStringLiteral("second"), 150ms);
    test::hoverEnter(control);
    timers->advance(500ms);
    // The first control gets no leave, so two texts are published at once. The host has to
    // remember the earlier one to fall back to it when the later one is withdrawn.
    test::hoverEnter(other);
    timers->advance(150ms);
    EXPECT_EQ(host->currentText(), QStringLiteral("second"));
    test::hoverLeave(other);
    EXPECT_EQ(host->currentText(), QStringLiteral("first"));
}

TEST_F(TooltipTest, AControlThatGoesAwayTakesItsBubble)
{
    auto *controller = TooltipController::attach(control, QStringLiteral("Close"));
    test::hoverEnter(control);
    timers->advance(500ms);
    EXPECT_TRUE(controller->isShowing());
    // No leave event is sent first, so the destruction itself has to withdraw the bubble.
    delete control;
    control = nullptr;
    EXPECT_TRUE(host->currentText().isEmpty());
    timers->advance(1s);  // nothing pending fires into the deleted control
}

TEST_F(TooltipTest, TheDashboardBubbleGoesWhenTheBarCollapsesAndDoesNotComeBackWithIt)
{
    // The island's header: the pointer rests on "Open in dashboard", then the island collapses
    // to its pinned bar under a still pointer (no Leave reaches the button) and opens again.
    root.resize(560, 120);
    auto *bar = new IslandHeaderBar(&root, timers);
    bar->setCollapsedSize(QSizeF(200, 32));
    bar->setGeometry(0, 0, 560, 40);
    Incident incident;
    incident.id = QStringLiteral("I1");
    incident.reference = QStringLiteral("INC-7");
    bar->setPinnedIncidentId(QStringLiteral("I1"));
    bar->setConfig({HeaderConfig::TitleStyle::copyableReference(QStringLiteral("INC-7")), HeaderConfig::BackDestination::none,
                    IncidentHeaderActions::fromIncident(incident), false, true, true});
    bar->setOpened(true);
    bar->show();
    // The object name ends in the incident's id, so it has to match the id set above.
    QWidget *dashboard = bar->findChild<QWidget *>(QStringLiteral("dashboardButton-I1"));
    ASSERT_NE(dashboard, nullptr);
    test::hoverEnter(dashboard);
    timers->advance(1s);
    // Without a bubble on show here, the checks for its absence below would pass without proving
    // anything.
    ASSERT_EQ(host->currentText(), QStringLiteral("Open in dashboard"));

    bar->setOpened(false);
    timers->advance(2s);
    EXPECT_TRUE(host->currentText().isEmpty());
    EXPECT_FALSE(host->isShowingBubble());
    bar->setOpened(true);
    // Four times the default delay, so a hover left over from before the collapse would have had
    // time to show again.
    timers->advance(2s);
    EXPECT_TRUE(host->currentText().isEmpty());
    EXPECT_FALSE(host->isShowingBubble());
}

TEST(TooltipPlacement, CentreIsClampedFourPointsInsideTheContainer)
{
    struct Case {
        QRectF anchor;
        qreal bubbleWidth;
        qreal container;
        qreal centreX;
    };
    // The margin is half the bubble plus 4. For width 60 that is 34, so centres are held between
    // 34 and 266, and the third anchor's centre of 290 becomes 266. For width 400 it is 204, which
    // puts the right bound at 96, below the left one, and the left bound is the one that holds.
    const Case cases[] = {
        {QRectF(100, 0, 24, 24), 60, 300, 112},          // room on both sides: centred under the control
        {QRectF(0, 0, 24, 24), 60, 300, 34},             // left edge: the bubble's left edge at 4
        {QRectF(280, 0, 20, 20), 60, 300, 300 - 34},     // right edge: its right edge 4 inside
        {QRectF(100, 0, 24, 24), 400, 300, 204},         // wider than the container: the left bound wins
        {QRectF(100, 0, 24, 24), 0, 300, 112},           // not measured yet: half is 4
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(TooltipHost::bubbleCenterX(c.anchor, c.bubbleWidth, c.container), c.centreX);

    // Near the bottom it still opens below, past the container.
    const QRectF bubble = TooltipHost::bubbleRect(QStringLiteral("x"), QRectF(10, 100, 20, 20), 300);
    // The anchor ends at y 120 and the centre lies 20 below. bubbleRect is given a container width
    // but no height, so it has nothing to clamp against vertically.
    EXPECT_DOUBLE_EQ(bubble.center().y(), 140);
}

} // namespace
} // namespace quellix
