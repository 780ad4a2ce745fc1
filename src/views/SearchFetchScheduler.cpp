#include "views/SearchFetchScheduler.h"

namespace quellix {

SearchFetchScheduler::SearchFetchScheduler(std::shared_ptr<TimerSource> timers, Hooks hooks)
    : m_timers(std::move(timers)), m_hooks(std::make_shared<Hooks>(std::move(hooks)))
{
}

SearchFetchScheduler::~SearchFetchScheduler()
{
    cancel();
}

void SearchFetchScheduler::run()
{
    cancel();
    if (m_hooks->hasActiveSearch()) {
        m_pending = m_timers->singleShot(debounce, [this] {
            m_pending.reset();
            m_hooks->trackSearch();
            startFetch();
        });
    } else {
        startFetch();
    }
}

void SearchFetchScheduler::cancel()
{
    if (m_pending) {
        m_pending->cancel();
        m_pending.reset();
    }
}

void SearchFetchScheduler::startFetch()
{
    // Fire and forget: the task only reaches back through the weak hooks.
    fetchTask(m_hooks->fetch(), m_hooks);
}

QCoro::Task<> SearchFetchScheduler::fetchTask(QCoro::Task<> fetch, std::weak_ptr<Hooks> hooks)
{
    try {
        co_await fetch;
    } catch (...) {
        // The store reports a failed fetch through its own state; nothing to add here.
    }
    if (auto alive = hooks.lock())
        alive->onFetched();
}

} // namespace quellix
