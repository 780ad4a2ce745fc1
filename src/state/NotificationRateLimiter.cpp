#include "state/NotificationRateLimiter.h"

#include <cmath>

namespace quellix {

QDateTime NotificationRateLimiter::systemNow()
{
    return QDateTime::currentDateTimeUtc();
}

NotificationRateLimiter::NotificationRateLimiter(int maxCount, double window, Clock now)
    : m_maxCount(maxCount), m_window(window), m_now(now ? std::move(now) : Clock(systemNow))
{
}

void NotificationRateLimiter::pruneExpired()
{
    const QDateTime cutoff = m_now().addMSecs(-std::llround(m_window * 1000.0));
    // An admission dated after now (the clock was set back) keeps counting until it is old enough.
    m_timestamps.removeIf([&](const QDateTime &admitted) { return admitted <= cutoff; });
}

bool NotificationRateLimiter::shouldAllow()
{
    pruneExpired();
    return m_timestamps.size() < m_maxCount;
}

void NotificationRateLimiter::record()
{
    m_timestamps.append(m_now());
}

int NotificationRateLimiter::countInWindow()
{
    pruneExpired();
    return int(m_timestamps.size());
}

std::optional<QDateTime> NotificationRateLimiter::nextAdmissionAt()
{
    pruneExpired();
    if (m_timestamps.size() < m_maxCount)
        return std::nullopt;
    // The oldest of the admissions that fill the window (a refusal is never recorded, so only
    // admissions are held, oldest first).
    return m_timestamps.at(m_timestamps.size() - m_maxCount).addMSecs(std::llround(m_window * 1000.0));
}

} // namespace quellix
