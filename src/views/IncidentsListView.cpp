/*
 * Connects the incident store to the list screen and chooses which of four stacked screens is
 * visible. User input goes to the store through callbacks, and the store's change signals lead
 * back to refreshFromStore() and refreshFilterTrigger(), which read the current values again
 * instead of carrying them along. Fetching is left to a scheduler that runs on show and on query
 * changes while visible, and is cancelled on hide. The flag m_awaitingFirstFetch makes the list
 * count as refreshing until the scheduler's last hook clears it.
 */
#include "views/IncidentsListView.h"

#include "state/IncidentState.h"
#include "views/IncidentListContent.h"
#include "views/IncidentListStates.h"
#include "views/IncidentSearchBar.h"
#include "views/ScreenErrorState.h"
#include "views/SearchFetchScheduler.h"
#include "views/SelectedTeamFilter.h"
#include "views/ViewStyle.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quellix {

using IncidentListSections::MainArea;

namespace {

// In the custom look the stack asks for the size of the screen it shows rather than the
// largest of its screens, so the island fits a short list, the loading line or the empty text.
class ShownScreenStack final : public QStackedWidget {
public:
    explicit ShownScreenStack(QWidget *parent) : QStackedWidget(parent)
    {
        // Layouts cache size hints, so a change of screen has to announce that the hints below now
        // come from another widget.
        connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
    }
    QSize sizeHint() const override
    {
        return currentWidget() ? currentWidget()->sizeHint() : QStackedWidget::sizeHint();
    }
    QSize minimumSizeHint() const override
    {
        return currentWidget() ? currentWidget()->minimumSizeHint() : QStackedWidget::minimumSizeHint();
    }
    // Only the shown screen's height-for-width counts (the stack's own would take the empty
    // text's height even while the list shows).
    bool hasHeightForWidth() const override
    {
        return currentWidget() ? currentWidget()->hasHeightForWidth() : QStackedWidget::hasHeightForWidth();
    }
};

} // namespace

// Members are initialised in the order the header declares them: m_stack has to come before the
// four screens that take it as parent. The list content gets a copy of `timers`, because the
// scheduler further down takes the original by move.
IncidentsListView::IncidentsListView(std::shared_ptr<IncidentState> state, bool useNativeStyle,
                                     std::shared_ptr<TimerSource> timers, QWidget *parent)
    : QWidget(parent), m_state(std::move(state)), m_native(ViewStyle::markSurfaceLook(this, useNativeStyle)),
      m_filterTrigger(new SelectedTeamFilter(this)),
      m_searchBar(new IncidentSearchBar(useNativeStyle, useNativeStyle, this)), m_stack(useNativeStyle ? new QStackedWidget(this) : new ShownScreenStack(this)),
      m_error(new ScreenErrorState(m_stack)), m_loading(new IncidentLoadingState(useNativeStyle, m_stack)),
      m_empty(new IncidentEmptyState(useNativeStyle, m_stack)), m_content(new IncidentListContent(useNativeStyle, m_stack, timers))
{
    setObjectName(QStringLiteral("incidents-list"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(12, 4, 12, 4);
    filterRow->setSpacing(8);
    filterRow->addWidget(m_filterTrigger);
    if (useNativeStyle) {
        filterRow->addWidget(m_searchBar, 1);
    } else {
        // The stretch and the bar share the free width equally until the bar reaches 200 px; the
        // stretch takes the rest, which keeps the bar at the right edge.
        filterRow->addStretch(1);
        m_searchBar->setMaximumWidth(200);
        filterRow->addWidget(m_searchBar, 1);
    }
    layout->addLayout(filterRow);
    if (!useNativeStyle)
        layout->addSpacing(8);

    for (QWidget *screen : {static_cast<QWidget *>(m_error), static_cast<QWidget *>(m_loading),
                            static_cast<QWidget *>(m_empty), static_cast<QWidget *>(m_content)})
        m_stack->addWidget(screen);
    layout->addWidget(m_stack, 1);

    // The search field writes the store; the store's changes come back below.
    const std::weak_ptr<IncidentState> weakState = m_state;
    // Callbacks hold the store weakly, so a child widget or the scheduler keeping one does not
    // prolong the store's life; once the store is gone they do nothing.
    connect(m_searchBar, &IncidentSearchBar::textEdited, this, [weakState](const QString &text) {
        if (auto s = weakState.lock())
            s->setSearchQuery(text);
    });
    // The store has a separate open flag for each look, so opening the dropdown on one surface
    // does not open it on the other. refreshFilterTrigger() must read the same flag that is
    // written here.
    m_filterTrigger->onOpenChanged = [weakState, native = m_native](bool open) {
        if (auto s = weakState.lock()) {
            if (native)
                s->setMenuBarFilterDropdownOpen(open);
            else
                s->setFilterDropdownOpen(open);
        }
    };
    m_error->setTexts(IncidentListSections::errorTitle, IncidentListSections::errorMessage);
    m_error->retryAction = [weakState]() -> QCoro::Task<> {
        if (auto s = weakState.lock())
            return s->fetchMyIncidents();
        // The caller expects a task in either case, so without a store it gets a coroutine that
        // finishes at once.
        return []() -> QCoro::Task<> { co_return; }();
    };
    // The public onSelectIncident is read at the click, so the owner can assign it after
    // construction.
    m_content->onSelectIncident = [this](const Incident &incident) {
        if (onSelectIncident)
            onSelectIncident(incident);
    };
    m_content->onUnpin = [weakState] {
        if (auto s = weakState.lock())
            s->unpinIncident();  // fire and forget; the store puts the pin back if it fails
    };

    m_scheduler = std::make_unique<SearchFetchScheduler>(
        std::move(timers),
        SearchFetchScheduler::Hooks{
            [weakState] {
                auto s = weakState.lock();
                return s && s->hasActiveSearch();
            },
            [weakState] {
                if (auto s = weakState.lock())
                    s->trackSearchPerformed();
            },
            [weakState]() -> QCoro::Task<> {
                if (auto s = weakState.lock())
                    return s->fetchMyIncidents();
                return []() -> QCoro::Task<> { co_return; }();
            },
            [this] {
                // The flag has to fall before the refresh, which reads it to decide whether the
                // list still shows as refreshing.
                m_awaitingFirstFetch = false;
                refreshFromStore();
            }});

    IncidentState *s = m_state.get();
    // Each of these values feeds the choice of screen or its content, so a new store value read in
    // refreshFromStore() needs its signal added here.
    for (auto signal : {&IncidentState::pinnedIncidentChanged, &IncidentState::statusStatesChanged,
                        &IncidentState::availableStatusesChanged, &IncidentState::collapsedStatusIdsChanged,
                        &IncidentState::isLoadingIncidentsChanged, &IncidentState::hasIncidentsErrorChanged,
                        &IncidentState::selectedFilterChanged, &IncidentState::availableTeamsChanged})
        connect(s, signal, this, &IncidentsListView::refreshFromStore);
    connect(s, &IncidentState::selectedFilterChanged, this, &IncidentsListView::refreshFilterTrigger);
    connect(s, &IncidentState::availableTeamsChanged, this, &IncidentsListView::refreshFilterTrigger);
    connect(s, m_native ? &IncidentState::isMenuBarFilterDropdownOpenChanged : &IncidentState::isFilterDropdownOpenChanged,
            this, &IncidentsListView::refreshFilterTrigger);
    // For a query typed here the field already shows the text and setText() returns early; a query
    // set elsewhere is copied into the field. The refresh at the end runs even when hidden, as the
    // empty text and the trailing message depend on the query.
    connect(s, &IncidentState::searchQueryChanged, this, [this] {
        m_searchBar->setText(m_state->searchQuery());
        // A hidden view starts no fetch; showEvent() runs the scheduler when it appears.
        if (isVisible())
            m_scheduler->run();
        refreshFromStore();
    });

    // Signals report later changes only, so the present state is read once by hand.
    m_searchBar->setText(m_state->searchQuery());
    refreshFilterTrigger();
    refreshFromStore();
}

// Defined here because destroying the unique_ptr needs the complete SearchFetchScheduler, which
// the header only declares.
IncidentsListView::~IncidentsListView() = default;

bool IncidentsListView::isRefreshing() const
{
    // Same rule as `refreshing` in refreshFromStore(), but applied to the sections the list
    // content holds now. Without status sections there is nothing to mark as refreshing, so the
    // result is false even during a load.
    return (m_awaitingFirstFetch || m_state->isLoadingIncidents())
           && IncidentListSections::hasStatusSections(m_content->sections());
}

void IncidentsListView::clearFilter()
{
    m_state->setFilter(IncidentTeamFilter::none());  // fire and forget
}

void IncidentsListView::refreshFilterTrigger()
{
    m_filterTrigger->setFilter(m_state->selectedFilter(), m_state->availableTeams());
    m_filterTrigger->setOpen(m_native ? m_state->isMenuBarFilterDropdownOpen() : m_state->isFilterDropdownOpen());
}

void IncidentsListView::refreshFromStore()
{
    const IncidentState &s = *m_state;
    const std::weak_ptr<IncidentState> weakState = m_state;
    // These callbacks travel with the sections and take the status id as argument, so they too
    // hold the store weakly.
    IncidentListSections::Actions actions{
        [weakState](const QString &statusId) {
            if (auto st = weakState.lock())
                st->toggleStatusCollapsed(statusId);
        },
        [weakState](const QString &statusId) -> QCoro::Task<> {
            if (auto st = weakState.lock())
                return st->loadMoreInStatus(statusId);
            return []() -> QCoro::Task<> { co_return; }();
        }};
    QList<IncidentSectionData> sections =
        IncidentListSections::build(s.pinnedIncident(), s.displayedStatusIds(), s.statusStates(), s.collapsedStatusIds(), actions);
    // Taken before the sections are moved into the list content below; the choice of screen, the
    // trailing message and the refreshing mark all use this one result.
    const bool hasStatusSections = IncidentListSections::hasStatusSections(sections);
    const auto teamName = IncidentListSections::selectedTeamName(s.selectedFilter(), s.availableTeams());
    const auto query = IncidentListSections::noMatchesQuery(s.searchQuery());
    QPointer<IncidentsListView> self(this);
    auto viewAll = [self] {
        if (self)
            self->clearFilter();
    };

    // The screen follows from four facts alone: an error, a pinned incident, status sections and a
    // running load. The result is kept for mainArea(), and each branch that has content to set
    // does so before its screen is raised, so stale content is not shown first.
    m_mainArea = IncidentListSections::mainArea(
        {s.hasIncidentsError(), s.pinnedIncident().has_value(), hasStatusSections, s.isLoadingIncidents()});
    switch (m_mainArea) {
    case MainArea::error:
        m_stack->setCurrentWidget(m_error);
        break;
    case MainArea::loading:
        m_stack->setCurrentWidget(m_loading);
        break;
    case MainArea::empty:
        m_empty->setContent(s.selectedFilter(), teamName, query, viewAll);
        m_stack->setCurrentWidget(m_empty);
        break;
    case MainArea::content: {
        const bool refreshing = (m_awaitingFirstFetch || s.isLoadingIncidents()) && hasStatusSections;
        auto trailing = IncidentListSections::trailingMessage(
            hasStatusSections, IncidentListSections::pinnedMatchesResults(s.pinnedIncident(), s.statusStates()),
            s.isLoadingIncidents(), s.selectedFilter(), teamName, query, viewAll);
        // Both arguments are moved, so neither `sections` nor `trailing` may be read after this
        // call.
        m_content->setContent(std::move(sections), std::move(trailing), true, refreshing);
        m_stack->setCurrentWidget(m_content);
        break;
    }
    }
}

void IncidentsListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored; they should not trigger a new fetch. Only a show made by the application goes on.
    if (event->spontaneous())
        return;
    m_scheduler->run();
    m_state->refreshTeams();          // fire and forget
    m_state->refreshIncidentRoles();  // fire and forget
}

void IncidentsListView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The counterpart of showEvent(): an application hide stops the scheduler, while a spontaneous
    // one leaves it running, because the matching show would not start it again.
    if (!event->spontaneous())
        m_scheduler->cancel();
}

} // namespace quellix
