#include "model/AnyCodable.h"

#include "model/JsonDecode.h"

#include <QJsonArray>
#include <QJsonObject>

namespace quellix {

AnyCodable AnyCodable::fromJson(const QJsonValue &v, const QString &)
{
    switch (v.type()) {
    case QJsonValue::Double:
        if (json::isInteger(v))
            return fromInt(v.toVariant().toLongLong());
        return fromDouble(v.toDouble());
    case QJsonValue::String:
        return fromString(v.toString());
    case QJsonValue::Bool:
        return fromBool(v.toBool());
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        Array out;
        out.reserve(a.size());
        for (const QJsonValue &e : a)
            out.append(fromJson(e));
        return fromArray(std::move(out));
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        Dictionary out;
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), fromJson(it.value()));
        return fromDictionary(std::move(out));
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return null();
}

QVariant AnyCodable::value() const
{
    switch (kind()) {
    case Kind::int_: return QVariant::fromValue(*intValue());
    case Kind::double_: return QVariant::fromValue(*doubleValue());
    case Kind::string: return *stringValue();
    case Kind::bool_: return *boolValue();
    case Kind::array: {
        QVariantList out;
        for (const AnyCodable &e : *arrayValue())
            out.append(e.value());
        return out;
    }
    case Kind::dictionary: {
        QVariantMap out;
        for (auto it = dictionaryValue()->begin(); it != dictionaryValue()->end(); ++it)
            out.insert(it.key(), it.value().value());
        return out;
    }
    case Kind::null: break;
    }
    return QVariant::fromValue(nullptr);
}

QJsonValue AnyCodable::toJson() const
{
    switch (kind()) {
    case Kind::int_: return QJsonValue(*intValue());
    case Kind::double_: return QJsonValue(*doubleValue());
    case Kind::string: return QJsonValue(*stringValue());
    case Kind::bool_: return QJsonValue(*boolValue());
    case Kind::array: {
        QJsonArray out;
        for (const AnyCodable &e : *arrayValue())
            out.append(e.toJson());
        return out;
    }
    case Kind::dictionary: return toJsonObject(*dictionaryValue());
    case Kind::null: break;
    }
    return QJsonValue(QJsonValue::Null);
}

bool AnyCodable::operator==(const AnyCodable &other) const
{
    // std::variant's == compares the alternative first, then the payload with the
    // payload's own ==, so doubles follow IEEE (NaN != NaN).
    return m_value == other.m_value;
}

QJsonObject toJsonObject(const AnyCodableMap &map)
{
    QJsonObject out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), it.value().toJson());
    return out;
}

} // namespace quellix
