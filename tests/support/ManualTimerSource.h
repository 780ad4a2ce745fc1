#pragma once

#include "base/TimerSource.h"

#include <QList>
#include <chrono>

namespace quellix::test {

// A TimerSource driven by the test: advance() moves virtual time and runs, in due order,
// every callback that falls due (including ones scheduled by callbacks on the way).
class ManualTimerSource final : public TimerSource {
public:
    std::shared_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void advance(std::chrono::milliseconds by);
    // Every timer scheduled from now on fires this much later than asked, taking the delays in
    // turn and starting over (a busy main thread's late and irregular ticks); empty: on time.
    void setLateness(QList<std::chrono::milliseconds> pattern);
    // Virtual time, in whole milliseconds as advance() moves it.
    std::chrono::nanoseconds now() const override { return m_now; }
    int pendingCount() const;

private:
    struct Entry;
    std::chrono::milliseconds m_now{0};
    quint64 m_sequence = 0;
    QList<std::chrono::milliseconds> m_lateness;
    qsizetype m_nextLateness = 0;
    QList<std::shared_ptr<Entry>> m_entries;
};

} // namespace quellix::test
