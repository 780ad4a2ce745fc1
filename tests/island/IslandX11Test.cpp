// The island on a real X server (run by ctest under xvfb-run as island_xvfb; skipped on any
// other platform): where its window really is in each phase, on which screen, and what a
// person sees (screenshots written to the build tree).
#include "base/DialogHelper.h"
#include "core/CLIIncidentRepository.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "base/DisplayPreference.h"
#include "island/IslandView.h"
#include "island/IslandWindowController.h"
#include "platform/X11DesktopHints.h"
#include "state/AppWarningManager.h"
#include "state/FakeRepositories.h"
#include "state/IncidentState.h"
#include "state/NotificationHandler.h"
#include "state/NotificationTestSupport.h"
#include "support/AwaitTask.h"
#include "support/ManualTimerSource.h"
#include "support/StandinScenario.h"
#include "support/ModalWatch.h"
#include "support/PlatformDoubles.h"
#include "support/TestEnvironment.h"
#include "design/Dropdown.h"
#include "design/ExpandableText.h"
#include "design/IncidentReferenceLabel.h"
#include "design/Tokens.h"
#include "design/Tooltip.h"
#include "island/IslandWindow.h"
#include "platform/X11Focus.h"
#include "views/EscalationPromptView.h"
#include "views/IncidentContentView.h"
#include "views/IncidentDetailView.h"
#include "views/IncidentSearchBar.h"
#include "views/IncidentTeamDropdown.h"
#include "views/SelectedTeamFilter.h"
#include "views/WorkspaceDirectoryPicker.h"
#include "views/IncidentsListView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileDialog>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QResizeEvent>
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
    // What a team filter answers; the whole page for any other filter.
    IncidentsByStatusPage teamPage;

    QCoro::Task<IncidentsByStatusPage> fetchIncidentsByStatus(QStringList, QStringList, int, IncidentTeamFilter filter,
                                                              QString, std::optional<QString>, RunControl) override
    {
        const IncidentsByStatusPage answer = filter.teamID() ? teamPage : page;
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
    QCoro::Task<QList<Team>> fetchTeams(RunControl) override
    {
        Team payments;
        payments.id = QStringLiteral("team-pay");
        payments.name = QStringLiteral("Payments");
        QList<Team> teams{payments};
        for (const QString &name : extraTeams) {
            Team team;
            team.id = QStringLiteral("team-") + name.toLower();
            team.name = name;
            teams.append(team);
        }
        // Held until the test lets the teams arrive (a loaded machine may take seconds for a
        // click, so no fixed delay would keep them away until it has looked).
        do {
            QTimer later;
            later.setSingleShot(true);
            later.start(1ms);
            co_await later;
        } while (holdTeams);
        co_return teams;
    }
    // More teams, and whether the tool is still listing them.
    QStringList extraTeams;
    bool holdTeams = false;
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
    // With `realPointer` the app's own pointer source watches the X server's clicks, as in the
    // running app; otherwise a fake one stands in and no click reaches the model by itself.
    explicit IslandOnX11(bool realPointer = false)
    {
        if (!realPointer)
            pointer = std::make_unique<FakePointerSource>();
    }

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
        repository->teamPage.availableStatuses = repository->page.availableStatuses;
        repository->teamPage.pages[live.id] = IncidentsPage{{}, std::nullopt, 0, std::nullopt};
        repository->teamPage.pages[fixing.id] = repository->page.pages[fixing.id];
        store->configure(repository, {});

        // A grey desktop behind the island, so its outline shows in the screenshots. (Under a
        // window manager a frameless window as large as the screen counts as full-screen and
        // would be stacked over the island.)
        desktop.setVisible(false);
        if (showDesktop)
            desktop.setWindowFlags(Qt::FramelessWindowHint);
        desktop.setAutoFillBackground(true);
        QPalette palette = desktop.palette();
        palette.setColor(QPalette::Window, QColor(0x8a, 0x90, 0x99));
        desktop.setPalette(palette);
        desktop.setGeometry(root);
        if (showDesktop)
            desktop.show();

        controller = std::make_unique<IslandWindowController>(left, nullptr, nullptr, store, repository, handler,
                                                               nullptr, std::make_shared<AppWarningManager>(), timers);
        controller->window()->show();
        // A window manager maps it when it gets to it (slowly on a loaded machine).
        const bool exposed = QTest::qWaitForWindowExposed(controller->window(), 120000);
        if (!exposed) {
            // What the X server holds, for a failure that shows only now and then.
            const auto run = [](const QStringList &args) {
                QProcess process;
                process.setProcessChannelMode(QProcess::MergedChannels);
                process.start(args.first(), args.mid(1));
                process.waitForFinished(20000);
                return QString::fromLocal8Bit(process.readAll()).toStdString();
            };
            const QString id = QString::number(controller->window()->winId());
            ADD_FAILURE() << "the island (window " << id.toStdString() << ") was never exposed\n"
                          << run({"xwininfo", "-root", "-tree"}) << run({"xwininfo", "-id", id, "-all"})
                          << run({"xprop", "-id", id}) << run({"xprop", "-root"});
        }
        ASSERT_TRUE(exposed);
        settle();
    }
    void TearDown() override
    {
        // A prompt's pending time-out would keep the timer source and itself alive.
        handler->clearNotificationState();
        controller.reset();
        LoggingFixture::TearDown();
    }

    // A page about the first listed incident, which can be acknowledged.
    void showPrompt(const QString &id = QStringLiteral("esc-1"))
    {
        Escalation escalation = makeEscalation(id);
        escalation.title = QStringLiteral("Checkout is failing for EU customers");
        escalation.incident = listed("101", "Checkout is failing for EU customers",
                                     status("st-live", "Investigating", "live"), 4);
        escalation.canAcknowledge = true;
        handler->showEscalationPrompt(escalation);
        settle();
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

    bool showDesktop = true;
    ScopedTempHome home;
    std::unique_ptr<FakePointerSource> pointer;
    FakeScreens screens;
    QWidget desktop;
    platform::ScreenInfo left;
    platform::ScreenInfo right;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<ListRepository> repository = std::make_shared<ListRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    std::shared_ptr<RecordingEscalationRepository> escalations = std::make_shared<RecordingEscalationRepository>();
    std::shared_ptr<NotificationHandler> handler = NotificationHandler::create(escalations, store, timers);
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 120000));
    EXPECT_TRUE(field->hasFocus());

    // An escalation prompt.
    showPrompt();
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

// ---- as a user touches it: real pointer and key events from the X server ------------------

// Runs xdotool, which sends the X server real input (XTest), the only kind that exercises
// what the window manager and the X server do with focus.
bool xdotool(const QStringList &args, QString *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return true;
}

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Collects the sizes a window is given, in order.
class WindowResizes final : public QObject {
public:
    WindowResizes(QWidget *window, QList<QSize> *sizes) : m_window(window), m_sizes(sizes)
    {
        window->installEventFilter(this);
    }
    ~WindowResizes() override { m_window->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Resize)
            m_sizes->append(static_cast<QResizeEvent *>(event)->size());
        return false;
    }

private:
    QWidget *m_window;
    QList<QSize> *m_sizes;
};

// The same fixture with the app's own pointer source, so that clicks reach the island the way
// they do in the running app.
class IslandOnX11Clicks : public IslandOnX11 {
protected:
    IslandOnX11Clicks() : IslandOnX11(true) {}

    void moveTo(QPoint global)
    {
        // xdotool's --sync waits for a move, which never comes when the pointer is there already.
        if (QCursor::pos() == global)
            return;
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                             QString::number(global.y())}));
    }
    void clickAt(QPoint global)
    {
        moveTo(global);
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        settle();
    }
    void click(const QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        clickAt(centreOf(widget));
    }
    QPoint notchCentre() const
    {
        const QRect frame = xFrame();
        return QPoint(frame.center().x(), 10);
    }
    IncidentsListView *list() const { return qobject_cast<IncidentsListView *>(controller->view()->page()); }
    // The widget of `objectName` that shows now (the header keeps hidden twins).
    QWidget *shown(const QString &objectName) const
    {
        for (QWidget *widget : controller->window()->findChildren<QWidget *>(objectName))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // Where `widget`'s rectangle lies in a shot (whose origin is the frame's top-left less 40).
    QRect inShot(const QWidget *widget) const
    {
        const QRect frame = xFrame();
        return QRect(widget->mapToGlobal(QPoint(0, 0)) - frame.topLeft() + QPoint(40, 0), widget->size());
    }
    // The lightest pixel of `area` in `image`.
    static int lightest(const QImage &image, const QRect &area)
    {
        int result = 0;
        const QRect inside = area.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                result = std::max(result, image.pixelColor(x, y).lightness());
        return result;
    }
};

TEST_F(IslandOnX11Clicks, BothDropdownsAreBlackPanelsWithLightTitles)
{
    clickAt(notchCentre());
    ASSERT_EQ(controller->viewModel()->status(), IslandStatus::opened);
    ASSERT_NE(list(), nullptr);

    // The team filter, opened by its trigger before the teams have arrived: "Loading…" first,
    // then the teams, and the island grows with the list so that its last team shows whole.
    // Seven teams: more rows than the list's default height (272) holds.
    repository->extraTeams = {QStringLiteral("Platform"), QStringLiteral("Search"), QStringLiteral("Mobile"),
                              QStringLiteral("Data"), QStringLiteral("Identity"), QStringLiteral("Zeta Ops")};
    repository->holdTeams = true;
    store->refreshTeams();
    click(list()->filterTrigger());
    const bool openWhileLoading = store->isFilterDropdownOpen() && store->isLoadingTeams();
    repository->holdTeams = false;
    ASSERT_TRUE(openWhileLoading);
    QWidget *filter = controller->view()->teamDropdown();
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isLoadingTeams(); }, 120000));
    settle();
    const QImage filterShot = shot(QStringLiteral("team-filter-open"));
    const QRect filterArea = inShot(filter);
    EXPECT_GT(filter->height(), 272) << "the list is cut to its default height";
    // The whole list lies inside the island's window.
    EXPECT_GE(xFrame().bottom(), filter->mapToGlobal(QPoint(0, filter->height() - 1)).y());
    QAbstractButton *lastTeam = nullptr;
    for (QAbstractButton *row : filter->findChildren<QAbstractButton *>())
        if (row->accessibleName() == QStringLiteral("Zeta Ops"))
            lastTeam = row;
    ASSERT_NE(lastTeam, nullptr);
    EXPECT_GT(lightest(filterShot, inShot(lastTeam).adjusted(12, 2, -12, -2)), 180) << "the last team is not drawn";
    // The panel's padding around the rows is black and its titles are light.
    EXPECT_LT(filterShot.pixelColor(filterArea.center().x(), filterArea.top() + 2).lightness(), 20);
    EXPECT_LT(filterShot.pixelColor(filterArea.right() - 3, filterArea.center().y()).lightness(), 20);
    EXPECT_GT(lightest(filterShot, filterArea.adjusted(12, 4, -12, -4)), 180);

    // The acknowledge menu, opened by the prompt's chevron.
    showPrompt();
    auto *prompt = qobject_cast<EscalationPromptView *>(controller->view()->page());
    ASSERT_NE(prompt, nullptr);
    click(prompt->chevronButton());
    QWidget *ack = controller->view()->ackDropdown();
    ASSERT_NE(ack, nullptr);
    settle();
    const QImage ackShot = shot(QStringLiteral("ack-menu-open"));
    const QRect ackArea = inShot(ack);
    // Its lower half hangs below the body: there its rounded corner shows the desktop.
    EXPECT_GT(ackShot.pixelColor(ackArea.bottomLeft()).lightness(), 100);
    EXPECT_LT(ackShot.pixelColor(ackArea.center().x(), ackArea.top() + 2).lightness(), 20);
    EXPECT_LT(ackShot.pixelColor(ackArea.right() - 3, ackArea.center().y()).lightness(), 20);
    EXPECT_GT(lightest(ackShot, ackArea.adjusted(12, 4, -12, -4)), 180);
}

TEST_F(IslandOnX11Clicks, AFilterChangeResizesTheIslandOnce)
{
    clickAt(notchCentre());
    ASSERT_NE(list(), nullptr);
    click(list()->filterTrigger());
    QWidget *filter = controller->view()->teamDropdown();
    ASSERT_NE(filter, nullptr);
    settle();
    QAbstractButton *payments = nullptr;
    for (QAbstractButton *row : filter->findChildren<QAbstractButton *>())
        if (row->accessibleName() == QStringLiteral("Payments"))
            payments = row;
    ASSERT_NE(payments, nullptr);

    // Every frame the island takes from the click on: the list closes, the filtered list
    // empties, loads and arrives.
    const QRect before = xFrame();
    QList<QSize> sizes;
    WindowResizes resizes(controller->window(), &sizes);
    click(payments);
    ASSERT_EQ(store->selectedFilter(), IncidentTeamFilter::team(QStringLiteral("team-pay")));
    ASSERT_FALSE(store->isLoadingIncidents());
    settle();
    shot(QStringLiteral("list-filtered"));
    ASSERT_FALSE(sizes.isEmpty());
    EXPECT_EQ(sizes.size(), 1) << "the island passed through several sizes";
    EXPECT_LT(xFrame().height(), before.height());
    EXPECT_EQ(xFrame().width(), before.width());
    EXPECT_EQ(QRectF(xFrame()), expectedFrame());
}

// A filter change on the stand-in's large organisation (500 incidents, each status longer than
// the island's column, an incident pinned), through the tool as the app runs it: the new rows
// pass their sizes up through many layouts, and the island keeps its height, passing through no
// other size on its way.
TEST_F(IslandOnX11Clicks, AFilterChangeInALargeOrganisationKeepsTheIslandsHeight)
{
    StandinScenario scenario;
    QFile demo(scenario.path() + QStringLiteral("/demo.json"));
    ASSERT_TRUE(demo.open(QIODevice::WriteOnly));
    demo.write(R"({"incidents": 500, "pinned": false, "event_every_s": 0, "page_after_s": null, "feature_demo": false})");
    demo.close();
    GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(StandinScenario::executable()));
    store->configure(std::make_shared<CLIIncidentRepository>(), {});

    // An incident pinned, as on-call users have: the island opens on it, and its back button
    // leads to the list.
    ASSERT_TRUE(awaitTask(store->pinIncidentById(QStringLiteral("inc-demo-0001"))).ok());
    settle();
    clickAt(notchCentre());
    ASSERT_EQ(controller->viewModel()->status(), IslandStatus::opened);
    controller->viewModel()->deselectIncident();
    settle();
    ASSERT_NE(list(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->statusStates().isEmpty() && !store->isLoadingIncidents(); }, 120000));
    settle();
    for (const QString &choice : {QStringLiteral("Payments"), QStringLiteral("Infrastructure"), QStringLiteral("All")}) {
        SCOPED_TRACE(choice.toStdString());
        click(list()->filterTrigger());
        QWidget *filter = controller->view()->teamDropdown();
        ASSERT_NE(filter, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->availableTeams().isEmpty(); }, 120000));
        settle();
        QAbstractButton *row = nullptr;
        for (QAbstractButton *candidate : filter->findChildren<QAbstractButton *>())
            if (candidate->accessibleName() == choice)
                row = candidate;
        ASSERT_NE(row, nullptr);
        const int listHeight = xFrame().height() - filter->height() - int(IslandView::kDropdownGap);
        QList<QSize> sizes;
        WindowResizes resizes(controller->window(), &sizes);
        click(row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isLoadingIncidents(); }, 120000));
        settle();
        // At most the one change that drops the team list's panel; nothing smaller in between.
        EXPECT_LE(sizes.size(), 1) << "the island passed through several sizes";
        for (const QSize &size : sizes)
            EXPECT_GE(size.height(), listHeight - 1);
        EXPECT_EQ(QRectF(xFrame()), expectedFrame());
    }
    GoCommandRunner::bootstrap(nullptr);
}

TEST_F(IslandOnX11Clicks, OpeningThePinnedBarByItsReferenceLeavesTheClipboardAlone)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own words"));
    const Incident pinned = listed("101", "Checkout is failing for EU customers", status("st-live", "Investigating", "live"), 4);
    store->setPinnedIncident(pinned, QList<Event>{}, false);
    settle();
    ASSERT_EQ(controller->viewModel()->contentType().kind(), ContentType::Kind::pinning);
    QWidget *reference = shown(QStringLiteral("incidentRef-INC-101"));
    ASSERT_NE(reference, nullptr);

    // The press opens the incident; the copyable reference that glides under the pointer does
    // not take the same click.
    clickAt(centreOf(reference));
    ASSERT_EQ(controller->viewModel()->status(), IslandStatus::opened);
    ASSERT_EQ(controller->viewModel()->contentType().kind(), ContentType::Kind::incidentDetail);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's own words"));

    // A click of its own on the shown reference copies it.
    QWidget *copyable = shown(QStringLiteral("incidentRef-INC-101"));
    ASSERT_NE(qobject_cast<IncidentReferenceLabel *>(copyable), nullptr);
    click(copyable);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("INC-101"));
    EXPECT_EQ(controller->viewModel()->status(), IslandStatus::opened);
}

TEST_F(IslandOnX11Clicks, TooltipsNearTheEdgesAreNotCut)
{
    clickAt(notchCentre());
    QWidget *gear = shown(QStringLiteral("gearButton"));
    ASSERT_NE(gear, nullptr);
    moveTo(centreOf(gear));
    settle();
    TooltipHost *host = TooltipHost::find(gear);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->currentText(), QStringLiteral("Open settings"));
    QTest::qWait(250); // the bubble's fade-in
    const QImage image = shot(QStringLiteral("tooltip-gear"));
    // The bubble in the shot's coordinates; it reaches past the body's edge.
    const QRectF bubble = host->currentBubbleRect().translated(controller->view()->mapTo(controller->window(),
                                                                                          QPoint(0, 0)) + QPoint(40, 0));
    const QRectF body = controller->view()->bodyRect().translated(QPointF(40, 0));
    ASSERT_GT(bubble.right(), body.right() - 2);
    // Its fill shows at both ends, and its text all the way to the last letter.
    for (const QPointF p : {QPointF(bubble.left() + 3, bubble.center().y()), QPointF(bubble.right() - 3, bubble.center().y())}) {
        const QColor c = image.pixelColor(p.toPoint());
        EXPECT_NEAR(c.lightness(), Tokens::color(ColorToken::surfaceSecondary).lightness(), 12) << p.x();
    }
    EXPECT_GT(lightest(image, QRectF(bubble.right() - 16, bubble.top() + 3, 8, bubble.height() - 6).toRect()), 150);

    // Leaving the gear hides it.
    moveTo(QPoint(10, 600));
    settle();
    EXPECT_FALSE(host->isShowingBubble());
}

Incident describedIncident(const QString &id, const QString &summary)
{
    Incident incident = listed(id, "Checkout is failing for EU customers", status("st-live", "Investigating", "live"), 4);
    incident.summary = TextDocument{};
    incident.summary->markdown = summary;
    return incident;
}

TEST_F(IslandOnX11Clicks, DescriptionsFitAndViewMoreShowsTheWholeText)
{
    clickAt(notchCentre());
    ASSERT_EQ(controller->viewModel()->status(), IslandStatus::opened);

    // A short description: the page ends right below it, with only the page's insets (8 above
    // the "Debug in" slot, 4 and 12 below the page).
    controller->viewModel()->selectIncident(describedIncident(
        QStringLiteral("201"), QStringLiteral("Checkout requests in the EU region fail with a gateway timeout since "
                                              "the deploy of the payments service; the team is on it.")));
    settle();
    auto *detail = qobject_cast<IncidentDetailView *>(controller->view()->page());
    ASSERT_NE(detail, nullptr);
    ExpandableText *text = detail->islandContent()->description();
    shot(QStringLiteral("detail-short-description"));
    const QRect shortText(text->mapTo(controller->view(), QPoint(0, 0)), text->size());
    EXPECT_FALSE(text->showsToggle());
    EXPECT_LE(controller->view()->bodyRect().bottom() - (shortText.bottom() + 1), 24);
    EXPECT_EQ(text->height(), text->heightForWidth(text->width()));

    // A long one: three lines and "View more"; the click shows every line and "View less",
    // all inside the body.
    const QString longText = QStringLiteral(
        "Checkout requests in the EU region fail with a gateway timeout since the 17:40 deploy of the payments "
        "service. The database pool is saturated and requests queue for several seconds before they fail. "
        "Rolling back did not help, so the team is failing over to the second region while the replicas "
        "catch up. Customers see an error page and their carts are kept. Next update in thirty minutes, or "
        "earlier if the failover completes.");
    controller->viewModel()->selectIncident(describedIncident(QStringLiteral("202"), longText));
    settle();
    detail = qobject_cast<IncidentDetailView *>(controller->view()->page());
    ASSERT_NE(detail, nullptr);
    text = detail->islandContent()->description();
    ASSERT_TRUE(text->showsToggle());
    shot(QStringLiteral("detail-long-description"));
    const int collapsedHeight = text->height();

    click(text->toggleButton());
    ASSERT_EQ(controller->viewModel()->contentType().kind(), ContentType::Kind::incidentDetailExpanded);
    ASSERT_TRUE(text->isExpanded());
    const QImage expanded = shot(QStringLiteral("detail-view-more"));
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_GT(text->height(), collapsedHeight + 30);
    const QRect toggle(text->toggleButton()->mapTo(controller->view(), QPoint(0, 0)), text->toggleButton()->size());
    EXPECT_EQ(text->toggleButton()->text(), QStringLiteral("View less"));
    EXPECT_TRUE(controller->view()->bodyRect().contains(QRectF(toggle)));
    EXPECT_EQ(QRectF(xFrame()), expectedFrame());
    EXPECT_GE(xFrame().height(), controller->view()->bodyRect().bottom());
    Q_UNUSED(expanded);

    // "View less" is reachable and folds the text again.
    click(text->toggleButton());
    EXPECT_EQ(controller->viewModel()->contentType().kind(), ContentType::Kind::incidentDetail);
    EXPECT_EQ(text->height(), collapsedHeight);
}

// How the island meets the X server in a focus case.
enum class FocusSetting {
    noWindowManager,
    windowManager,
    // Bypassing a window manager, as on a Wayland desktop's X server (XWayland).
    bypassingWindowManager,
};

std::string focusSettingName(FocusSetting setting)
{
    switch (setting) {
    case FocusSetting::noWindowManager: return "none";
    case FocusSetting::windowManager: return "openbox";
    case FocusSetting::bypassingWindowManager: return "openboxBypassed";
    }
    return {};
}

// The focus stays with the user's window (a second X client that holds it), with and without a
// window manager, and with the island bypassing it; the island takes it only while its search
// field is edited and gives it back.
class IslandOnX11Focus : public IslandOnX11Clicks, public ::testing::WithParamInterface<FocusSetting> {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X server (run as island_xvfb)";
        if (GetParam() == FocusSetting::bypassingWindowManager)
            platform::X11DesktopHints::setXWaylandForTesting(true);
        if (GetParam() != FocusSetting::noWindowManager) {
            showDesktop = false;
            windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            ASSERT_TRUE(windowManager.waitForStarted(120000)) << "openbox is not installed";
            // This openbox's own pid on the root window: the one before it may have left its
            // properties behind.
            const QByteArray announced = "= " + QByteArray::number(windowManager.processId());
            ASSERT_TRUE(QTest::qWaitFor([&announced] {
                QProcess xprop;
                xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_OPENBOX_PID")});
                return xprop.waitForFinished(120000) && xprop.readAll().trimmed().endsWith(announced);
            }, 120000));
            // It announces itself before it has finished taking over the screen.
            QTest::qWait(1000);
        }
        IslandOnX11Clicks::SetUp();
        // The user's window: another X client, holding the keyboard focus.
        userApp.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("300x200+100+400")});
        ASSERT_TRUE(userApp.waitForStarted(120000));
        QString id;
        ASSERT_TRUE(xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), QStringLiteral("^xlogo$")}, &id));
        userWindow = id.section(u'\n', 0, 0).toUInt();
        ASSERT_NE(userWindow, 0u);
        ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(userWindow)}));
        settle();
        ASSERT_EQ(platform::X11Focus::focusedWindow(), userWindow);
    }
    void TearDown() override
    {
        for (QProcess *process : {&userApp, &windowManager}) {
            if (process->state() != QProcess::NotRunning) {
                // Let it end in its own time (a window manager clears its root properties).
                process->terminate();
                if (!process->waitForFinished(120000))
                    process->kill();
                process->waitForFinished(120000);
            }
        }
        IslandOnX11Clicks::TearDown();
        platform::X11DesktopHints::setXWaylandForTesting(std::nullopt);
    }
    // Whether the X server has the island's window as one that no window manager handles.
    bool islandBypassesWindowManager() const
    {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"),
                       {QStringLiteral("-id"), QString::number(platform::X11Focus::windowOf(controller->window()))});
        return xwininfo.waitForFinished(120000) && xwininfo.readAll().contains("Override Redirect State: yes");
    }
    bool islandHoldsFocus() const
    {
        return platform::X11Focus::isFocusedWithin(platform::X11Focus::windowOf(controller->window()));
    }

    QProcess windowManager;
    QProcess userApp;
    quint32 userWindow = 0;
};

TEST_P(IslandOnX11Focus, ClicksLeaveTheFocusAloneAndTheSearchFieldGivesItBack)
{
    auto *window = static_cast<IslandWindow *>(controller->window());
    EXPECT_FALSE(window->acceptsFocus());
    EXPECT_EQ(islandBypassesWindowManager(), GetParam() == FocusSetting::bypassingWindowManager);

    // A click on the notch opens the island; the focus stays where it was.
    clickAt(notchCentre());
    ASSERT_EQ(controller->viewModel()->status(), IslandStatus::opened);
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(platform::X11Focus::focusedWindow(), userWindow);
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);

    // A click on the list's filter trigger, inside the island, does too.
    click(list()->filterTrigger());
    ASSERT_TRUE(store->isFilterDropdownOpen());
    EXPECT_EQ(platform::X11Focus::focusedWindow(), userWindow);
    click(controller->view()->tapCatcher());
    ASSERT_FALSE(store->isFilterDropdownOpen());

    // The search field takes the focus while it is edited: typed keys reach it.
    QLineEdit *field = list()->searchBar()->field();
    click(field);
    EXPECT_TRUE(window->acceptsFocus());
    if (GetParam() == FocusSetting::bypassingWindowManager) {
        // Bypassing the window manager (a Wayland desktop's), the focus stays with the user's
        // window and the field holds the keyboard while it is edited.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QWidget::keyboardGrabber() == field; }, 120000));
        EXPECT_EQ(platform::X11Focus::focusedWindow(), userWindow);
    } else {
        EXPECT_TRUE(QTest::qWaitFor([&] { return islandHoldsFocus() && field->hasFocus(); }, 120000));
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    }
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("pay")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QStringLiteral("pay"); }, 120000)) << field->text().toStdString();

    // Closing the island ends the editing: the user's window has the focus again.
    clickAt(notchCentre());
    ASSERT_EQ(controller->viewModel()->status(), IslandStatus::closed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return platform::X11Focus::focusedWindow() == userWindow; }, 120000));
    EXPECT_FALSE(window->acceptsFocus());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);

    // The collapsed bar, clicked again, keeps its hands off the focus as well.
    clickAt(notchCentre());
    ASSERT_EQ(controller->viewModel()->status(), IslandStatus::opened);
    clickAt(notchCentre());
    ASSERT_EQ(controller->viewModel()->status(), IslandStatus::closed);
    EXPECT_EQ(platform::X11Focus::focusedWindow(), userWindow);
}

// A page's prompt is answered by a real click while one of the app's dialogs is open (the
// factory-reset confirmation, the folder chooser), with and without a window manager: no dialog
// of the app blocks the island.
TEST_P(IslandOnX11Focus, APromptIsAnsweredWhileADialogIsOpen)
{
    struct Case {
        const char *name;
        std::function<void(std::function<void()> answered)> open; // shows the dialog, returns at once
    };
    const Case cases[] = {
        {"factory-reset confirmation",
         [](std::function<void()> answered) {
             DialogHelper::showConfirmation(QStringLiteral("Factory reset Quellix"),
                                            QStringLiteral("This will reset Quellix to factory settings. Are you sure?"),
                                            {QStringLiteral("Cancel"), QStringLiteral("Factory reset")},
                                            DialogHelper::AlertStyle::warning, 1, true,
                                            [answered](int) { answered(); });
         }},
        {"folder chooser",
         [](std::function<void()> answered) {
             platform::DirectoryRequest request;
             request.prompt = QStringLiteral("Choose");
             request.message = QStringLiteral("Choose the folder the agent starts in");
             platform::Dialogs::instance().openDirectoryChooser(request,
                                                                [answered](std::optional<QString>) { answered(); });
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("esc-dialog-%1").arg(++n);
        showPrompt(id);
        auto *prompt = qobject_cast<EscalationPromptView *>(controller->view()->page());
        ASSERT_NE(prompt, nullptr);
        QPushButton *unavailable = prompt->button(EscalationPromptButton::unavailable);
        ASSERT_NE(unavailable, nullptr);
        const qsizetype before = escalations->calls.size();

        bool answered = false;
        c.open([&answered] { answered = true; });
        QPointer<QWidget> dialog;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && (qobject_cast<QMessageBox *>(top) || qobject_cast<QFileDialog *>(top)))
                    dialog = top;
            }
            return dialog && QTest::qWaitForWindowExposed(dialog, 100);
        }, 120000));
        QTest::qWait(300); // a window manager settles the dialog's place and focus
        clickAt(centreOf(unavailable));
        const bool answeredWhileOpen =
            QTest::qWaitFor([&] { return escalations->calls.size() > before; }, 120000) && dialog && dialog->isVisible();
        if (dialog)
            static_cast<QDialog *>(dialog.data())->reject();
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered && dialog.isNull(); }, 120000)) << "the dialog outlived its close";
        EXPECT_TRUE(answeredWhileOpen) << "the click on the prompt did nothing while the dialog was open";
        ASSERT_GT(escalations->calls.size(), before);
        EXPECT_EQ(escalations->calls.at(before).escalationId, id);
        EXPECT_EQ(escalations->calls.at(before).action, EscalationAction::nack);
        settle();
    }
}

TEST_P(IslandOnX11Focus, TheFolderChooserHangsSixteenPointsBelowTheIslandFrameAndAll)
{
    // The chooser's outer frame (a window manager's title bar included) starts 16 points below
    // the island's window, centred on its screen.
    const QRect island = xFrame();
    const QRect screen = controller->window()->screen()->geometry();
    QRect outer;
    ModalWatch<QFileDialog> watch([&](QFileDialog *dialog) {
        const QPointer<QFileDialog> chooser(dialog);
        // The window manager frames it after it is mapped; the chooser moves once it knows. The
        // frame is read until it is in place (minutes allowed: a loaded machine frames it late).
        QTimer::singleShot(300, watch.context(), [&, chooser] {
            const auto measure = [&] {
                if (!chooser)
                    return true;
                const QRect client = platform::X11DesktopHints::frameOf(chooser);
                QProcess xprop;
                xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(chooser->winId()),
                                                      QStringLiteral("_NET_FRAME_EXTENTS")});
                xprop.waitForFinished(120000);
                const QString extents = QString::fromUtf8(xprop.readAll());
                // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom", or none without one.
                int left = 0, right = 0, top = 0, bottom = 0;
                const QStringList values = extents.section(u'=', 1).split(u',', Qt::SkipEmptyParts);
                if (values.size() == 4) {
                    left = values[0].trimmed().toInt();
                    right = values[1].trimmed().toInt();
                    top = values[2].trimmed().toInt();
                    bottom = values[3].trimmed().toInt();
                }
                outer = client.adjusted(-left, -top, right, bottom);
                return std::abs(outer.top() - (island.bottom() + 1) - 16) <= 1
                    && std::abs(outer.center().x() - screen.center().x()) <= 2;
            };
            (void)QTest::qWaitFor(measure, 120000);
            if (!chooser)
                return;
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                screenshotPath(QStringLiteral("folder-chooser-") + QString::fromStdString(focusSettingName(GetParam()))));
            chooser->reject();
        });
    });
    bool answered = false;
    WorkspaceDirectoryPicker::choose(std::nullopt, [&answered](std::optional<QString>) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    ASSERT_TRUE(watch.seen());
    ASSERT_TRUE(outer.isValid());
    EXPECT_NEAR(outer.top() - (island.bottom() + 1), 16, 1)
        << "chooser frame " << outer.top() << ", island bottom " << island.bottom() + 1;
    EXPECT_NEAR(outer.center().x(), screen.center().x(), 2);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAWindowManager, IslandOnX11Focus,
                         ::testing::Values(FocusSetting::noWindowManager, FocusSetting::windowManager,
                                           FocusSetting::bypassingWindowManager),
                         [](const ::testing::TestParamInfo<FocusSetting> &info) {
                             return focusSettingName(info.param);
                         });

} // namespace
