/*
 * Orders version strings by turning each into a list of 64-bit numbers and comparing the lists
 * from the left. Pieces that do not parse are skipped without an error, so parsing never fails as
 * a whole.
 */
#include "updater/BuildVersionComparator.h"

#include <limits>
#include <optional>

namespace quellix {

namespace {

// The whole piece as a decimal number: an optional sign, then at least one ASCII digit, and
// nothing else (no blanks), within 64 bits.
std::optional<qint64> wholeNumber(QStringView piece)
{
    qsizetype index = 0;
    bool negative = false;
    if (index < piece.size() && (piece[index] == u'+' || piece[index] == u'-')) {
        negative = piece[index] == u'-';
        ++index;
    }
    if (index == piece.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range reaches the 64-bit minimum.
    qint64 value = 0;
    for (; index < piece.size(); ++index) {
        const char16_t c = piece[index].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. The division truncates
        // toward zero, so the bound is exact: for digit 8 it is -922337203685477580, and that
        // value still passes and gives the minimum.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart in 64 bits, so negating it would overflow.
    if (value == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -value;
}

} // namespace

QList<qint64> BuildVersionComparator::normalize(const QString &version)
{
    const bool preRelease = version.contains(u'-');
    QString dotted = version;
    dotted.replace(u'-', u'.');
    QList<qint64> pieces;
    for (const QStringView piece : QStringView(dotted).split(u'.', Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> number = wholeNumber(piece))
            pieces.append(*number);
    }
    // "1.2" becomes [1, 2, max], while "1.2-beta" becomes [1, 2].
    if (!preRelease)
        pieces.append(std::numeric_limits<qint64>::max());
    return pieces;
}

BuildVersionComparator::Order BuildVersionComparator::compareVersion(const QString &a, const QString &b) const
{
    const QList<qint64> left = normalize(a);
    const QList<qint64> right = normalize(b);
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        // A missing piece counts as 0: "1.2-beta" against "1.2-3" compares 0 with 3 at the third
        // place and is ascending.
        const qint64 l = i < left.size() ? left[i] : 0;
        const qint64 r = i < right.size() ? right[i] : 0;
        if (l < r)
            return Order::ascending;
        if (l > r)
            return Order::descending;
    }
    return Order::same;
}

} // namespace quellix
