#pragma once

#include <QList>
#include <QString>

namespace quellix {

// The app's ordering of build version strings, which the updater uses to decide whether a
// release is newer than the running build. Pieces are separated by "." or "-"; only pieces
// that are whole decimal numbers count (so "beta" and "rc1" are dropped); a version written
// without "-" is a release and gets one more piece, the largest 64-bit number, so it ranks
// above every pre-release of the same numbers. Stateless.
class BuildVersionComparator {
public:
    enum class Order { ascending = -1, same = 0, descending = 1 };

    // The numeric pieces of `version`, with the release piece appended when it has no "-".
    static QList<qint64> normalize(const QString &version);

    // ascending: `a` is older than `b`; descending: `a` is newer; same: equal lists.
    Order compareVersion(const QString &a, const QString &b) const;
};

} // namespace quellix
