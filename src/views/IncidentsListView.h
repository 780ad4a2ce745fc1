#pragma once

#include "base/TimerSource.h"
#include "views/IncidentListSections.h"

#include <QWidget>
#include <functional>
#include <memory>

class QStackedWidget;

namespace quellix {

class IncidentEmptyState;
class IncidentListContent;
class IncidentLoadingState;
class IncidentSearchBar;
class IncidentState;
class ScreenErrorState;
class SearchFetchScheduler;
class SelectedTeamFilter;

// The incident list screen of both surfaces: a filter row (the filter trigger and the search
// field) above exactly one of the error view, the loading state, the empty state or the
// sectioned list. Everything is read from the store and updated in place whenever one of the
// store's values it reads changes; nothing is rebuilt. While shown it fetches the list (at once,
// and 0.3 s after the last change of an active search) and refreshes the teams and roles.
class IncidentsListView final : public QWidget {
    Q_OBJECT

public:
    IncidentsListView(std::shared_ptr<IncidentState> state, bool useNativeStyle,
                      std::shared_ptr<TimerSource> timers = TimerSource::system(), QWidget *parent = nullptr);
    ~IncidentsListView() override;

    // Called with the incident of a clicked row.
    std::function<void(const Incident &)> onSelectIncident;

    IncidentListSections::MainArea mainArea() const { return m_mainArea; }
    bool isAwaitingFirstFetch() const { return m_awaitingFirstFetch; }
    bool isRefreshing() const;

    IncidentSearchBar *searchBar() const { return m_searchBar; }
    SelectedTeamFilter *filterTrigger() const { return m_filterTrigger; }
    IncidentListContent *listContent() const { return m_content; }
    ScreenErrorState *errorView() const { return m_error; }
    IncidentLoadingState *loadingState() const { return m_loading; }
    IncidentEmptyState *emptyState() const { return m_empty; }

    // Shows all incidents (the empty states' "View all incidents").
    void clearFilter();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshFromStore();
    void refreshFilterTrigger();

    std::shared_ptr<IncidentState> m_state;
    bool m_native;
    bool m_awaitingFirstFetch = true;
    IncidentListSections::MainArea m_mainArea = IncidentListSections::MainArea::empty;
    std::unique_ptr<SearchFetchScheduler> m_scheduler;
    SelectedTeamFilter *m_filterTrigger;
    IncidentSearchBar *m_searchBar;
    QStackedWidget *m_stack;
    ScreenErrorState *m_error;
    IncidentLoadingState *m_loading;
    IncidentEmptyState *m_empty;
    IncidentListContent *m_content;
};

} // namespace quellix
