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

void throwWrongKind(const QString &path, const char *expected, const QJsonValue &found)
{
    throw DecodeError(path, QStringLiteral("expected %1, found %2").arg(QLatin1StringView(expected), kindName(found)));
}

QString indexPath(const QString &path, qsizetype index)
{
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

QJsonValue parse(const QByteArray &bytes)
{
    QJsonParseError error{};
    // Wrapping in an array lets a bare scalar (null, a string, a number) through Qt's parser.
    QByteArray wrapped;
    wrapped.reserve(bytes.size() + 2);
    wrapped.append('[').append(bytes).append(']');
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        const QString reason = error.error != QJsonParseError::NoError
            ? QStringLiteral("malformed JSON (%1 at offset %2)").arg(error.errorString()).arg(std::max(0, error.offset - 1))
            : QStringLiteral("expected exactly one JSON value");
        throw DecodeError(QStringLiteral("$"), reason);
    }
    return doc.array().at(0);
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

QString Decoder<QString>::decode(const QJsonValue &v, const QString &path)
{
    return decodeAt(v, [&] { return path; });
}

bool Decoder<bool>::decode(const QJsonValue &v, const QString &path)
{
    return decodeAt(v, [&] { return path; });
}

qint64 Decoder<qint64>::decode(const QJsonValue &v, const QString &path)
{
    return decodeAt(v, [&] { return path; });
}

void Decoder<qint64>::throwNotInteger(const QString &path, const QJsonValue &v)
{
    if (!v.isDouble())
        throwWrongKind(path, "an integer", v);
    throw DecodeError(path, QStringLiteral("expected an integer, found %1").arg(v.toDouble()));
}

int Decoder<int>::decode(const QJsonValue &v, const QString &path)
{
    const qint64 value = Decoder<qint64>::decode(v, path);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw DecodeError(path, QStringLiteral("integer %1 is out of range").arg(value));
    return static_cast<int>(value);
}

double Decoder<double>::decode(const QJsonValue &v, const QString &path)
{
    if (!v.isDouble())
        throw DecodeError(path, QStringLiteral("expected a number, found %1").arg(kindName(v)));
    if (isInteger(v))
        return static_cast<double>(v.toVariant().toLongLong());
    return v.toDouble();
}

QJsonObject Decoder<QJsonObject>::decode(const QJsonValue &v, const QString &path)
{
    if (!v.isObject())
        throw DecodeError(path, QStringLiteral("expected an object, found %1").arg(kindName(v)));
    return v.toObject();
}

ObjectReader::ObjectReader(const QJsonValue &value, QString path)
    : m_path(std::move(path))
{
    if (!value.isObject())
        throw DecodeError(m_path, QStringLiteral("expected an object, found %1").arg(kindName(value)));
    m_object = value.toObject();
}

} // namespace json
} // namespace quellix
