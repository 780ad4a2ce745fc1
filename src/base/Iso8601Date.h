#pragma once

#include <QDateTime>
#include <QStringView>
#include <optional>

namespace quellix {

// Parses the tool's timestamps: an internet date-time, "YYYY-MM-DDTHH:MM:SS" with optional
// fractional seconds (any number of digits, kept to the millisecond) and a zone, "Z" or
// "+HH:MM" / "-HH:MM". Anything else gives none: a space instead of "T", a missing zone, a
// zone without its colon, lower-case designators, surrounding blanks, impossible dates or
// times. The result is in UTC. Thread-safe; allocates nothing.
std::optional<QDateTime> iso8601Date(QStringView text);

} // namespace quellix
