#pragma once

#include "base/TimerSource.h"

#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace quellix {

// The incident list's search-keyed fetch. Each run (when the list is shown and after every
// change of the search text) first cancels the waiting one; with an active search it waits
// 0.3 s, then tracks the search and fetches, without one it fetches at once. After a fetch
// returns, `onFetched` runs (unless the scheduler is gone). Main thread only.
class SearchFetchScheduler {
public:
    static constexpr std::chrono::milliseconds debounce{300};

    struct Hooks {
        std::function<bool()> hasActiveSearch;
        std::function<void()> trackSearch;
        // Starts the fetch. Its task may outlive the hooks: it must not rely on the hooks' own
        // captures after its first suspension (a capturing coroutine lambda would).
        std::function<QCoro::Task<>()> fetch;
        std::function<void()> onFetched;
    };

    SearchFetchScheduler(std::shared_ptr<TimerSource> timers, Hooks hooks);
    ~SearchFetchScheduler();
    SearchFetchScheduler(const SearchFetchScheduler &) = delete;
    SearchFetchScheduler &operator=(const SearchFetchScheduler &) = delete;

    // Starts a new run, cancelling a waiting one.
    void run();
    // Cancels a waiting run (the list was hidden). A fetch already started finishes.
    void cancel();
    bool isWaiting() const { return m_pending != nullptr; }

private:
    void startFetch();
    static QCoro::Task<> fetchTask(QCoro::Task<> fetch, std::weak_ptr<Hooks> hooks);

    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<Hooks> m_hooks;
    std::shared_ptr<TimerHandle> m_pending;
};

} // namespace quellix
