#include "model/JsonDecode.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>
#include <cmath>
#include <limits>

namespace quellix {

DecodeError::DecodeError(QString path, QString reason)
    : QuellixError(QStringLiteral("Decoding failed at %1: %2").arg(path, reason)),
      m_path(std::move(path)), m_reason(std::move(reason))
{
}

namespace json {

QString kindName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: return QStringLiteral("nothing");
    }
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
    if (m_parent)
        m_parent->appendTo(out);
    switch (m_kind) {
    case Kind::root: out.append(m_root); break;
    case Kind::latin1Key: out.append(QLatin1Char('.')).append(m_latin1); break;
    case Kind::utf16Key: out.append(QLatin1Char('.')).append(m_utf16); break;
    case Kind::index: out.append(QLatin1Char('[')).append(QString::number(m_index)).append(QLatin1Char(']')); break;
    }
}

void throwWrongKind(const Path &path, const char *expected, const QJsonValue &found)
{
    throw DecodeError(path.toString(), QStringLiteral("expected %1, found %2").arg(QLatin1StringView(expected), kindName(found)));
}

QJsonValue parse(const QByteArray &bytes)
{
    QJsonParseError error{};
    // Qt's parser takes an object or an array as it stands. Anything else (null, a string, a
    // number) is parsed inside an array, since Qt refuses a bare scalar at the top level.
    const QByteArrayView trimmed = QByteArrayView(bytes).trimmed();
    const bool container = !trimmed.isEmpty() && (trimmed.front() == '{' || trimmed.front() == '[');
    QByteArray wrapped;
    if (!container) {
        wrapped.reserve(bytes.size() + 2);
        wrapped.append('[').append(bytes).append(']');
    }
    const QJsonDocument doc = QJsonDocument::fromJson(container ? bytes : wrapped, &error);
    if (error.error == QJsonParseError::NoError) {
        if (container)
            return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        if (doc.isArray() && doc.array().size() == 1)
            return doc.array().at(0);
    }
    const QString reason = error.error != QJsonParseError::NoError
        ? QStringLiteral("malformed JSON (%1 at offset %2)")
              .arg(error.errorString())
              .arg(container ? error.offset : std::max(0, error.offset - 1))
        : QStringLiteral("expected exactly one JSON value");
    throw DecodeError(QStringLiteral("$"), reason);
}

bool isInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const int type = v.toVariant().metaType().id();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong;
}

std::optional<qint64> readInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const QVariant variant = v.toVariant();
    switch (variant.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return variant.toLongLong();
    default:
        break;
    }
    // A number written with a fraction or exponent reads as an integer only when it is one exactly.
    const double d = v.toDouble();
    if (std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        return static_cast<qint64>(d);
    return std::nullopt;
}

void Decoder<qint64>::throwNotInteger(const Path &path, const QJsonValue &v)
{
    if (!v.isDouble())
        throwWrongKind(path, "an integer", v);
    throw DecodeError(path.toString(), QStringLiteral("expected an integer, found %1").arg(v.toDouble()));
}

int Decoder<int>::decodeAt(const QJsonValue &v, const Path &path)
{
    const qint64 value = Decoder<qint64>::decodeAt(v, path);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw DecodeError(path.toString(), QStringLiteral("integer %1 is out of range").arg(value));
    return static_cast<int>(value);
}

double Decoder<double>::decodeAt(const QJsonValue &v, const Path &path)
{
    if (!v.isDouble())
        throwWrongKind(path, "a number", v);
    if (isInteger(v))
        return static_cast<double>(v.toVariant().toLongLong());
    return v.toDouble();
}

QJsonObject Decoder<QJsonObject>::decodeAt(const QJsonValue &v, const Path &path)
{
    if (!v.isObject())
        throwWrongKind(path, "an object", v);
    return v.toObject();
}

ObjectReader::ObjectReader(const QJsonValue &value, const Path &path)
    : m_path(path)
{
    if (!value.isObject())
        throwWrongKind(m_path, "an object", value);
    m_object = value.toObject();
    if (m_object.size() <= kIndexedKeys) {
        m_keysIndexed = true;
        const auto end = m_object.constEnd();
        for (auto it = m_object.constBegin(); it != end; ++it)
            m_keys.append(it.key());
    }
}

} // namespace json
} // namespace quellix
