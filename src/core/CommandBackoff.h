#pragma once

#include <QDateTime>
#include <optional>

namespace quellix {

// The back-off of one subcommand after rate-limit or unavailable failures. Kept by the tool
// client per subcommand; times come from the client's clock.
struct CommandBackoff {
    enum class Reason { rateLimited, unavailable };

    Reason reason = Reason::rateLimited;
    // Failures of either reason since the subcommand's last success.
    qint64 consecutiveRateLimits = 0;
    std::optional<QDateTime> backoffUntil;

    static constexpr double baseDelaySeconds = 5;
    static constexpr double maximumDelaySeconds = 300;

    // True while `now` is strictly before the end of the back-off.
    bool isActive(const QDateTime &now) const { return backoffUntil && now < *backoffUntil; }

    // Counts one more failure and starts the back-off: the hint when given, else 5 × 2^n
    // seconds (n = the count after this failure), capped at 300 s.
    void recordRateLimit(std::optional<double> retryAfter, const QDateTime &now);

    // After a success: count 0, no back-off; the reason stays.
    void reset()
    {
        consecutiveRateLimits = 0;
        backoffUntil.reset();
    }
};

} // namespace quellix
