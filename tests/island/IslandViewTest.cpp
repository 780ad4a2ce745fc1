#include "base/Constants.h"
#include "design/IslandHeaderBar.h"
#include "island/IslandView.h"
#include "island/IslandViewModel.h"
#include "island/WindowPhaseController.h"
#include "state/AppWarningManager.h"
#include "state/FakeRepositories.h"
#include "state/IncidentState.h"
#include "state/NotificationHandler.h"
#include "state/NotificationTestSupport.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QPaintEvent>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;

namespace {

// Counts paint events of a widget and all its children.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    void watch(QWidget *root)
    {
        root->installEventFilter(this);
        for (QWidget *child : root->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
};

class IslandViewTest : public LoggingFixture {
protected:
    void SetUp() override
    {
        LoggingFixture::SetUp();
        store->configure(incidents, {});
        model = IslandViewModel::create(FakeScreens::make("eDP-1", "S1", QRect(0, 0, 1920, 1080),
                                                          QRect(0, 32, 1920, 1048)),
                                        store, incidents, handler, std::make_shared<AppWarningManager>(), timers);
        model->setWindowIntent(&phases, &phases);
        phases.setObserver(model.get(), model.get());
        view = std::make_unique<IslandView>(model);
        view->resize(800, 600);
        view->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        view.reset();
        model.reset();
        LoggingFixture::TearDown();
    }

    ScopedTempHome home;
    FakePointerSource pointer;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<PinByIdRepository> incidents = std::make_shared<PinByIdRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    std::shared_ptr<NotificationHandler> handler =
        NotificationHandler::create(std::make_shared<RecordingEscalationRepository>(), store, timers);
    WindowPhaseController phases{timers};
    std::shared_ptr<IslandViewModel> model;
    std::unique_ptr<IslandView> view;
};

TEST_F(IslandViewTest, ClosedShowsOnlyTheHeaderAndOpenedHostsThePageAndReportsItsSize)
{
    EXPECT_EQ(view->page(), nullptr);
    EXPECT_EQ(view->bodyStyle().shape.topCornerRadius, 6); // no notch
    EXPECT_EQ(model->notchSizeForHitTest(), view->bodyRect().size());

    model->open();
    model->navigateToMenu();
    QApplication::processEvents();
    ASSERT_NE(view->page(), nullptr);
    EXPECT_EQ(view->bodyStyle().shape.topCornerRadius, 19);
    EXPECT_EQ(view->headerBar()->config().title, HeaderConfig::TitleStyle::text("Settings"));
    EXPECT_EQ(model->measuredContentSize(), view->bodyRect().size());
    EXPECT_GE(view->bodyRect().width(), 490);

    model->close();
    QApplication::processEvents();
    EXPECT_EQ(view->page(), nullptr);
}

// Where a compositor shows the window's clear pixels (a Wayland desktop's X server, an X11
// desktop with a compositor), what the body holds is cut to its outline at rest too: the
// collapsed header's black bar does not square off the rounded bottom corners.
TEST_F(IslandViewTest, AtRestTheBodyIsCutToItsOutline)
{
    timers->advance(2s); // let any transition end
    QApplication::processEvents();
    ASSERT_EQ(model->status(), IslandStatus::closed);
    const QRect body = view->bodyRect().toRect();
    const double bottomRadius = view->bodyStyle().shape.bottomCornerRadius;
    ASSERT_GT(bottomRadius, 4);

    const QImage picture = view->grab().toImage();
    const auto alphaAt = [&](QPoint p) { return qAlpha(picture.pixel(p)); };
    // Just inside the body's rectangle at its bottom corners: outside the rounded outline.
    EXPECT_EQ(alphaAt(body.bottomLeft() + QPoint(1, -1)), 0);
    EXPECT_EQ(alphaAt(body.bottomRight() + QPoint(-1, -1)), 0);
    // The middle of the bar is the island's black.
    EXPECT_EQ(picture.pixel(body.center()), Constants::Colors::islandBackground().rgba());
}

TEST_F(IslandViewTest, ACollapsedIslandWithNothingChangingRepaintsNothingAndRunsNoTimer)
{
    store->setPinnedIncident(makeIncident("inc-1"), QList<Event>{}, false);
    QApplication::processEvents();
    timers->advance(2s); // let any transition end
    QApplication::processEvents();
    ASSERT_EQ(model->contentType().kind(), ContentType::Kind::pinning);

    PaintCounter counter;
    counter.watch(view.get());
    for (int i = 0; i < 5; ++i) {
        store->setPinnedIncident(makeIncident("inc-1"), QList<Event>{}, false); // an equal pin
        // The store re-publishing what it holds.
        emit store->pinnedIncidentChanged();
        emit store->statusStatesChanged();
        QApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(timers->pendingCount(), 0);
}

} // namespace
