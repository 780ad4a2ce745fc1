#pragma once

#include "model/JsonDecode.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <variant>

namespace quellix {

// Any one JSON value, kept as the tool printed it. Decoding never fails on content.
class AnyCodable {
public:
    enum class Kind { int_, double_, string, bool_, array, dictionary, null };
    using Array = QList<AnyCodable>;
    using Dictionary = QMap<QString, AnyCodable>;

    AnyCodable() : m_value(std::monostate{}) {}
    static AnyCodable fromInt(qint64 v) { return AnyCodable(Storage(std::in_place_index<0>, v)); }
    static AnyCodable fromDouble(double v) { return AnyCodable(Storage(std::in_place_index<1>, v)); }
    static AnyCodable fromString(QString v) { return AnyCodable(Storage(std::in_place_index<2>, std::move(v))); }
    static AnyCodable fromBool(bool v) { return AnyCodable(Storage(std::in_place_index<3>, v)); }
    static AnyCodable fromArray(Array v) { return AnyCodable(Storage(std::in_place_index<4>, std::move(v))); }
    static AnyCodable fromDictionary(Dictionary v) { return AnyCodable(Storage(std::in_place_index<5>, std::move(v))); }
    static AnyCodable null() { return AnyCodable(); }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isNull() const { return kind() == Kind::null; }

    const qint64 *intValue() const { return std::get_if<0>(&m_value); }
    const double *doubleValue() const { return std::get_if<1>(&m_value); }
    const QString *stringValue() const { return std::get_if<2>(&m_value); }
    const bool *boolValue() const { return std::get_if<3>(&m_value); }
    const Array *arrayValue() const { return std::get_if<4>(&m_value); }
    const Dictionary *dictionaryValue() const { return std::get_if<5>(&m_value); }

    // The value as a plain QVariant (qint64, double, QString, bool, QVariantList, QVariantMap,
    // or a null QVariant that QJsonValue::fromVariant writes as null).
    QVariant value() const;
    // Encoded back as a single JSON value.
    QJsonValue toJson() const;

    // Same alternative and equal payload; NaN equals nothing; int 1 != double 1.0.
    bool operator==(const AnyCodable &other) const;

    static AnyCodable fromJson(const QJsonValue &v, const QString &path = {});
    static AnyCodable fromJson(const json::Value &v);

private:
    using Storage = std::variant<qint64, double, QString, bool, Array, Dictionary, std::monostate>;
    explicit AnyCodable(Storage s) : m_value(std::move(s)) {}
    Storage m_value;
};

using AnyCodableMap = QMap<QString, AnyCodable>;

namespace json {
// AnyCodable never fails on content, so it never needs its key path.
template <>
struct Decoder<AnyCodable> {
    static AnyCodable decodeAt(const Value &v, const Path &) { return AnyCodable::fromJson(v); }
    static AnyCodable decode(const Value &v, const QString &) { return AnyCodable::fromJson(v); }
};
} // namespace json

QJsonObject toJsonObject(const AnyCodableMap &map);

} // namespace quellix
