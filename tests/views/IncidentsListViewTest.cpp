/*
 * Runs the incident list view on a real store that is fed by a fake repository, with time that
 * moves when a test advances it. A shown view fetches, the store changes, and the view turns that
 * into a main area and into the lines of a list model, which the tests read back by key. Because
 * fetches finish in the event loop, the tests wait on the view's or the store's loading flags
 * before they look at rows. The cases cover the screens, the search delay, paging, the heights
 * asked for, the filter and how little is repainted.
 */
#include "FakeIncidentRepository.h"
#include "ViewFixtures.h"
#include "state/IncidentState.h"
#include "support/AwaitTask.h"
#include "support/InMemoryIdentitySource.h"
#include "support/ManualTimerSource.h"
#include "views/IncidentListContent.h"
#include "views/IncidentListStates.h"
#include "views/IncidentSearchBar.h"
#include "views/IncidentsListView.h"
#include "views/ScreenErrorState.h"
#include "design/Dropdown.h"
#include "design/IslandBody.h"
#include "views/SelectedTeamFilter.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;
using IncidentListSections::MainArea;

// The file's helpers and cases in a namespace of their own: other files of this folder
// use the same names, and a unity build compiles them together.
namespace incidents_list_view_test {

namespace {

const IncidentStatus active = makeStatus("st-active", "Active", "active");
const IncidentStatus triage = makeStatus("st-triage", "Triage", "triage");
const IncidentStatus paused = makeStatus("st-paused", "Paused", "paused");

// Without an explicit total the page claims to be complete, with a total equal to its number of
// incidents. The paging case passes 5 for a page of three to say that more exist.
IncidentsPage page(const QList<Incident> &incidents, std::optional<QString> cursor = std::nullopt,
                   std::optional<qint64> total = std::nullopt)
{
    IncidentsPage p;
    p.incidents = incidents;
    p.nextCursor = cursor;
    p.totalCount = total ? total : std::optional<qint64>(incidents.size());
    return p;
}

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No signed-in identity: the store keeps the "all" filter.
        repository->byStatus.availableStatuses = QList<IncidentStatus>{triage, active, paused};
        state->configure(repository, {});
    }

    // A fetch a test started and did not wait for still holds the store; let it finish so
    // nothing is left in flight when the test ends.
    void TearDown() override
    {
        waitUntil([&] { return !state->isLoadingIncidents(); });
        // Handles what the finished fetch has posted while the fixture's members still exist.
        QCoreApplication::processEvents();
    }

    // The views get the fixture's timer source, so their delays run on the time that a test
    // advances.
    std::unique_ptr<IncidentsListView> makeView(bool native = false)
    {
        auto view = std::make_unique<IncidentsListView>(state, native, timers);
        view->resize(420, 480);
        return view;
    }

    // Lines of the list that show incidents, by key.
    static QStringList rowKeys(const IncidentsListView &view)
    {
        QStringList keys;
        for (const auto &item : view.listContent()->model()->items())
            if (item.kind == IncidentListItem::Kind::row)
                keys.append(item.key);
        return keys;
    }

    ScopedIdentitySource identity;
    std::shared_ptr<FakeIncidentRepository> repository = std::make_shared<FakeIncidentRepository>();
    std::shared_ptr<IncidentState> state = std::make_shared<IncidentState>();
    // Time stands still until advance() is called, which lets a delay be checked to the
    // millisecond.
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
};

} // namespace

TEST_F(ListViewTest, ShownItFetchesAndDrawsPinnedFirstThenStatuses)
{
    // The incident "p" is also the pinned one, so it is expected once, in the pinned section, and
    // not again under its status.
    repository->byStatus.pages.insert(active.id, page({makeIncident("a1", active), makeIncident("p", active)}));
    repository->byStatus.pages.insert(triage.id, page({makeIncident("t1", triage)}));
    state->setPinnedIncident(makeIncident("p", active), QList<Event>{}, false);
    auto view = makeView();
    EXPECT_EQ(view->mainArea(), MainArea::content);  // the pinned section alone
    view->show();
    ASSERT_TRUE(waitUntil([&] { return !view->isAwaitingFirstFetch(); }));
    // One entry with an empty text: showing the view made a single fetch, without a search.
    EXPECT_EQ(repository->byStatusQueries, QStringList{""});
    EXPECT_EQ(rowKeys(*view), (QStringList{"row:pinned:p", "row:st-triage:t1", "row:st-active:a1"}));
    EXPECT_FALSE(view->isRefreshing());
}

TEST_F(ListViewTest, ErrorLoadingAndEmptyScreens)
{
    auto view = makeView();
    view->show();
    EXPECT_EQ(view->mainArea(), MainArea::loading);
    EXPECT_TRUE(view->loadingState()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !state->isLoadingIncidents(); }));
    EXPECT_EQ(view->mainArea(), MainArea::empty);
    EXPECT_EQ(view->emptyState()->text(), "There are no active incidents");
    EXPECT_FALSE(view->emptyState()->showsViewAllLink());

    // A failed fetch replaces everything, the pinned section included; "Retry" fetches again.
    state->setPinnedIncident(makeIncident("p", active), QList<Event>{}, false);
    // Emptied so that the count further down covers nothing but the fetch made by the retry.
    repository->byStatusQueries.clear();
    repository->byStatus.pages.clear();
    state->configure(nullptr, {});
    awaitTask(state->fetchMyIncidents());  // no repository: the store reports an error
    EXPECT_EQ(view->mainArea(), MainArea::error);
    EXPECT_EQ(view->errorView()->title(), "We couldn't load the incident list");
    EXPECT_EQ(view->errorView()->message(), "Check your connection and try again");
    // The repository goes back in before the click, since a retry without one would end in the
    // same error.
    state->configure(repository, {});
    view->errorView()->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !state->hasIncidentsError() && !state->isLoadingIncidents(); }));
    EXPECT_EQ(repository->byStatusQueries.size(), 1);
    // The pages are still empty, so it is the pinned incident that gives the list its content once
    // the error is gone.
    EXPECT_EQ(view->mainArea(), MainArea::content);
}

TEST_F(ListViewTest, SearchTypedWhilePollsLandKeepsTextCaretAndFocus)
{
    repository->byStatus.pages.insert(active.id, page({makeIncident("a1", active), makeIncident("a2", active)}));
    auto view = makeView();
    view->show();
    // A field can have the focus only in the active window, so the window is activated before the
    // focus is set.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(waitUntil([&] { return !view->isAwaitingFirstFetch(); }));
    QLineEdit *field = view->searchBar()->field();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));

    QTest::keyClicks(field, "d");
    // A poll lands between two keystrokes: the pinned incident changes.
    state->setPinnedIncident(makeIncident("a1", active), QList<Event>{}, false);
    // Part of the delay passes before the second key, so the checks below can tell a restarted
    // delay from one that kept running.
    timers->advance(100ms);
    QTest::keyClicks(field, "b");
    Incident renamed = makeIncident("a1", active, "Renamed by the service");
    state->setPinnedIncident(renamed, QList<Event>{}, false);  // and another one

    EXPECT_EQ(view->searchBar()->field(), field);  // the same field, never rebuilt
    EXPECT_EQ(field->text(), "db");
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_TRUE(field->hasFocus());
    // The store has the typed text at once; it is the fetch that waits for the delay.
    EXPECT_EQ(state->searchQuery(), "db");

    // This makes 399 ms since "d" but 299 ms since "b". Had the second key not restarted the 300
    // ms delay, a fetch for the text would already have been made.
    timers->advance(299ms);
    EXPECT_EQ(repository->byStatusQueries, QStringList{""});  // still debouncing
    timers->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return !state->isLoadingIncidents() && repository->byStatusQueries.size() == 2; }));
    EXPECT_EQ(repository->byStatusQueries, (QStringList{"", "db"}));
    EXPECT_EQ(state->lastTrackedSearchQuery(), "db");
    EXPECT_EQ(field->text(), "db");
    EXPECT_TRUE(field->hasFocus());

    // Clearing fetches at once.
    view->searchBar()->clearButton()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    QTest::mouseClick(view->searchBar()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(field->text(), "");
    // The timers are not advanced after the click, so this third fetch cannot come from the typing
    // delay.
    ASSERT_TRUE(waitUntil([&] { return repository->byStatusQueries.size() == 3; }));
    EXPECT_EQ(repository->byStatusQueries.last(), "");
}

// The button is made inert through an attribute that lets the mouse pass through it, not by hiding
// or disabling it, so that attribute is what the test reads. Clearing the text has to set it
// again.
TEST_F(ListViewTest, ClearButtonIsInertWhileTheTextIsEmpty)
{
    auto view = makeView();
    view->show();
    QWidget *clear = view->searchBar()->clearButton();
    EXPECT_TRUE(clear->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::keyClicks(view->searchBar()->field(), "x");
    EXPECT_FALSE(clear->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(clear->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(state->searchQuery(), "");
}

TEST_F(ListViewTest, PagingAppendsWithoutDuplicatesAndTouchesOnlyNewLines)
{
    QList<Incident> first;
    for (int i = 0; i < 3; ++i)
        first.append(makeIncident(QString("a%1").arg(i), active));
    // The first page has three of five incidents and a cursor. The page behind that cursor repeats
    // a2, so six incidents arrive in total and five different ones must be listed.
    repository->byStatus.pages.insert(active.id, page(first, QString("cursor-1"), 5));
    repository->morePages.insert("cursor-1", page({makeIncident("a2", active), makeIncident("a3", active),
                                                   makeIncident("a4", active)},
                                                  std::nullopt, 5));
    auto view = makeView();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return !view->isAwaitingFirstFetch() && !state->isLoadingIncidents(); }));
    EXPECT_EQ(rowKeys(*view).size(), 3);
    auto *model = view->listContent()->model();
    // The line is looked up by its kind, so the test does not depend on how many headers or
    // separators come before it; -1 means that none was found.
    int loadMoreRow = -1;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->item(row).kind == IncidentListItem::Kind::loadMore)
            loadMoreRow = row;
    ASSERT_GE(loadMoreRow, 0);
    const QModelIndex moreIndex = model->index(loadMoreRow);
    const QRect moreRect = view->listContent()->view()->visualRect(moreIndex);
    const qint64 touchedBefore = model->touchedLineCount();
    // Item views take mouse events on their viewport, and visualRect is in viewport coordinates,
    // so the click is sent there.
    QTest::mouseClick(view->listContent()->view()->viewport(), Qt::LeftButton, {}, moreRect.center());
    // The cursor is recorded when the page is requested; the flag drops once the page is in the
    // store. Both are needed before the rows are read.
    ASSERT_TRUE(waitUntil([&] { return repository->moreCursors.size() == 1 && !state->statusStates()[active.id].isLoadingMore; }));
    EXPECT_EQ(rowKeys(*view), (QStringList{"row:st-active:a0", "row:st-active:a1", "row:st-active:a2",
                                           "row:st-active:a3", "row:st-active:a4"}));
    // The header's count, the "Load more" line (loading, then gone) and the two new rows.
    EXPECT_LE(model->touchedLineCount() - touchedBefore, 6);
    // The second page has no cursor, so the line that asks for more has to be gone.
    for (const auto &item : model->items())
        EXPECT_NE(item.kind, IncidentListItem::Kind::loadMore);
}

TEST_F(ListViewTest, TheCustomListAsksForItsLinesSoTheIslandFrameFitsAShortList)
{
    struct Case {
        int incidents;
        bool scrolls; // taller than the island's frame allows
    };
    // Kept across the cases, which are ordered from short to long so that each frame must be
    // taller than the one before.
    int previousFrameHeight = 0;
    for (const Case &c : {Case{1, false}, Case{3, false}, Case{40, true}}) {
        SCOPED_TRACE(c.incidents);
        QList<Incident> incidents;
        for (int i = 0; i < c.incidents; ++i)
            incidents.append(makeIncident(QString("a%1").arg(i), active));
        repository->byStatus.pages.insert(active.id, page(incidents));
        auto view = makeView();
        view->show();
        // The store is shared across the cases: wait for this case's incidents.
        ASSERT_TRUE(waitUntil([&] {
            return !view->isAwaitingFirstFetch() && !state->isLoadingIncidents() && rowKeys(*view).size() == c.incidents;
        }));
        ASSERT_EQ(view->mainArea(), MainArea::content);

        // Sized to what it asks for, a short list shows every line without scrolling and
        // asks for exactly their height; a long one asks for the frame's cap and scrolls.
        // Each level of the layout re-measures on its own posted request.
        for (int pass = 0; pass < 5 && view->height() != view->sizeHint().height(); ++pass) {
            view->resize(420, view->sizeHint().height());
            QApplication::processEvents();
        }
        IncidentListContent *content = view->listContent();
        EXPECT_EQ(content->height(), content->sizeHint().height());
        const QModelIndex last = content->model()->index(content->model()->rowCount() - 1);
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to get a height: a
        // line at the top, 30 high, has its bottom at 29.
        const int linesHigh = content->view()->visualRect(last).bottom() + 1;
        EXPECT_EQ(content->sizeHint().height(), c.scrolls ? IncidentListContent::maxCustomHeight : linesHigh);
        EXPECT_EQ(content->view()->verticalScrollBar()->maximum() > 0, c.scrolls);

        // In a host like the island's list page (490 wide, at most 260 high) a short list
        // makes a short page, growing with its lines up to the cap.
        IslandContentFrame frame(view.get(), 260);
        const int frameHeight = frame.sizeHint().height();
        // The view is owned by the unique_ptr. Left as a child of the frame it would be deleted by
        // the frame, which is destroyed first, and then a second time by its owner.
        view->setParent(nullptr);
        EXPECT_GT(frameHeight, previousFrameHeight);
        // Just the case with 40 incidents reaches the limit of 260; the short ones must stay below
        // it.
        EXPECT_EQ(frameHeight == 260, c.scrolls);
        previousFrameHeight = frameHeight;
    }
}

TEST_F(ListViewTest, WhileLoadingTheCustomListAsksOnlyForTheLoadingLine)
{
    auto view = makeView();
    view->show();
    ASSERT_EQ(view->mainArea(), MainArea::loading);
    auto *stack = view->loadingState()->parentWidget();
    // The height is asked of the widget around the loading line. Equal hints mean that nothing
    // else in there adds to it while the list is loading.
    EXPECT_EQ(stack->sizeHint().height(), view->loadingState()->sizeHint().height());
    EXPECT_FALSE(stack->hasHeightForWidth());
    // The fetch was started by showing the view; it is allowed to finish before the view is
    // destroyed.
    ASSERT_TRUE(waitUntil([&] { return !state->isLoadingIncidents(); }));
}

TEST_F(ListViewTest, EmptyListWithPinnedIncidentShowsTheFilterMessageAndViewAll)
{
    awaitTask(state->setFilter(IncidentTeamFilter::participant("user-1")));
    state->setPinnedIncident(makeIncident("p", active), QList<Event>{}, false);
    auto view = makeView();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return !view->isAwaitingFirstFetch() && !state->isLoadingIncidents(); }));
    // The pinned section does not count as a status section, so the message about the empty result
    // is still added, as the last line below it.
    const auto &items = view->listContent()->model()->items();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.last().kind, IncidentListItem::Kind::trailing);
    ASSERT_TRUE(items.last().message.has_value());
    EXPECT_EQ(items.last().message->kind, IncidentListTrailingMessage::Kind::empty);
    ASSERT_TRUE(static_cast<bool>(items.last().message->onViewAll));
    items.last().message->onViewAll();
    // The operation changes the filter through the store, and the change is waited for instead of
    // being expected on return.
    ASSERT_TRUE(waitUntil([&] { return state->selectedFilter() == IncidentTeamFilter::none(); }));
}

// Two views share one store, and the look decides which of its two open flags a click sets: the
// custom look has one, the native look the other. That way, opening the filter in one does not
// open it in the other.
TEST_F(ListViewTest, FilterTriggerFollowsTheStoreAndSetsItsLookFlag)
{
    state->setFilterDropdownOpen(false);
    auto island = makeView(false);
    auto panel = makeView(true);
    EXPECT_EQ(island->filterTrigger()->label(), "All");
    island->filterTrigger()->button()->click();
    EXPECT_TRUE(state->isFilterDropdownOpen());
    EXPECT_FALSE(state->isMenuBarFilterDropdownOpen());
    panel->filterTrigger()->button()->click();
    EXPECT_TRUE(state->isMenuBarFilterDropdownOpen());
    // Changed in the store and not through a click, so the trigger's new label and highlight must
    // come from following the store.
    awaitTask(state->setFilter(IncidentTeamFilter::team("t-9")));
    EXPECT_EQ(island->filterTrigger()->label(), "Team");
    EXPECT_TRUE(island->filterTrigger()->isHighlighted());
}

TEST_F(ListViewTest, OneIncidentChangedRepaintsOnlyItsRow)
{
    QList<Incident> incidents;
    for (int i = 0; i < 40; ++i)
        incidents.append(makeIncident(QString("a%1").arg(i), active));
    repository->byStatus.pages.insert(active.id, page(incidents));
    // Its id is not among the 40 loaded ones, so changing it can affect just its own row in the
    // pinned section.
    Incident pinned = makeIncident("p", triage);
    state->setPinnedIncident(pinned, QList<Event>{}, false);
    auto view = makeView();
    view->resize(420, 2000);  // every row visible
    view->show();
    ASSERT_TRUE(waitUntil([&] { return !view->isAwaitingFirstFetch() && !state->isLoadingIncidents(); }));
    // The rows that shimmered while the first fetch ran fade back in over 0.6 s first.
    ASSERT_TRUE(waitUntil([&] { return !view->listContent()->shimmer().altersContent(); }));
    QTest::qWait(20);
    auto *delegate = view->listContent()->delegate();
    auto *model = view->listContent()->model();

    // One number serves for both checks: a line that the model reports as changed must be painted
    // once, and a line that it does not report must not be painted at all.
    struct Case {
        const char *name;
        std::function<void(Incident &)> change;
        int touched;
    };
    const Case cases[] = {
        {"a value the row does not draw", [](Incident &i) { i.metaSummary = QString("new summary"); }, 0},
        {"the name", [](Incident &i) { i.name = "Renamed"; }, 1},
        {"the severity", [](Incident &i) { i = makeIncident(i.id, i.incidentStatus, i.name, 4); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both counters keep running for as long as the view exists, so each case compares with
        // the values read before its change.
        const qint64 touched = model->touchedLineCount();
        const qint64 painted = delegate->paintedLineCount();
        c.change(pinned);
        state->setPinnedIncident(pinned, QList<Event>{}, false);
        QTest::qWait(20);
        EXPECT_EQ(model->touchedLineCount() - touched, c.touched);
        EXPECT_EQ(delegate->paintedLineCount() - painted, c.touched);
    }
    EXPECT_EQ(view->listContent()->model()->item(1).incident, pinned);  // the row holds the latest copy
}

} // namespace incidents_list_view_test
