/*
 * Converts JSON to and from a variant that can hold any JSON value, recursing through arrays and
 * objects. The QJsonValue overload of fromJson() builds a json::Document and hands its root to the
 * other overload, so both inputs follow one walk. On the way out, value() and toJson() switch on
 * kind(), which is the variant's index cast to Kind. The order of Kind and the order of the
 * Storage alternatives must therefore stay the same.
 */
#include "model/AnyCodable.h"

#include "model/JsonDecode.h"

#include <QJsonArray>
#include <QJsonObject>

namespace quellix {

AnyCodable AnyCodable::fromJson(const QJsonValue &v, const QString &)
{
    const json::Document document = json::Document::fromQt(v);
    return fromJson(document.root());
}

AnyCodable AnyCodable::fromJson(const json::Value &v)
{
    switch (v.kind()) {
    case json::Value::Kind::integer: return fromInt(v.toInteger());
    // A number flagged as out of range becomes null instead of failing, which keeps decoding
    // total.
    case json::Value::Kind::number: return v.isOutOfRange() ? null() : fromDouble(v.toDouble());
    case json::Value::Kind::string: return fromString(v.toString());
    case json::Value::Kind::boolean: return fromBool(v.toBool());
    case json::Value::Kind::array: {
        Array out;
        out.reserve(v.size());
        for (const json::Value element : json::Elements(v))
            out.append(fromJson(element));
        return fromArray(std::move(out));
    }
    case json::Value::Kind::object: {
        Dictionary out;
        // QMap::insert replaces an existing entry, so if a key comes up twice the later member
        // wins. The map also sorts by key, so the order of the source object is not kept.
        for (const auto &member : json::Members(v))
            out.insert(json::textFromUtf8(member.key), fromJson(member.value));
        return fromDictionary(std::move(out));
    }
    case json::Value::Kind::null:
    case json::Value::Kind::undefined: break;
    }
    return null();
}

QVariant AnyCodable::value() const
{
    // Each accessor returns a null pointer for another alternative; the dereferences below are
    // valid only because kind() has just selected the matching case.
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
    // A QVariant holding nullptr is distinct from a default-constructed, invalid QVariant.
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
