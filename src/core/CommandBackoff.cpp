#include "core/CommandBackoff.h"

#include <algorithm>
#include <cmath>

namespace quellix {

void CommandBackoff::recordRateLimit(std::optional<double> retryAfter, const QDateTime &now)
{
    ++consecutiveRateLimits;
    // 2^n overflows nothing here: past n = 6 the cap applies anyway.
    const double exponential = baseDelaySeconds * std::pow(2.0, double(std::min<qint64>(consecutiveRateLimits, 62)));
    const double delay = std::min(retryAfter.value_or(exponential), maximumDelaySeconds);
    backoffUntil = now.addMSecs(qint64(std::llround(delay * 1000.0)));
}

} // namespace quellix
