/*
 * Checks a rate-limit backoff against a fixed time: recordRateLimit counts failures and sets
 * backoffUntil from the time passed in, isActive compares that end with a given time, and reset
 * starts the doubling over.
 */
#include "core/CommandBackoff.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace quellix;

TEST(CommandBackoffTest, DelaysDoubleFromTenSecondsUpToFiveMinutes)
{
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    CommandBackoff backoff;
    // Doubling gives 160 at the fifth failure and would give 320 at the sixth, so from there on
    // the cap of 300 holds.
    const qint64 expected[] = {10, 20, 40, 80, 160, 300, 300};
    for (qint64 seconds : expected) {
        backoff.recordRateLimit(std::nullopt, now);
        EXPECT_EQ(now.secsTo(*backoff.backoffUntil), seconds) << "failure " << backoff.consecutiveRateLimits;
    }
    // A hint replaces the formula, capped as well; the count keeps rising.
    backoff.recordRateLimit(1000.0, now);
    EXPECT_EQ(now.secsTo(*backoff.backoffUntil), 300);
    EXPECT_EQ(backoff.consecutiveRateLimits, 8);

    backoff.reason = CommandBackoff::Reason::unavailable;
    EXPECT_TRUE(backoff.isActive(now.addSecs(299)));
    EXPECT_FALSE(backoff.isActive(now.addSecs(300)));   // strictly before the end
    backoff.reset();
    EXPECT_FALSE(backoff.isActive(now));
    EXPECT_EQ(backoff.consecutiveRateLimits, 0);
    // reset leaves the reason as it was set above.
    EXPECT_EQ(backoff.reason, CommandBackoff::Reason::unavailable);
    backoff.recordRateLimit(std::nullopt, now);
    EXPECT_EQ(now.secsTo(*backoff.backoffUntil), 10);
}
