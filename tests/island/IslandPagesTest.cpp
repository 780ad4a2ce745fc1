#include "design/Dropdown.h"
#include "design/ExpandableText.h"
#include "design/IslandHeaderBar.h"
#include "design/Spring.h"
#include "design/Tooltip.h"
#include "island/IslandPages.h"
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
#include "support/RefreshAndWait.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "views/EscalationPromptView.h"
#include "views/EventExpandedView.h"
#include "views/HypothesisExpandedView.h"
#include "views/IncidentContentView.h"
#include "views/IncidentDetailView.h"
#include "views/IncidentDetailViewModel.h"
#include "views/IncidentTeamDropdown.h"
#include "views/IncidentsListView.h"
#include "base/AgentPreference.h"
#include "base/HomeDirectory.h"
#include "base/TerminalPreference.h"
#include "integrations/IntegrationState.h"
#include "island/IslandWindow.h"
#include "views/DebugInButton.h"
#include "views/DebugInButtonModel.h"
#include "views/IntegrationStateSource.h"
#include "views/WorkspaceDirectoryPicker.h"

#include <QDir>
#include <QFile>
#include <QScreen>

#include <QApplication>
#include <QEasingCurve>
#include <cmath>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;

namespace {

Escalation linkedEscalation(const QString &id)
{
    Escalation escalation = makeEscalation(id);
    escalation.incident = makeIncident(QStringLiteral("inc-9"), QStringLiteral("INC-9"));
    escalation.canAcknowledge = true;
    return escalation;
}

class IslandPagesTest : public LoggingFixture {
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
        view->resize(800, 700);
        view->show();
        settle();
    }
    void TearDown() override
    {
        view.reset();
        model.reset();
        LoggingFixture::TearDown();
    }
    // Lets every animation and phase timing end.
    void settle()
    {
        QApplication::processEvents();
        timers->advance(2s);
        QApplication::processEvents();
    }
    void press(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }
    // Lets a size change pass up through every layout between a page's text and the body (one
    // posted request per level), and the motion end.
    void layOut()
    {
        settle();
        QTest::qWait(50);
        settle();
        // On a loaded machine a level's request can come late: until the body has held its
        // height for three looks in a row.
        QElapsedTimer waited;
        waited.start();
        for (int still = 0; still < 3 && waited.elapsed() < 20000;) {
            const qreal before = view->bodyRect().height();
            QTest::qWait(50);
            settle();
            still = view->bodyRect().height() == before ? still + 1 : 0;
        }
    }
    // Waits for the recording repository's answers (they arrive on a Qt timer).
    void waitForAnswers()
    {
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(5);
            timers->advance(1ms);
        }
    }

    ScopedTempHome home;
    FakePointerSource pointer;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<PinByIdRepository> incidents = std::make_shared<PinByIdRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    std::shared_ptr<RecordingEscalationRepository> escalations = std::make_shared<RecordingEscalationRepository>();
    std::shared_ptr<NotificationHandler> handler = NotificationHandler::create(escalations, store, timers);
    WindowPhaseController phases{timers};
    std::shared_ptr<IslandViewModel> model;
    std::unique_ptr<IslandView> view;
};

TEST_F(IslandPagesTest, EachContentHostsItsPage)
{
    Event hypothesis = makeEvent(QStringLiteral("ev-h"), EventType::investigationHypothesisUpdate);
    struct Case {
        const char *name;
        ContentType content;
        const char *pageClass; // null: no page
    };
    const Incident incident = makeIncident(QStringLiteral("inc-1"));
    const Case cases[] = {
        {"incidents", ContentType::incidents(), "quellix::IncidentsListView"},
        {"detail", ContentType::incidentDetail(IncidentHeaderInfo(incident)), "quellix::IncidentDetailView"},
        {"detail expanded", ContentType::incidentDetailExpanded(IncidentHeaderInfo(incident)),
         "quellix::IncidentDetailView"},
        {"escalation", ContentType::escalationPrompt(linkedEscalation("esc-1")), "quellix::EscalationPromptView"},
        {"event", ContentType::eventExpanded(incident, makeEvent("ev-1")), "quellix::EventExpandedView"},
        {"hypothesis", ContentType::eventExpanded(incident, hypothesis), "quellix::HypothesisExpandedView"},
        {"menu (stub)", ContentType::menu(), "QLabel"},
        {"welcome (stub)", ContentType::welcome(), "QLabel"},
        {"pinning", ContentType::pinning(incident), nullptr},
    };
    IslandPages::Context context{model, nullptr, timers, {}, {}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        const IslandPage page = IslandPages::build(c.content, context, &parent);
        if (!c.pageClass) {
            EXPECT_EQ(page.root, nullptr);
            continue;
        }
        ASSERT_NE(page.page, nullptr);
        EXPECT_STREQ(page.page->metaObject()->className(), c.pageClass);
        EXPECT_TRUE(page.root->isAncestorOf(page.page));
        // Every page is at most the body's width and its frame's cap.
        EXPECT_LE(page.root->sizeHint().width(), 522);
        EXPECT_LE(page.root->sizeHint().height(), 604);
    }
}

TEST_F(IslandPagesTest, TheTwoDetailCasesShareOnePageAndItsDescriptionFlagNavigates)
{
    const Incident incident = makeIncident(QStringLiteral("inc-1"));
    model->open();
    model->selectIncident(incident);
    settle();
    QWidget *page = view->page();
    ASSERT_NE(qobject_cast<IncidentDetailView *>(page), nullptr);

    // The page asks for its description to open: the content switches, the page stays.
    emit static_cast<IncidentDetailView *>(page)->descriptionExpandedChanged(true);
    EXPECT_EQ(model->contentType().kind(), ContentType::Kind::incidentDetailExpanded);
    QApplication::processEvents();
    EXPECT_EQ(view->page(), page);

    // Another incident is another page.
    model->selectIncident(makeIncident(QStringLiteral("inc-2")));
    settle();
    EXPECT_NE(view->page(), nullptr);
    EXPECT_EQ(qobject_cast<IncidentDetailView *>(view->page())->viewModel()->incidentId(), "inc-2");
}

TEST_F(IslandPagesTest, TheDetailPageFitsItsDescriptionCollapsedAndExpanded)
{
    const auto described = [](const QString &id, const QString &summary) {
        Incident incident = makeIncident(id);
        incident.summary = TextDocument{};
        incident.summary->markdown = summary;
        return incident;
    };
    const auto textOf = [&]() -> ExpandableText * {
        auto *detail = qobject_cast<IncidentDetailView *>(view->page());
        return detail ? detail->islandContent()->description() : nullptr;
    };
    // How far the body reaches below the description (or its toggle): only the page's insets,
    // 8 above the "Debug in" slot, 4 and 12 below the page.
    const auto spaceBelow = [&](const QWidget *w) {
        return view->bodyRect().bottom() - QRectF(QPointF(w->mapTo(view.get(), QPoint(0, 0))), QSizeF(w->size())).bottom();
    };
    model->open();
    settle();

    // Short texts of one and two lines end right above the page's bottom insets.
    for (const QString &summary :
         {QStringLiteral("Payments are retried twice."),
          QStringLiteral("Checkout requests in the EU region fail with a gateway timeout since the deploy of the "
                         "payments service; the team is on it.")}) {
        SCOPED_TRACE(summary.toStdString());
        model->selectIncident(described(QStringLiteral("inc-") + QString::number(summary.size()), summary));
        layOut();
        ExpandableText *text = textOf();
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(text->showsToggle());
        EXPECT_EQ(text->height(), text->heightForWidth(text->width()));
        EXPECT_LE(spaceBelow(text), 24);
    }

    // A long text: "View more" grows the page to hold every line and "View less" below them.
    QString longText;
    for (int i = 0; i < 12; ++i)
        longText += QStringLiteral("Sentence %1 of a long description that wraps over many lines. ").arg(i);
    model->selectIncident(described(QStringLiteral("inc-long"), longText));
    layOut();
    ExpandableText *text = textOf();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->showsToggle());
    const qreal collapsedBody = view->bodyRect().height();
    emit text->expandRequested(true);
    layOut();
    ASSERT_EQ(model->contentType().kind(), ContentType::Kind::incidentDetailExpanded);
    EXPECT_EQ(text->height(), text->heightForWidth(text->width()));
    EXPECT_GT(view->bodyRect().height(), collapsedBody + 60);
    EXPECT_EQ(text->toggleButton()->text(), QStringLiteral("View less"));
    EXPECT_TRUE(text->toggleButton()->isVisible());
    EXPECT_GE(spaceBelow(text->toggleButton()), 0);
    EXPECT_LE(spaceBelow(text), 24);
    // The island is measured at that size.
    EXPECT_EQ(model->measuredContentSize(), QSizeF(view->bodyRect().size()));

    emit text->expandRequested(false);
    layOut();
    EXPECT_NEAR(view->bodyRect().height(), collapsedBody, 1);
}

TEST_F(IslandPagesTest, ARowOfTheListOpensTheIncident)
{
    model->open();
    settle();
    auto *list = qobject_cast<IncidentsListView *>(view->page());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->onSelectIncident);
    list->onSelectIncident(makeIncident(QStringLiteral("inc-5"), QStringLiteral("INC-5")));
    EXPECT_EQ(model->contentType(), ContentType::incidentDetail(IncidentHeaderInfo(
                                        makeIncident(QStringLiteral("inc-5"), QStringLiteral("INC-5")))));
    EXPECT_TRUE(analytics->names().contains(QStringLiteral("incident.viewed")));
}

TEST_F(IslandPagesTest, TheEscalationPromptsAnswersReachTheServiceAndClearThePage)
{
    handler->showEscalationPrompt(linkedEscalation("esc-1"));
    settle();
    ASSERT_EQ(model->status(), IslandStatus::opened);
    auto *prompt = qobject_cast<EscalationPromptView *>(view->page());
    ASSERT_NE(prompt, nullptr);
    QPushButton *unavailable = prompt->button(EscalationPromptButton::unavailable);
    ASSERT_NE(unavailable, nullptr);

    press(unavailable);
    waitForAnswers();
    ASSERT_EQ(escalations->calls.size(), 1);
    EXPECT_EQ(escalations->calls[0].escalationId, "esc-1");
    EXPECT_EQ(escalations->calls[0].action, EscalationAction::nack);
    // Recorded: the pipeline clears the escalation and the island closes.
    settle();
    EXPECT_EQ(handler->activeEscalation(), std::nullopt);
    EXPECT_EQ(model->status(), IslandStatus::closed);
    EXPECT_EQ(view->page(), nullptr);
}

TEST_F(IslandPagesTest, TheAcknowledgeMenuOpensAtTheChevronAndAcknowledges)
{
    handler->showEscalationPrompt(linkedEscalation("esc-2"));
    settle();
    auto *prompt = qobject_cast<EscalationPromptView *>(view->page());
    ASSERT_NE(prompt, nullptr);
    ASSERT_NE(prompt->chevronButton(), nullptr);

    press(prompt->chevronButton());
    ASSERT_TRUE(view->isAckDropdownOpen());
    ASSERT_NE(view->ackDropdown(), nullptr);
    ASSERT_NE(view->tapCatcher(), nullptr);
    // Placed right-aligned under the split button, and counted as part of the island.
    const QRect split(prompt->mapTo(view.get(), prompt->splitButtonFrame().topLeft()),
                      prompt->splitButtonFrame().size());
    const QRect menu = view->ackDropdown()->geometry();
    EXPECT_EQ(menu.right(), split.right());
    EXPECT_EQ(menu.top(), split.bottom() + 1 + 4);
    EXPECT_EQ(menu.width(), 160);
    EXPECT_EQ(model->dropdownFrameInWindow(), QRectF(menu));

    ASSERT_EQ(view->ackDropdown()->sections().size(), 1);
    const DropdownMenuItem item = view->ackDropdown()->sections()[0].items.value(0);
    EXPECT_EQ(item.title, "Acknowledge");
    item.action();
    QApplication::processEvents();
    EXPECT_FALSE(view->isAckDropdownOpen());
    EXPECT_EQ(view->ackDropdown(), nullptr);
    EXPECT_EQ(model->dropdownFrameInWindow(), QRectF());
    waitForAnswers();
    ASSERT_EQ(escalations->calls.size(), 1);
    EXPECT_EQ(escalations->calls[0].action, EscalationAction::ack);
}

TEST_F(IslandPagesTest, TheTeamFilterListOpensFromTheStoreAndClosesOnATapNavigationOrClose)
{
    model->open();
    settle();
    ASSERT_NE(qobject_cast<IncidentsListView *>(view->page()), nullptr);

    struct Case {
        const char *name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"tap on the body", [&] { press(view->tapCatcher()); }},
        {"navigation", [&] { model->navigateToMenu(); }},
        {"island closes", [&] { model->close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (model->status() != IslandStatus::opened || model->contentType() != ContentType::incidents()) {
            model->open();
            model->deselectIncident();
            settle();
        }
        store->setFilterDropdownOpen(true);
        QApplication::processEvents();
        ASSERT_NE(view->teamDropdown(), nullptr);
        ASSERT_NE(view->tapCatcher(), nullptr);
        EXPECT_TRUE(view->teamDropdown()->isVisible());
        EXPECT_NE(model->dropdownFrameInWindow(), QRectF());
        // The list lies below the filter trigger.
        const auto *list = qobject_cast<IncidentsListView *>(view->page());
        ASSERT_NE(list, nullptr);
        EXPECT_GT(view->teamDropdown()->geometry().top(), list->mapTo(view.get(), QPoint(0, 0)).y());

        c.close();
        QApplication::processEvents();
        EXPECT_FALSE(store->isFilterDropdownOpen());
        EXPECT_EQ(view->teamDropdown(), nullptr);
        EXPECT_EQ(view->tapCatcher(), nullptr);
        EXPECT_EQ(model->dropdownFrameInWindow(), QRectF());
    }
}

TEST_F(IslandPagesTest, AChosenTeamFilterClosesTheListFirst)
{
    model->open();
    settle();
    store->setFilterDropdownOpen(true);
    QApplication::processEvents();
    ASSERT_NE(view->teamDropdown(), nullptr);
    ASSERT_TRUE(view->teamDropdown()->onSelect);
    QSignalSpy filterChanged(store.get(), &IncidentState::selectedFilterChanged);
    view->teamDropdown()->onSelect(IncidentTeamFilter::team(QStringLiteral("t-1")));
    EXPECT_FALSE(store->isFilterDropdownOpen());
    QApplication::processEvents();
    EXPECT_EQ(view->teamDropdown(), nullptr);
    EXPECT_EQ(store->selectedFilter(), IncidentTeamFilter::team(QStringLiteral("t-1")));
}

TEST_F(IslandPagesTest, TheEventCardOpensTheIncidentOrClosesWithoutTrackingADismissal)
{
    const Incident incident = makeIncident(QStringLiteral("inc-3"), QStringLiteral("INC-3"));
    store->setPinnedIncident(incident, QList<Event>{}, false);
    handler->showEventNotification(incident, makeEvent("ev-1"));
    settle();
    auto *card = qobject_cast<EventExpandedView *>(view->page());
    ASSERT_NE(card, nullptr);

    card->onView();
    EXPECT_EQ(model->contentType().kind(), ContentType::Kind::incidentDetail);
    EXPECT_EQ(model->contentType().headerInfo().id, "inc-3");

    handler->showEventNotification(incident, makeEvent("ev-2"));
    settle();
    card = qobject_cast<EventExpandedView *>(view->page());
    ASSERT_NE(card, nullptr);
    card->onDismiss();
    settle();
    EXPECT_EQ(model->status(), IslandStatus::closed);
    EXPECT_FALSE(analytics->names().contains(QStringLiteral("event_notification.dismissed")));
}

TEST_F(IslandPagesTest, OpeningSpringsTheBodyAndFadesThePageInThenStopsTicking)
{
    const QRectF collapsed = view->drawnBodyRect();
    model->open();
    QApplication::processEvents();
    ASSERT_TRUE(view->isAnimating());
    // The first frame is one frame (16 ms) into the page's spring (response 0.35, critically
    // damped): barely visible, just grown from 0.8.
    const double firstFrame = Spring{0.35, 1.0}.value(0.016);
    EXPECT_NEAR(view->pageOpacity(), firstFrame, 1e-9);
    EXPECT_NEAR(view->pageScale(), 0.8 + 0.2 * firstFrame, 1e-9);
    EXPECT_LT(view->pageOpacity(), 0.05);
    timers->advance(100ms);
    // Part way: larger than the collapsed bar, smaller than the opened body.
    const QRectF midway = view->drawnBodyRect();
    EXPECT_GT(midway.width(), collapsed.width());
    EXPECT_LT(midway.height(), view->bodyRect().height());
    EXPECT_GT(view->pageOpacity(), 0);
    EXPECT_GT(view->pageScale(), 0.8);
    EXPECT_LT(view->pageScale(), 1);

    timers->advance(2s);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->drawnBodyRect(), view->bodyRect());
    EXPECT_EQ(view->pageOpacity(), 1);
    EXPECT_EQ(view->pageScale(), 1);
    EXPECT_EQ(view->page()->parentWidget()->graphicsEffect(), nullptr);
    EXPECT_EQ(timers->pendingCount(), 0);
}

TEST_F(IslandPagesTest, TheOpeningSpringKeepsToRealTimeThroughLateAndIrregularFrames)
{
    // A busy main thread: every timer fires late, by a different amount.
    const QList<std::chrono::milliseconds> lateness{11ms, 37ms, 4ms, 23ms};
    const double maxGap = (16 + 37) / 1000.0; // the longest wait between two frames, in seconds
    timers->setLateness(lateness);
    const double h0 = view->drawnBodyRect().height();
    const auto start = timers->now();
    model->open();
    QApplication::processEvents();
    const double h1 = view->bodyRect().height();
    ASSERT_GT(h1, h0 + 50);
    const Spring spring = Spring::islandOpen(); // response 0.42, damping fraction 0.8
    const auto shown = [&] { return (view->drawnBodyRect().height() - h0) / (h1 - h0); };
    // The spring's value somewhere in the seconds [from, to], sampled finely (it overshoots).
    const auto range = [&](double from, double to) {
        double lo = 2, hi = -2;
        for (double t = std::max(0.0, from); t <= to + 1e-9; t += 0.0005) {
            lo = std::min(lo, spring.value(t));
            hi = std::max(hi, spring.value(t));
        }
        return std::pair{lo - 0.002, hi + 0.002}; // a pixel of rounding in the rectangles
    };

    // The first frame drawn after the start is one frame in, not the closed island again.
    EXPECT_NEAR(shown(), spring.value(0.016), 0.01);
    for (const double at : {0.05, 0.12, 0.2, 0.3, 0.45}) {
        timers->advance(std::chrono::milliseconds(qint64(at * 1000)) - std::chrono::duration_cast<std::chrono::milliseconds>(timers->now() - start));
        // Drawn at the last frame, at most one late frame ago, one frame ahead of the start.
        const auto [lo, hi] = range(at - maxGap + 0.016, at + 0.016);
        EXPECT_GE(shown(), lo) << "at " << at << " s";
        EXPECT_LE(shown(), hi) << "at " << at << " s";
    }
    EXPECT_GT(shown(), 1.0); // it overshoots on its way in

    // It comes to rest with the first frame past its settling time (less the one frame shown at
    // the start), not after as many frames as 16 ms steps would need.
    const auto settle = spring.settlingDuration() - 16ms;
    timers->advance(settle - 1ms - std::chrono::duration_cast<std::chrono::milliseconds>(timers->now() - start));
    EXPECT_TRUE(view->isAnimating());
    timers->advance(16ms + 37ms + 2ms);
    EXPECT_EQ(view->drawnBodyRect(), view->bodyRect());
    EXPECT_FALSE(view->isAnimating());
    timers->setLateness({});
}

TEST_F(IslandPagesTest, AnArrivingPageIsDrawnWithTheEventThatBroughtIt)
{
    // Paints of the view, counted without running the event loop.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    view->installEventFilter(&counter);
    ASSERT_EQ(model->status(), IslandStatus::closed);
    QSignalSpy pages(view.get(), &IslandView::pageChanged);
    handler->showEscalationPrompt(linkedEscalation("esc-7"));
    ASSERT_NE(qobject_cast<EscalationPromptView *>(view->page()), nullptr);
    EXPECT_GE(counter.paints, 1); // not left to Qt's wait for more updates
    // The island opened straight onto the prompt: no list was built on the way.
    EXPECT_EQ(pages.size(), 1);
    view->removeEventFilter(&counter);
    handler->clearEscalation(QStringLiteral("esc-7"));
    settle();
}

TEST_F(IslandPagesTest, WarmingUpThePromptLeavesNothingBehindAndRecordsNothing)
{
    model->open();
    settle();
    QWidget *const page = view->page();
    const auto children = view->findChildren<QWidget *>().size();
    const auto windows = QApplication::topLevelWidgets().size();
    int paints = 0;
    struct PaintCounter : QObject {
        int *paints;
        explicit PaintCounter(int *p) : paints(p) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            *paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter(&paints);
    view->installEventFilter(&counter);

    view->warmUpPrompt();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(view->page(), page);
    EXPECT_EQ(view->findChildren<QWidget *>().size(), children);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_EQ(paints, 0); // nothing on screen changed
    EXPECT_EQ(model->status(), IslandStatus::opened);
    EXPECT_EQ(model->contentType().kind(), ContentType::Kind::incidents);
    timers->advance(10s);
    EXPECT_TRUE(escalations->calls.isEmpty()); // the warm-up prompts answered nothing
    view->removeEventFilter(&counter);
}

TEST_F(IslandPagesTest, ClosingFadesThePageOutOverAFewFramesAndReopeningDropsIt)
{
    model->open();
    settle();
    ASSERT_NE(view->page(), nullptr);

    model->close();
    QApplication::processEvents();
    // The page's widget and its handlers go at once; its picture stays to fade out.
    EXPECT_EQ(view->page(), nullptr);
    ASSERT_TRUE(view->hasLeavingPage());
    // One frame of the 0.15 s ease-out already shows.
    EXPECT_NEAR(view->leavingPageOpacity(), 1 - QEasingCurve(QEasingCurve::OutQuad).valueForProgress(16.0 / 150), 1e-9);
    timers->advance(80ms);
    // Easing out: more than half gone after half the 0.15 s.
    EXPECT_GT(view->leavingPageOpacity(), 0);
    EXPECT_LT(view->leavingPageOpacity(), 0.5);
    timers->advance(80ms);
    EXPECT_FALSE(view->hasLeavingPage());
    EXPECT_EQ(view->leavingPageOpacity(), 0);
    settle();
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(timers->pendingCount(), 0);

    // Opening again while the old page fades brings the new page in without the old picture.
    model->open();
    settle();
    model->close();
    QApplication::processEvents();
    timers->advance(32ms);
    ASSERT_TRUE(view->hasLeavingPage());
    model->open();
    QApplication::processEvents();
    EXPECT_FALSE(view->hasLeavingPage());
    EXPECT_NE(view->page(), nullptr);
    settle();
    EXPECT_FALSE(view->isAnimating());
}

TEST_F(IslandPagesTest, HeaderButtonsShowTheirTooltipsInAWindowOfTheirOwnAboveTheIsland)
{
    model->open();
    settle();
    auto *gear = view->headerBar()->findChild<QWidget *>(QStringLiteral("gearButton"));
    ASSERT_NE(gear, nullptr);
    ASSERT_TRUE(gear->isVisible());
    TooltipHost *host = TooltipHost::find(gear);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->parentWidget(), view.get()); // placed in the whole view, not the body

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(gear, &enter);
    timers->advance(400ms);
    EXPECT_TRUE(host->currentText().isEmpty());
    timers->advance(100ms);
    EXPECT_EQ(host->currentText(), QStringLiteral("Open settings"));
    EXPECT_TRUE(host->isShowingBubble());
    const QRectF anchor(gear->mapTo(view.get(), QPoint(0, 0)), gear->size());
    EXPECT_NEAR(host->currentBubbleRect().center().y(), anchor.bottom() + 20, 0.5);
    EXPECT_NEAR(host->currentBubbleRect().center().x(), anchor.center().x(), 0.5);
    // The bubble's window: a window of its own that holds the whole bubble, takes no focus and
    // lets clicks through to the island.
    QWidget *bubble = host->bubbleWindow();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->isWindow());
    EXPECT_TRUE(bubble->isVisible());
    const QRectF global(QPointF(view->mapToGlobal(host->currentBubbleRect().topLeft().toPoint())),
                        host->currentBubbleRect().size());
    EXPECT_TRUE(QRectF(bubble->geometry()).contains(global));
    EXPECT_TRUE(bubble->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(bubble->windowFlags().testFlag(Qt::WindowTransparentForInput));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(gear, &leave);
    EXPECT_TRUE(host->currentText().isEmpty());
    EXPECT_FALSE(host->isShowingBubble());
    EXPECT_FALSE(bubble->isVisible());
}

TEST_F(IslandPagesTest, TheEscalationGlowFadesInFromNothingForEachArrivingPrompt)
{
    handler->showEscalationPrompt(linkedEscalation("esc-3"));
    QApplication::processEvents();
    // One frame of the 1.2 s ease-in: all but nothing.
    EXPECT_NEAR(view->escalationGlowOpacity(), std::pow(0.016 / 1.2, 2), 1e-9);
    timers->advance(600ms);
    const double half = view->escalationGlowOpacity();
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 0.5); // easing in
    timers->advance(700ms);
    EXPECT_EQ(view->escalationGlowOpacity(), 1);

    model->navigateToMenu();
    QApplication::processEvents();
    EXPECT_EQ(view->escalationGlowOpacity(), 0);
    // The prompt's time-out would outlive the test.
    handler->clearEscalation(QStringLiteral("esc-3"));
    timers->advance(1ms);
}

TEST_F(IslandPagesTest, TheClosedBodySwellsUnderThePointerOnlyOffThePinnedBar)
{
    QWidget *body = view->findChild<QWidget *>(QStringLiteral("islandBody"));
    ASSERT_NE(body, nullptr);
    const auto hover = [&](bool over) {
        QEvent event(over ? QEvent::Enter : QEvent::Leave);
        QApplication::sendEvent(body, &event);
    };
    const QRectF rest = view->bodyRect();

    hover(true);
    EXPECT_TRUE(view->isAnimating());
    timers->advance(2s);
    const QRectF swollen = view->drawnBodyRect();
    EXPECT_NEAR(swollen.width(), rest.width() * 1.03, 0.01);
    EXPECT_NEAR(swollen.height(), rest.height() * 1.1, 0.01);
    EXPECT_EQ(swollen.top(), rest.top()); // it grows from its top centre
    EXPECT_NEAR(swollen.center().x(), rest.center().x(), 0.01);
    hover(false);
    timers->advance(2s);
    EXPECT_EQ(view->drawnBodyRect(), rest);

    // The pinned bar keeps its size under the pointer (before its hover delay opens it).
    store->setPinnedIncident(makeIncident(QStringLiteral("inc-1")), QList<Event>{}, false);
    settle();
    ASSERT_TRUE(model->contentType().isPinning());
    hover(true);
    EXPECT_FALSE(view->isAnimating());
    timers->advance(250ms);
    EXPECT_EQ(view->drawnBodyRect(), view->bodyRect());
    hover(false);
    EXPECT_EQ(timers->pendingCount(), 0);
}

} // namespace

namespace {

// The app's record of installed agents, as the surfaces reach it.
class RecordSource final : public IntegrationStateSource {
public:
    void refresh() override { record.refresh(); }
    IntegrationState *state() const override { return const_cast<IntegrationState *>(&record); }
    IntegrationState record;
};

// The island's view made again over the agents now in the test's home.
std::shared_ptr<RecordSource> viewWithAgents(std::unique_ptr<IslandView> &view,
                                             const std::shared_ptr<IslandViewModel> &model)
{
    auto source = std::make_shared<RecordSource>();
    EXPECT_TRUE(test::refreshAndWait(source->record));
    view.reset();
    view = std::make_unique<IslandView>(model, source);
    view->resize(800, 700);
    view->show();
    return source;
}

} // namespace

TEST_F(IslandPagesTest, TheDetailsAgentsMenuOpensUnderTheDebugInButtonAndClosesLikeTheOtherLists)
{
    // Claude Code and Codex carry the integration.
    writeTestFile(home.path(".claude.json"), R"({"mcpServers":{"quellix":{}}})");
    QDir().mkpath(home.path(".claude/skills/quellix"));
    writeTestFile(home.path(".codex/config.toml"), "[mcp_servers.quellix]\n");
    QDir().mkpath(home.path(".codex/skills/quellix"));
    const auto source = viewWithAgents(view, model);
    settle();

    const Incident incident = makeIncident(QStringLiteral("inc-1"), QStringLiteral("INC-1"));
    auto openDetail = [&] {
        model->open();
        model->selectIncident(incident);
        settle();
        auto *detail = qobject_cast<IncidentDetailView *>(view->page());
        return detail ? detail->findChild<DebugInButton *>() : nullptr;
    };
    DebugInButton *button = openDetail();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->agents(), (QList<DebugInIntegration>{DebugInIntegration::claudeCode, DebugInIntegration::codex}));
    EXPECT_EQ(view->debugInModel()->currentIncident()->id, "inc-1");

    press(button->chevronButton());
    ASSERT_EQ(view->debugInModel()->openMenu(), DebugInButtonModel::DebugMenu::main);
    ASSERT_NE(view->agentsDropdown(), nullptr);
    EXPECT_TRUE(view->agentsDropdown()->isVisible());
    ASSERT_NE(view->tapCatcher(), nullptr);
    // Under the button's group, 208 wide, left-aligned with the group as far as the island's
    // body allows (the group sits at the body's trailing edge, and is narrower than the list),
    // and counted as part of the island.
    const QRect group = button->groupFrameIn(view.get());
    const QRect menu = view->agentsDropdown()->geometry();
    const QRectF body = view->bodyRect();
    ASSERT_LT(group.width(), 208);
    EXPECT_EQ(menu.left(), std::min(group.left(), int(body.right()) - 208));
    EXPECT_LE(menu.right() + 1, body.right()) << "the list runs past the island's right edge";
    EXPECT_GE(menu.left(), body.left());
    EXPECT_EQ(menu.top(), group.bottom() + 1 + 4);
    EXPECT_EQ(menu.width(), 208);
    EXPECT_EQ(model->dropdownFrameInWindow(), QRectF(menu));
    QStringList ids;
    for (const DropdownSection &section : view->agentsDropdown()->sections())
        ids << section.id;
    EXPECT_EQ(ids, (QStringList{"main", "copy", "workspace"}));

    // The chevron again, a tap on the body, the island closing: each closes it.
    const std::function<void()> closers[] = {
        [&] { press(button->chevronButton()); },
        [&] { press(view->tapCatcher()); },
        [&] { model->close(); },
    };
    for (const auto &close : closers) {
        if (!view->debugInModel()->openMenu()) {
            button = openDetail();
            ASSERT_NE(button, nullptr);
            press(button->chevronButton());
            ASSERT_NE(view->agentsDropdown(), nullptr);
        }
        close();
        QApplication::processEvents();
        EXPECT_EQ(view->debugInModel()->openMenu(), std::nullopt);
        EXPECT_EQ(view->agentsDropdown(), nullptr);
        EXPECT_EQ(view->tapCatcher(), nullptr);
        EXPECT_EQ(model->dropdownFrameInWindow(), QRectF());
    }

    // "Manage workspace" shows the workspace panel.
    button = openDetail();
    ASSERT_NE(button, nullptr);
    press(button->chevronButton());
    ASSERT_NE(view->agentsDropdown(), nullptr);
    view->agentsDropdown()->sections().last().items.first().action();
    settle();
    EXPECT_EQ(model->contentType(), ContentType::terminalSettings());
    EXPECT_EQ(view->agentsDropdown(), nullptr);

    // Another agent chosen from the list becomes the big half at once (no terminal stored: its
    // prompt is copied), and the list then offers it first.
    AgentPreference::setLastUsed(std::nullopt);
    button = openDetail();
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->primaryButton()->text(), "Debug in Claude Code");
    press(button->chevronButton());
    ASSERT_NE(view->agentsDropdown(), nullptr);
    const QList<DropdownMenuItem> agentItems = view->agentsDropdown()->sections().first().items;
    ASSERT_EQ(agentItems.size(), 2);
    ASSERT_EQ(agentItems[1].title, "Codex");
    agentItems[1].action();
    settle();
    EXPECT_EQ(button->primaryButton()->text(), "Debug in Codex");
    timers->advance(3s);  // the copy's feedback gives the group back
    settle();
    press(button->chevronButton());
    ASSERT_NE(view->agentsDropdown(), nullptr);
    EXPECT_EQ(view->agentsDropdown()->sections().first().items.first().title, "Codex");
    press(button->chevronButton());
    AgentPreference::setLastUsed(std::nullopt);

    // A terminal but no folder stored: the primary half opens "Set default directory" instead.
    TerminalPreference::setPreferred(TerminalApp::terminal);
    button = openDetail();
    ASSERT_NE(button, nullptr);
    press(button->primaryButton());
    ASSERT_EQ(view->debugInModel()->openMenu(), DebugInButtonModel::DebugMenu::chooseDirectory);
    ASSERT_NE(view->agentsDropdown(), nullptr);
    ASSERT_EQ(view->agentsDropdown()->sections().size(), 1);
    EXPECT_EQ(view->agentsDropdown()->sections()[0].items[0].title, "Set default directory");
}

TEST_F(IslandPagesTest, TheAgentsMenuUnderAShortButtonStaysInsideTheIsland)
{
    // Only Cursor carries the integration: "Debug in Cursor" is a short group at the body's
    // trailing edge, far narrower than the 208-point list.
    writeTestFile(home.path(".cursor/mcp.json"), R"({"mcpServers":{"quellix":{}}})");
    const auto source = viewWithAgents(view, model);
    settle();
    model->open();
    model->selectIncident(makeIncident(QStringLiteral("inc-1"), QStringLiteral("INC-1")));
    settle();
    auto *detail = qobject_cast<IncidentDetailView *>(view->page());
    ASSERT_NE(detail, nullptr);
    auto *button = detail->findChild<DebugInButton *>();
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->primaryButton()->text(), "Debug in Cursor");
    press(button->chevronButton());
    ASSERT_NE(view->agentsDropdown(), nullptr);
    const QRect group = button->groupFrameIn(view.get());
    const QRect menu = view->agentsDropdown()->geometry();
    const QRectF body = view->bodyRect();
    ASSERT_GT(group.left() + 208, body.right()) << "the case needs a list that would run past the edge";
    EXPECT_EQ(menu.right() + 1, int(body.right())) << "the list ends at the island's right edge";
    EXPECT_EQ(menu.top(), group.bottom() + 1 + 4);
    EXPECT_EQ(model->dropdownFrameInWindow(), QRectF(menu));
}

TEST_F(IslandPagesTest, TheFolderChooserSitsBelowTheIslandWindow)
{
    FakeDialogs dialogs;
    const QString stored = home.path(QStringLiteral("src/api"));
    QDir().mkpath(stored);
    WorkspaceDirectoryPicker::choose(stored, {});
    ASSERT_EQ(dialogs.directoryRequests.size(), 1);
    EXPECT_EQ(dialogs.directoryRequests[0].initialPath, stored);
    EXPECT_EQ(dialogs.directoryRequests[0].place(QSize(600, 400)), std::nullopt) << "no island: centred";

    // Without a stored folder, or with one that is gone, it opens in the home folder (never in
    // the app's own working folder).
    for (const std::optional<QString> &initial :
         {std::optional<QString>(), std::optional<QString>(QString()),
          std::optional<QString>(home.path(QStringLiteral("gone")))}) {
        WorkspaceDirectoryPicker::choose(initial, {});
        EXPECT_EQ(dialogs.directoryRequests.last().initialPath, HomeDirectory::real()) << initial.value_or("none").toStdString();
    }
    dialogs.directoryRequests.clear();

    IslandWindow window(QRect(100, 0, 500, 120));
    window.show();
    QApplication::processEvents();
    WorkspaceDirectoryPicker::choose(std::nullopt, {});
    ASSERT_EQ(dialogs.directoryRequests.size(), 1);
    const QRect screen = window.screen()->geometry();
    const QRect island = window.frameGeometry();
    EXPECT_EQ(dialogs.directoryRequests[0].place(QSize(300, 200)),
              QPoint(qRound(QRectF(screen).center().x() - 150), island.y() + island.height() + 16));
}
