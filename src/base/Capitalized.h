#pragma once

#include <QString>
#include <QStringView>

namespace quellix {

// Every word (a run of characters between white space) with its first character in upper
// case and all others in lower case: "SEV1" -> "Sev1", "fixing the issue" -> "Fixing The
// Issue". White space is kept as it stands. Locale-independent (Unicode case mappings).
QString capitalized(QStringView text);

} // namespace quellix
