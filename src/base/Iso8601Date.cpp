/*
 * Reads the text from left to right: nineteen characters at fixed positions, then an optional
 * fraction, then a required zone. digits() and at() check their own bounds, so a short text fails
 * without being read past its end. Syntax is settled first, and QDate and QTime then judge whether
 * the values exist.
 */
#include "base/Iso8601Date.h"

#include <QDate>
#include <QTime>

namespace quellix {

namespace {

// Reads exactly `count` ASCII digits at `pos`.
bool digits(QStringView text, qsizetype pos, int count, int &value)
{
    // On failure value may be unset or half read, so callers use it only after true.
    if (pos + count > text.size())
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

bool at(QStringView text, qsizetype pos, char16_t expected)
{
    return pos < text.size() && text[pos].unicode() == expected;
}

} // namespace

std::optional<QDateTime> iso8601Date(QStringView text)
{
    int year, month, day, hour, minute, second;
    if (!digits(text, 0, 4, year) || !at(text, 4, u'-') || !digits(text, 5, 2, month) || !at(text, 7, u'-')
        || !digits(text, 8, 2, day) || !at(text, 10, u'T') || !digits(text, 11, 2, hour) || !at(text, 13, u':')
        || !digits(text, 14, 2, minute) || !at(text, 16, u':') || !digits(text, 17, 2, second))
        return std::nullopt;

    qsizetype pos = 19;
    int milliseconds = 0;
    if (at(text, pos, u'.')) {
        ++pos;
        const qsizetype start = pos;
        int scale = 100;
        while (pos < text.size() && text[pos].unicode() >= u'0' && text[pos].unicode() <= u'9') {
            // The scale runs 100, 10, 1, then 0, so ".1239" gives 100 + 20 + 3 + 0 = 123: further
            // digits are dropped, not rounded, and cannot overflow.
            milliseconds += (text[pos].unicode() - u'0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
    }

    int offsetSeconds = 0;
    if (at(text, pos, u'Z')) {
        ++pos;
    } else if (at(text, pos, u'+') || at(text, pos, u'-')) {
        const bool negative = text[pos].unicode() == u'-';
        int offsetHours, offsetMinutes;
        if (!digits(text, pos + 1, 2, offsetHours) || !at(text, pos + 3, u':') || !digits(text, pos + 4, 2, offsetMinutes))
            return std::nullopt;
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // "-05:30" gives -(18000 + 1800) = -19800, so 12:00:00 there becomes 17:30:00 in UTC.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (negative ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    const QDate date(year, month, day);
    // Refuses 30 February, hour 24 and also second 60, as QTime has no leap seconds.
    if (!date.isValid() || !QTime::isValid(hour, minute, second, milliseconds))
        return std::nullopt;
    const QDateTime local(date, QTime(hour, minute, second, milliseconds), Qt::OffsetFromUTC, offsetSeconds);
    if (!local.isValid())
        return std::nullopt;
    return local.toUTC();
}

} // namespace quellix
