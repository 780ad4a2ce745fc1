/*
 * Exercises an IslandWindowController against fake screens and hand-driven timers, checking the
 * exact rectangle its window takes as the island opens, closes, changes content or changes screen.
 * The fixture builds one controller per test around a shared store, incident repository and
 * notification handler, and the tests drive it through its view model, the handler or a sleep
 * signal on D-Bus. Size changes reach the window partly through queued events and partly through
 * timers, so tests usually alternate processEvents() with timers->advance() before they read the
 * frame. The sleep bus is a static setting: it has to be set before a controller is built and
 * cleared afterwards.
 */
#include "island/IslandView.h"
#include "island/IslandWindowController.h"
#include "state/AppWarningManager.h"
#include "state/FakeRepositories.h"
#include "state/IncidentState.h"
#include "state/NotificationHandler.h"
#include "state/NotificationTestSupport.h"
#include "support/LogCapture.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QResizeEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;

namespace {

class IslandWindowControllerTest : public LoggingFixture {
protected:
    void SetUp() override
    {
        LoggingFixture::SetUp();
        store->configure(incidents, {});
        screens.list = {laptop, external};
        screens.main = laptop;
        // logind is played on the private session bus.
        IslandWindowController::setSleepBusForTesting(QDBusConnection::sessionBus());
        // Built last, once the store is configured, the screens are listed and the sleep bus is
        // set.
        controller = makeController();
    }
    void TearDown() override
    {
        // Destroyed here rather than with the members, so no controller is left when the bus
        // override is lifted and the base fixture tears down.
        controller.reset();
        IslandWindowController::setSleepBusForTesting(std::nullopt);
        LoggingFixture::TearDown();
    }
    std::unique_ptr<IslandWindowController> makeController()
    {
        // Every controller made here shares the fixture's store, handler and timers, and starts on
        // the laptop screen whatever `screens` holds at that moment.
        return std::make_unique<IslandWindowController>(laptop, nullptr, nullptr, store, incidents, handler, nullptr,
                                                        std::make_shared<AppWarningManager>(), timers);
    }
    // In global coordinates, so a frame on the external screen has an x of 1920 or more.
    QRect frame() const { return controller->window()->geometry(); }

    ScopedTempHome home;
    FakePointerSource pointer;
    FakeScreens screens;
    // The available area starts 32 below the top edge; that panel height becomes the collapsed
    // bar's height, giving a window of 32 + 5 = 37.
    platform::ScreenInfo laptop =
        FakeScreens::make("eDP-1", "S1", QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048));
    // Placed to the right of the laptop with a panel of 24, so both the x offset and the height
    // (24 + 5 = 29) tell which screen the island is on.
    platform::ScreenInfo external =
        FakeScreens::make("HDMI-1", "S2", QRect(1920, 0, 2560, 1440), QRect(1920, 24, 2560, 1416));
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<PinByIdRepository> incidents = std::make_shared<PinByIdRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    // Its initialiser reads `store` and `timers`, so it must stay declared after them: members are
    // initialised in declaration order.
    std::shared_ptr<NotificationHandler> handler =
        NotificationHandler::create(std::make_shared<RecordingEscalationRepository>(), store, timers);
    std::unique_ptr<IslandWindowController> controller;
};

TEST_F(IslandWindowControllerTest, StartsCollapsedAtTheTopCentreOfItsScreen)
{
    const Qt::WindowFlags flags = controller->window()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(controller->window()->testAttribute(Qt::WA_ShowWithoutActivating));
    // 224 × 32 bar, plus the 10 × 5 buffer.
    EXPECT_EQ(frame(), QRect(960 - 117, 0, 234, 37));
    EXPECT_EQ(controller->viewModel()->status(), IslandStatus::closed);
    // The handler presents through this very view model, which is how a prompt given to the
    // handler ends up in this island.
    EXPECT_EQ(handler->presenter().get(), controller->viewModel().get());
    ASSERT_NE(controller->view(), nullptr);
    EXPECT_EQ(controller->view()->geometry(), QRect(QPoint(0, 0), frame().size()));
}

TEST_F(IslandWindowControllerTest, TheFrameFollowsThePhaseAndThePage)
{
    const auto &model = controller->viewModel();
    model->open();
    model->navigateToMenu();
    QCoreApplication::processEvents();
    // The first processEvents() delivers the queued size updates, the advance lets the phase
    // timing run out, and the second delivers whatever the timers queued.
    timers->advance(600ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->phaseController().phase(), WindowPhase::expanded);
    // The root view measured the menu page: the frame is that size plus the notch and buffer.
    ASSERT_NE(model->measuredContentSize(), QSizeF(0, 0));
    const QSizeF measured = model->measuredContentSize();
    // The width is at least 490. The measured height includes the notch, which the calculator
    // takes separately as its last argument, hence the 32 subtracted here.
    EXPECT_EQ(QRectF(frame()), WindowFrameCalculator::calculateExpandedFrame(
                                   QSizeF(std::max(490.0, measured.width()), measured.height() - 32),
                                   QRectF(0, 0, 1920, 1080), 32));
    model->updateContentSize({700, 400});
    QCoreApplication::processEvents();
    // Content of 700 × 400 gives 700 + 10 = 710 wide, centred at 960 - 355 = 605, and 32 + (400 -
    // 32) + 5 = 405 high.
    EXPECT_EQ(frame(), QRect(960 - 355, 0, 710, 32 + 368 + 5));
    EXPECT_EQ(model->windowFrameProvider(), QRectF(frame()));

    model->close();
    QCoreApplication::processEvents();
    timers->advance(600ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame(), QRect(960 - 117, 0, 234, 37));
}

// Records, in order, each size the window is given and the window's size at each paint of the
// root view.
class FrameRecorder final : public QObject {
public:
    // Neither filter is removed by hand: Qt drops an event filter when the filter object is
    // destroyed, so a recorder may be shorter-lived than the widgets.
    FrameRecorder(QWidget *window, QWidget *view) : m_window(window), m_view(view)
    {
        window->installEventFilter(this);
        view->installEventFilter(this);
    }
    QList<QSize> resizes;
    QList<QSize> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Resize)
            resizes.append(static_cast<QResizeEvent *>(event)->size());
        // Takes the window's size, not the view's, so a prompt painted before the window has grown
        // shows up as a wrong entry.
        if (watched == m_view && event->type() == QEvent::Paint)
            paints.append(m_window->size());
        // Returning false lets the event go on to its widget; the recorder only watches.
        return false;
    }

private:
    QWidget *m_window;
    QWidget *m_view;
};

// A page that opens the island: in the same turn as the handler hands it over, the window takes
// the large frame sized from the prompt the view has built and measured, and the prompt's first
// frame is drawn into it; later turns (the queued size updates, the phase's end, the page's
// entry) move the window no more. Each of several pages, one after another.
TEST_F(IslandWindowControllerTest, APageThatOpensTheIslandTakesItsFrameOnceInTheSameTurn)
{
    // Widgets get paint events only while visible, so without this the paint checks below would
    // have nothing to look at.
    controller->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    const QSize collapsed = frame().size();
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // A new recorder for each page, created while the island is collapsed, so its lists hold
        // only what this page causes.
        FrameRecorder recorder(controller->window(), controller->view());
        // A page as the service sends it: wrapped texts in several rows, a linked incident with
        // its summary, a badge row.
        Escalation escalation = makeEscalation(QStringLiteral("esc-%1").arg(i));
        escalation.title = QStringLiteral("High error rate on checkout-api");
        escalation.description = QStringLiteral("The 5xx ratio of checkout-api has been above 5% for ")
                                 + QString::number(i * 5) + QStringLiteral(" minutes, across every region we serve.");
        escalation.currentlyPaging = QStringList{QStringLiteral("Alex Morgan"), QStringLiteral("Priya Raman")};
        escalation.escalationPathName = QStringLiteral("Payments primary");
        escalation.canAcknowledge = true;
        Incident incident = makeIncident(QStringLiteral("inc-7"), QStringLiteral("INC-4802"),
                                         QStringLiteral("Checkout API returning 502s"));
        incident.metaSummary = QStringLiteral("Checkout API returning 502s. The **Payments** team is on it; next "
                                              "update in 30 minutes.");
        escalation.incident = incident;
        // No event processing happens between this call and the first frame checks, which is what
        // proves the resize takes place in the same turn.
        handler->showEscalationPrompt(escalation); // as the coordinator does, in one turn
        const auto &model = controller->viewModel();
        ASSERT_NE(model->measuredContentSize(), QSizeF(0, 0)) << "the prompt was not measured as it arrived";
        const QSizeF measured = model->measuredContentSize();
        const QRect expected = WindowFrameCalculator::calculateExpandedFrame(
                                   QSizeF(std::max(490.0, measured.width()), measured.height() - 32),
                                   QRectF(0, 0, 1920, 1080), 32)
                                   .toRect();
        EXPECT_EQ(frame(), expected);
        // One entry exactly: an intermediate size, or the same size delivered twice, would fail.
        EXPECT_EQ(recorder.resizes, QList<QSize>{expected.size()});

        // Five steps of 120 ms make 600 ms in all; going in small steps gives each queued update
        // its own chance to resize the window.
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
            timers->advance(120ms);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.resizes, QList<QSize>{expected.size()}) << "the window passed through several sizes";
        // std::all_of is true for an empty range, so the next check means something only if a
        // paint was recorded.
        ASSERT_FALSE(recorder.paints.isEmpty());
        EXPECT_TRUE(std::all_of(recorder.paints.cbegin(), recorder.paints.cend(),
                                [&](const QSize &size) { return size == expected.size(); }))
            << "the prompt was drawn into a window of another size";

        // The island must be fully collapsed and the handler's state cleared before the next page,
        // which then opens it from the bar again.
        model->close();
        timers->advance(600ms);
        QCoreApplication::processEvents();
        ASSERT_EQ(frame().size(), collapsed);
        handler->clearNotificationState();
    }
}

TEST_F(IslandWindowControllerTest, MovesToAChosenScreenAndToTheResolvedOne)
{
    controller->viewModel()->onMoveToScreen(external);
    // The external screen's centre is 1920 + 1280 = 3200, less half the width of 234; the height
    // is 24 + 5.
    EXPECT_EQ(frame(), QRect(1920 + 1280 - 117, 0, 234, 29)); // 24-point panel
    EXPECT_EQ(controller->viewModel()->geometry().screenRect, QRectF(external.geometry));

    // The external display goes away: the island returns to the screen the preference resolves.
    screens.list = {laptop};
    controller->refreshScreen();
    EXPECT_EQ(frame(), QRect(960 - 117, 0, 234, 37));
    EXPECT_EQ(controller->currentScreen(), laptop);
}

TEST_F(IslandWindowControllerTest, TheModelOutlivingTheWindowAnswersWithoutIt)
{
    // This shared pointer keeps the model alive after the controller and its window are gone.
    const std::shared_ptr<IslandViewModel> model = controller->viewModel();
    controller.reset();
    // The provider reads the window's frame, so the controller has to clear it on destruction;
    // otherwise the model would be left with a callback into a destroyed window.
    EXPECT_EQ(model->windowFrameProvider, nullptr);
    model->open(); // no window: only the status changes
    EXPECT_EQ(model->status(), IslandStatus::opened);
}

TEST_F(IslandWindowControllerTest, AfterAResumeFromSleepTheScreenIsResolvedAgain)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    // Owning logind's name on this bus lets a subscription that names logind as the sender match
    // the signals sent below.
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.login1")));
    // An ASSERT inside the lambda returns from the lambda only; the test itself carries on after a
    // failed send.
    const auto prepareForSleep = [&](bool start) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        // logind's argument is true just before sleep and false after the resume.
        signal << start;
        ASSERT_TRUE(bus.send(signal));
    };
    // The laptop's panel went away while the machine slept.
    screens.list = {external};
    screens.main = external;

    prepareForSleep(true); // going to sleep: nothing moves
    // The screens have already changed, so a controller that reacted to the wrong signal would
    // move within this wait.
    QTest::qWait(50);
    EXPECT_EQ(frame(), QRect(960 - 117, 0, 234, 37));

    prepareForSleep(false);
    const QRect onExternal(1920 + 1280 - 117, 0, 234, 29);
    // The result is not checked here because the comparison that follows prints both rectangles on
    // a failure.
    QTest::qWaitFor([&] { return frame() == onExternal; }, 2000);
    EXPECT_EQ(frame(), onExternal);
    EXPECT_EQ(controller->currentScreen(), external);
    bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
}

TEST_F(IslandWindowControllerTest, WithoutTheSystemBusItSaysSoOnceAndStillWorks)
{
    // The fixture's controller was built on the working session bus, so it is replaced by ones
    // built after the switch.
    controller.reset();
    // Naming a connection that was never opened yields a disconnected QDBusConnection, which
    // stands for a machine with no system bus.
    IslandWindowController::setSleepBusForTesting(QDBusConnection(QStringLiteral("no-such-bus")));
    // Capturing starts before either controller is built, since the message is expected during
    // construction.
    LogCapture log;
    controller = makeController();
    auto second = makeController();
    const QString line = QStringLiteral("System bus unavailable; the island will not follow resume from sleep");
    // Two controllers met the missing bus but the line appears once, so the message is not
    // repeated per instance.
    EXPECT_EQ(log.messages(QStringLiteral("island")).count(line), 1);
    second.reset();
    controller->viewModel()->open();
    EXPECT_EQ(controller->viewModel()->status(), IslandStatus::opened);
}

} // namespace
