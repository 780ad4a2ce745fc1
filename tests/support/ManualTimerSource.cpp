/*
 * Runs timers on virtual time: singleShot() queues an entry with its due time, and advance() steps
 * the clock from one due entry to the next until it reaches its target. The queue and the caller
 * share each entry, so cancelling only marks it, and advance() sweeps it out later.
 */
#include "support/ManualTimerSource.h"

#include <algorithm>

namespace quellix::test {

struct ManualTimerSource::Entry final : TimerHandle {
    std::chrono::milliseconds due;
    quint64 sequence;
    std::function<void()> callback;
    bool cancelled = false;
    // Drops the callback at once, as the Qt source does: what it holds is released now.
    void cancel() override
    {
        cancelled = true;
        callback = nullptr;
    }
};

std::shared_ptr<TimerHandle> ManualTimerSource::singleShot(std::chrono::milliseconds delay, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    entry->due = m_now + delay;
    if (!m_lateness.isEmpty()) {
        // With the pattern {5, 0}, three 100 ms timers set at time 0 fall due at 105, 100 and 105.
        entry->due += m_lateness.at(m_nextLateness);
        m_nextLateness = (m_nextLateness + 1) % m_lateness.size();
    }
    entry->sequence = m_sequence++;
    entry->callback = std::move(callback);
    m_entries.append(entry);
    return entry;
}

void ManualTimerSource::advance(std::chrono::milliseconds by)
{
    const auto target = m_now + by;
    for (;;) {
        // Repeated each round, because a callback may have cancelled other timers.
        m_entries.removeIf([](const auto &e) { return e->cancelled; });
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const auto &a, const auto &b) {
            // Timers due at the same moment run in the order they were scheduled.
            return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
        });
        if (next == m_entries.end() || (*next)->due > target)
            break;
        auto entry = *next;
        // Erased before the callback runs, since the callback may append to the list and
        // invalidate the iterator.
        m_entries.erase(next);
        m_now = entry->due;
        // Moved out first: the callback may cancel its own handle while it runs.
        const std::function<void()> callback = std::move(entry->callback);
        if (callback)
            callback();
    }
    m_now = target;
}

void ManualTimerSource::setLateness(QList<std::chrono::milliseconds> pattern)
{
    m_lateness = std::move(pattern);
    m_nextLateness = 0;
}

int ManualTimerSource::pendingCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto &e) { return !e->cancelled; }));
}

} // namespace quellix::test
