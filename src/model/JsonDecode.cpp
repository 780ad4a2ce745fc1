/*
 * Holds the non-template half of the strict JSON decoder: error texts, key paths, number checks
 * and member lookup. A record's fromJson builds an ObjectReader, which collects the object's
 * members once; each read then finds a member by its UTF-8 key and hands the value to a Decoder
 * with a child Path. Paths are linked to their parents on the stack and become text only when an
 * error is thrown or a record asks for a QString path.
 */
#include "model/JsonDecode.h"

#include <cmath>
#include <limits>

namespace quellix {

// The base class is initialised first, so the message is built before path and reason are moved
// from.
DecodeError::DecodeError(QString path, QString reason)
    : QuellixError(QStringLiteral("Decoding failed at %1: %2").arg(path, reason)),
      m_path(std::move(path)), m_reason(std::move(reason))
{
}

namespace json {

QString kindName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: return QStringLiteral("nothing");
    }
    // Reached only by a type value outside the cases above.
    return QStringLiteral("an unknown value");
}

QString childPath(const QString &path, QStringView key)
{
    QString out;
    out.reserve(path.size() + 1 + key.size());
    out.append(path).append(QLatin1Char('.')).append(key);
    return out;
}

QString childPath(const QString &path, QLatin1StringView key)
{
    return path + QLatin1Char('.') + key;
}

QString indexPath(const QString &path, qsizetype index)
{
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

QString Path::toString() const
{
    QString out;
    appendTo(out);
    return out;
}

void Path::appendTo(QString &out) const
{
    // Parents write first, so the text grows from the root outwards: "$", then ".incidents", then
    // "[3]". Each parent must still be alive here.
    if (m_parent)
        m_parent->appendTo(out);
    switch (m_kind) {
    case Kind::root: out.append(m_root); break;
    case Kind::latin1Key: out.append(QLatin1Char('.')).append(m_latin1); break;
    case Kind::utf16Key: out.append(QLatin1Char('.')).append(m_utf16); break;
    case Kind::utf8Key: out.append(QLatin1Char('.')).append(textFromUtf8(m_utf8)); break;
    case Kind::index: out.append(QLatin1Char('[')).append(QString::number(m_index)).append(QLatin1Char(']')); break;
    }
}

void throwWrongKind(const Path &path, const char *expected, const Value &found)
{
    // Tested first so that the message names the range problem rather than just "a number".
    const QString foundName = found.isOutOfRange() ? QStringLiteral("a number beyond the range of a double") : kindName(found);
    throw DecodeError(path.toString(), QStringLiteral("expected %1, found %2").arg(QLatin1StringView(expected), foundName));
}

std::optional<qint64> readInteger(const Value &v)
{
    if (v.isInteger())
        return v.toInteger();
    if (!v.isDouble())
        return std::nullopt;
    // A number written with a fraction or exponent reads as an integer only when it is one exactly.
    const double d = v.toDouble();
    // The upper bound is exclusive because 2^63 is a valid double but one more than qint64 holds,
    // while -2^63 fits. Outside these bounds the cast would be undefined. So 1e3 gives 1000, and
    // 1.5 gives none.
    if (std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        return static_cast<qint64>(d);
    return std::nullopt;
}

void Decoder<qint64>::throwNotInteger(const Path &path, const Value &v)
{
    if (!v.isDouble())
        throwWrongKind(path, "an integer", v);
    throw DecodeError(path.toString(), QStringLiteral("expected an integer, found %1").arg(v.toDouble()));
}

int Decoder<int>::decodeAt(const Value &v, const Path &path)
{
    // Read as 64 bits first, so 3000000000 is reported as out of range instead of being cut down
    // to a wrong int.
    const qint64 value = Decoder<qint64>::decodeAt(v, path);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw DecodeError(path.toString(), QStringLiteral("integer %1 is out of range").arg(value));
    return static_cast<int>(value);
}

double Decoder<double>::decodeAt(const Value &v, const Path &path)
{
    if (!v.isDouble())
        throwWrongKind(path, "a number", v);
    return v.toDouble();
}

// Copies the path, so a temporary Path made from a QString may be passed; a parent it points to
// must outlive the reader.
ObjectReader::ObjectReader(const Value &value, const Path &path)
    : m_path(path)
{
    if (!value.isObject())
        throwWrongKind(m_path, "an object", value);
    m_members.reserve(value.size());
    for (const Members::Member &member : Members(value))
        m_members.append(member);
}

Value ObjectReader::find(QByteArrayView utf8Key) const
{
    // From the end, so that the last of two equal keys counts.
    for (qsizetype i = m_members.size() - 1; i >= 0; --i) {
        const QUtf8StringView key = m_members[i].key;
        // Equal sizes are checked first, so memcmp stays within both keys and "id" does not match
        // the start of "identity".
        if (key.size() == utf8Key.size() && std::memcmp(key.data(), utf8Key.data(), size_t(key.size())) == 0)
            return m_members[i].value;
    }
    // An empty Value is undefined, which required() reports as a missing key and optional() turns
    // into absent.
    return {};
}

Value ObjectReader::raw(QLatin1StringView key) const
{
    // Record keys are ASCII, whose Latin-1 bytes are their UTF-8 bytes.
    for (const char c : key) {
        // A byte from 0x80 up takes two bytes in UTF-8 (0xE9 becomes 0xC3 0xA9), so such a key is
        // converted before the byte comparison.
        if (uchar(c) >= 0x80)
            return find(QString(key).toUtf8());
    }
    return find(QByteArrayView(key.data(), key.size()));
}

Value ObjectReader::raw(QStringView key) const
{
    // The converted bytes live until find() returns, and the result does not refer to them.
    return find(key.toUtf8());
}

} // namespace json
} // namespace quellix
