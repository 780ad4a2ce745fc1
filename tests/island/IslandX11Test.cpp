// The island on a real X server (run by ctest under xvfb-run as island_xvfb; skipped on any
// other platform): where its window really is in each phase, on which screen, and what a
// person sees (screenshots written to the build tree).
#include "base/DisplayPreference.h"
#include "island/IslandView.h"
#include "island/IslandWindowController.h"
#include "platform/X11DesktopHints.h"
#include "state/AppWarningManager.h"
#include "state/FakeRepositories.h"
#include "state/IncidentState.h"
#include "state/NotificationHandler.h"
#include "state/NotificationTestSupport.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"
#include "support/TestEnvironment.h"
#include "views/IncidentSearchBar.h"
#include "views/IncidentsListView.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;

namespace {

IncidentStatus status(const QString &id, const QString &name, const QString &category)
{
    IncidentStatus s;
    s.id = id;
    s.name = name;
    s.category = category;
    return s;
}

Incident listed(const QString &id, const QString &name, const IncidentStatus &status, qint64 rank)
{
    Incident incident = makeIncident(id, QStringLiteral("INC-") + id, name);
    incident.incidentStatus = status;
    Severity severity;
    severity.id = QStringLiteral("sev-%1").arg(rank);
    severity.name = QStringLiteral("Sev %1").arg(5 - rank);
    severity.bucketedRank = rank;
    incident.severity = severity;
    return incident;
}

// A few incidents in two statuses, answered through the event loop as a tool run would.
class ListRepository final : public IncidentRepository {
public:
    IncidentsByStatusPage page;

    QCoro::Task<IncidentsByStatusPage> fetchIncidentsByStatus(QStringList, QStringList, int, IncidentTeamFilter,
                                                              QString, std::optional<QString>, RunControl) override
    {
        const IncidentsByStatusPage answer = page;
        QTimer later;
        later.setSingleShot(true);
        later.start(1);
        co_await later;
        co_return answer;
    }
    QCoro::Task<IdentityResult> fetchIdentity(RunControl) override
    {
        co_return IdentityResult{QStringLiteral("user-1"), std::nullopt};
    }
    QCoro::Task<IncidentsPage> fetchMyIncidents(int, QStringList, QStringList, IncidentTeamFilter, QString,
                                                std::optional<QString>, RunControl) override
    {
        co_return IncidentsPage{};
    }
    QCoro::Task<IncidentsPage> fetchMoreIncidents(int, QStringList, QStringList, IncidentTeamFilter, QString, QString,
                                                  std::optional<QString>, RunControl) override
    {
        co_return IncidentsPage{};
    }
    QCoro::Task<QList<Team>> fetchTeams(RunControl) override { co_return QList<Team>{}; }
    QCoro::Task<QList<IncidentRole>> fetchIncidentRoles(RunControl) override { co_return QList<IncidentRole>{}; }
    QCoro::Task<AppStateResponse> fetchAppState(std::optional<QString>, RunControl) override
    {
        co_return AppStateResponse{};
    }
    QCoro::Task<std::optional<QString>> getPinnedIncidentId(RunControl) override { co_return std::nullopt; }
    QCoro::Task<void> pinIncident(QString, RunControl) override { co_return; }
    QCoro::Task<void> unpinIncident(RunControl) override { co_return; }
};

QString screenshotPath(const QString &name)
{
    const QString dir = QStringLiteral(QUELLIX_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir + u'/' + name + QStringLiteral(".png");
}

class IslandOnX11 : public LoggingFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X server (run as island_xvfb)";
        LoggingFixture::SetUp();
        // The X screen is split into two fake displays side by side.
        const QRect root = QGuiApplication::primaryScreen()->geometry();
        left = FakeScreens::make("DP-1", "L1", QRect(0, 0, root.width() / 2, root.height()));
        right = FakeScreens::make("DP-2", "R2", QRect(root.width() / 2, 0, root.width() / 2, root.height()));
        screens.list = {left, right};
        screens.main = left;
        DisplayPreference::setPreferredDisplayID(DisplayPreference::displayUUID(left));

        const IncidentStatus live = status("st-live", "Investigating", "live");
        const IncidentStatus fixing = status("st-fix", "Fixing", "live");
        repository->page.availableStatuses = QList<IncidentStatus>{live, fixing};
        repository->page.pages[live.id] =
            IncidentsPage{{listed("101", "Checkout is failing for EU customers", live, 4),
                           listed("102", "Elevated latency on search", live, 2)},
                          std::nullopt, 2, std::nullopt};
        repository->page.pages[fixing.id] =
            IncidentsPage{{listed("99", "Payments webhook retries piling up", fixing, 3)}, std::nullopt, 1,
                          std::nullopt};
        store->configure(repository, {});

        // A grey desktop behind the island, so its outline shows in the screenshots.
        desktop.setWindowFlags(Qt::FramelessWindowHint);
        desktop.setAutoFillBackground(true);
        QPalette palette = desktop.palette();
        palette.setColor(QPalette::Window, QColor(0x8a, 0x90, 0x99));
        desktop.setPalette(palette);
        desktop.setGeometry(root);
        desktop.show();

        controller = std::make_unique<IslandWindowController>(left, nullptr, nullptr, store, repository, handler,
                                                               nullptr, std::make_shared<AppWarningManager>(), timers);
        controller->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        settle();
    }
    void TearDown() override
    {
        controller.reset();
        LoggingFixture::TearDown();
    }

    // Lets phase timings, animations, fetches and the X server catch up.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(20);
            timers->advance(500ms);
        }
        QTest::qWait(50);
    }
    QRect xFrame() const { return platform::X11DesktopHints::frameOf(controller->window()); }
    QRectF expectedFrame() const
    {
        const auto &vm = *controller->viewModel();
        return WindowFrameCalculator::calculateFrame(controller->phaseController().phase() != WindowPhase::collapsed,
                                                     vm.effectiveExpandedSize(), vm.effectiveCollapsedSize(),
                                                     vm.geometry().screenRect,
                                                     vm.geometry().deviceNotchRect.height());
    }
    // What the screen shows around the island (a margin on each side and below).
    QImage shot(const QString &name)
    {
        const QRect frame = xFrame().adjusted(-40, 0, 40, 30);
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                                           frame.height()).toImage();
        image.save(screenshotPath(name));
        return image;
    }
    // The screen's pixel at the centre of the body, just under its top edge.
    static QColor bodyPixel(const QImage &image) { return image.pixelColor(image.width() / 2, 6); }
    // The screen's pixel beside the island (in the margin of the shot).
    static QColor besidePixel(const QImage &image) { return image.pixelColor(10, 6); }
    // The island's own bottom corner: outside the rounded outline, the desktop shows.
    QColor cornerPixel(const QImage &image) const
    {
        const QRect frame = xFrame();
        return image.pixelColor(40 + 6 + 1, frame.height() - 5 - 2);
    }

    ScopedTempHome home;
    FakePointerSource pointer;
    FakeScreens screens;
    QWidget desktop;
    platform::ScreenInfo left;
    platform::ScreenInfo right;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<ListRepository> repository = std::make_shared<ListRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    std::shared_ptr<NotificationHandler> handler =
        NotificationHandler::create(std::make_shared<RecordingEscalationRepository>(), store, timers);
    std::unique_ptr<IslandWindowController> controller;
};

TEST_F(IslandOnX11, SitsCentredOnTheTopEdgeInEachPhaseOnEveryDesktopWithoutTakingTheFocus)
{
    QWidget *window = controller->window();
    const QRect root = QGuiApplication::primaryScreen()->geometry();
    const int centre = root.width() / 4;

    // Collapsed: the 224 × 24 bar (no top panel) and the 10 × 5 buffer.
    EXPECT_EQ(xFrame(), QRect(centre - 117, 0, 234, 29));
    EXPECT_EQ(QRectF(xFrame()), expectedFrame());
    EXPECT_EQ(platform::X11DesktopHints::desktopOf(window), 0xFFFFFFFFu);
    EXPECT_NE(QApplication::activeWindow(), window);
    const QImage collapsed = shot(QStringLiteral("collapsed"));
    EXPECT_LT(bodyPixel(collapsed).lightness(), 30);
    EXPECT_GT(besidePixel(collapsed).lightness(), 100);

    // Opened on the list.
    controller->viewModel()->open();
    settle();
    ASSERT_EQ(controller->phaseController().phase(), WindowPhase::expanded);
    auto *list = qobject_cast<IncidentsListView *>(controller->view()->page());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->mainArea(), IncidentListSections::MainArea::content);
    EXPECT_EQ(QRectF(xFrame()), expectedFrame());
    EXPECT_EQ(xFrame().top(), 0);
    EXPECT_NEAR(xFrame().center().x(), centre, 1);
    EXPECT_GE(xFrame().width(), 490);
    // Every listed incident fits: the page grew when the list arrived.
    EXPECT_GE(list->height(), 3 * 28);
    const QImage opened = shot(QStringLiteral("list"));
    EXPECT_LT(bodyPixel(opened).lightness(), 30);
    // Outside the body's rounded bottom corners and the buffer below it, the desktop shows.
    EXPECT_GT(cornerPixel(opened).lightness(), 100);

    // The search field, and only it, takes the keyboard focus.
    EXPECT_NE(QApplication::activeWindow(), window);
    QLineEdit *field = list->searchBar()->field();
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000));
    EXPECT_TRUE(field->hasFocus());

    // An escalation prompt.
    Escalation escalation = makeEscalation(QStringLiteral("esc-1"));
    escalation.title = QStringLiteral("Checkout is failing for EU customers");
    escalation.incident = listed("101", "Checkout is failing for EU customers",
                                 status("st-live", "Investigating", "live"), 4);
    escalation.canAcknowledge = true;
    handler->showEscalationPrompt(escalation);
    settle();
    ASSERT_EQ(controller->viewModel()->contentType().kind(), ContentType::Kind::escalationPrompt);
    EXPECT_EQ(QRectF(xFrame()), expectedFrame());
    EXPECT_NEAR(xFrame().center().x(), centre, 1);
    shot(QStringLiteral("escalation-prompt"));

    // Closed again: back to the bar.
    controller->viewModel()->close();
    settle();
    EXPECT_EQ(xFrame(), QRect(centre - 117, 0, 234, 29));
}

TEST_F(IslandOnX11, MovesToTheChosenDisplayAndFollowsItsGeometry)
{
    const QRect root = QGuiApplication::primaryScreen()->geometry();
    DisplayPreference::setPreferredDisplayID(DisplayPreference::displayUUID(right));
    controller->refreshScreen();
    settle();
    EXPECT_EQ(xFrame(), QRect(root.width() * 3 / 4 - 117, 0, 234, 29));

    // The right display changes its geometry (a new mode, a panel appearing at the top).
    right.geometry = QRect(root.width() / 2, 0, 1000, root.height());
    right.availableGeometry = QRect(root.width() / 2, 30, 1000, root.height() - 30);
    screens.list = {left, right};
    QScreen *real = QGuiApplication::primaryScreen();
    emit real->geometryChanged(real->geometry());
    settle();
    // Centred on the new frame, 30 high under the panel's height.
    EXPECT_EQ(xFrame(), QRect(root.width() / 2 + 500 - 117, 0, 234, 35));

    // And back once it is gone.
    screens.list = {left};
    emit real->geometryChanged(real->geometry());
    settle();
    EXPECT_EQ(xFrame(), QRect(root.width() / 4 - 117, 0, 234, 29));
}

} // namespace
