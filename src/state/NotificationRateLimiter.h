#pragma once

#include <QDateTime>
#include <QList>
#include <functional>
#include <optional>

namespace quellix {

// A sliding window of admissions on wall-clock time: at most `maxCount` in any `window`
// seconds. An admission stops counting the moment it is `window` seconds old; refusals are
// not recorded, so they never prolong a block. Main thread only.
class NotificationRateLimiter {
public:
    using Clock = std::function<QDateTime()>;

    // The current wall-clock time in UTC.
    static QDateTime systemNow();

    NotificationRateLimiter(int maxCount, double window, Clock now = systemNow);

    bool shouldAllow();
    void record();
    int countInWindow();
    // While the window is full: the instant the oldest admission stops counting, when the
    // next item would be let through. None while there is room.
    std::optional<QDateTime> nextAdmissionAt();

    int maxCount() const { return m_maxCount; }
    double window() const { return m_window; }

private:
    void pruneExpired();

    int m_maxCount;
    double m_window;
    QList<QDateTime> m_timestamps; // oldest first
    Clock m_now;
};

} // namespace quellix
