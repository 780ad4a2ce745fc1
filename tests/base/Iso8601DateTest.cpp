#include "base/Iso8601Date.h"

#include <gtest/gtest.h>

using namespace quellix;

namespace {
qint64 utcMs(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}
} // namespace

TEST(Iso8601DateTest, AcceptsInternetDateTimesWithAndWithoutFraction)
{
    struct Case {
        const char *text;
        qint64 expectedUtcMs;
    };
    const Case cases[] = {
        {"2024-03-05T14:07:09Z", utcMs(2024, 3, 5, 14, 7, 9)},
        {"2024-03-05T14:07:09.123Z", utcMs(2024, 3, 5, 14, 7, 9, 123)},
        {"2024-03-05T14:07:09.5Z", utcMs(2024, 3, 5, 14, 7, 9, 500)},
        // Nanoseconds as the tool prints them are kept to the millisecond (not rounded up).
        {"2024-03-05T14:07:09.123999999Z", utcMs(2024, 3, 5, 14, 7, 9, 123)},
        {"2024-03-05T14:07:09+02:00", utcMs(2024, 3, 5, 12, 7, 9)},
        {"2024-03-05T14:07:09.250-05:30", utcMs(2024, 3, 5, 19, 37, 9, 250)},
        {"2024-12-31T23:30:00-01:00", utcMs(2025, 1, 1, 0, 30, 0)},
        {"2024-02-29T00:00:00Z", utcMs(2024, 2, 29, 0, 0, 0)},
    };
    for (const Case &c : cases) {
        const auto parsed = iso8601Date(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.expectedUtcMs) << c.text;
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << c.text;
    }
}

TEST(Iso8601DateTest, RefusesEverythingElse)
{
    const char *refused[] = {
        "",
        "2024-03-05 14:07:09Z",       // space separator
        "2024-03-05 14:07:09",        // space and no zone
        "2024-03-05T14:07:09",        // no zone
        "2024-03-05T14:07:09.123",    // fraction, no zone
        "2024-03-05T14:07:09+0200",   // zone without colon
        "2024-03-05T14:07:09+02",     // zone without minutes
        "2024-03-05T14:07:09.Z",      // dot without digits
        "2024-03-05t14:07:09z",       // lower-case designators
        "2024-03-05T14:07Z",          // no seconds
        "2024-03-05",                 // date only
        "20240305T140709Z",           // basic format
        " 2024-03-05T14:07:09Z",      // leading blank
        "2024-03-05T14:07:09Z ",      // trailing blank
        "2024-03-05T14:07:09ZZ",      // trailing garbage
        "2023-02-29T00:00:00Z",       // no such day
        "2024-13-01T00:00:00Z",       // no such month
        "2024-03-05T24:00:00Z",       // no such hour
        "2024-03-05T14:60:00Z",       // no such minute
        "2024-03-05T14:07:60Z",       // leap second
        "2024-03-05T14:07:09+24:00",  // zone out of range
        "2024-03-05T14:07:09+02:60",
        "+2024-03-05T14:07:09Z",
        "2024-03-05T14:07:09.12a3Z",
        "２０２４-03-05T14:07:09Z",  // non-ASCII digits
    };
    for (const char *text : refused)
        EXPECT_FALSE(iso8601Date(QString::fromUtf8(text)).has_value()) << text;
}
