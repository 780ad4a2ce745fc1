#pragma once

// Strict decoding of the tool's JSON output.
//
// - required: fails when the key is missing, is null, or holds another JSON kind;
// - optional: absent when missing or null, fails on another kind;
// - defaulted: the default when missing or null, fails on another kind.
// No coercion between JSON kinds. A failure anywhere fails the whole document with a
// DecodeError naming the key path ("incidents[3].status.id") and the reason.
// Keys a record does not read are ignored.
//
// A record type T is decodable when it has `static T fromJson(const QJsonValue &, const QString &path)`.

#include "base/QuellixError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <type_traits>

namespace quellix {

class DecodeError : public QuellixError {
public:
    DecodeError(QString path, QString reason);
    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

namespace json {

// Name of a JSON value's kind, for error messages.
QString kindName(const QJsonValue &v);
QString childPath(const QString &path, const QString &key);
QString indexPath(const QString &path, qsizetype index);

// Parses any JSON text, including a bare scalar (Qt refuses those at the top level).
// Throws DecodeError with path "$" on malformed input.
QJsonValue parse(const QByteArray &bytes);

// True when Qt parsed the number as a 64-bit integer (not as a double).
bool isInteger(const QJsonValue &v);

template <typename T, typename = void>
struct Decoder {
    static T decode(const QJsonValue &v, const QString &path) { return T::fromJson(v, path); }
};

template <>
struct Decoder<QString> {
    static QString decode(const QJsonValue &v, const QString &path);
};
template <>
struct Decoder<bool> {
    static bool decode(const QJsonValue &v, const QString &path);
};
template <>
struct Decoder<qint64> {
    static qint64 decode(const QJsonValue &v, const QString &path);
};
template <>
struct Decoder<int> {
    static int decode(const QJsonValue &v, const QString &path);
};
template <>
struct Decoder<double> {
    static double decode(const QJsonValue &v, const QString &path);
};
template <>
struct Decoder<QJsonObject> {
    static QJsonObject decode(const QJsonValue &v, const QString &path);
};

template <typename T>
struct Decoder<QList<T>> {
    static QList<T> decode(const QJsonValue &v, const QString &path)
    {
        if (!v.isArray())
            throw DecodeError(path, QStringLiteral("expected an array, found %1").arg(kindName(v)));
        const QJsonArray array = v.toArray();
        QList<T> out;
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            out.append(Decoder<T>::decode(array.at(i), indexPath(path, i)));
        }
        return out;
    }
};

template <typename T>
struct Decoder<QMap<QString, T>> {
    static QMap<QString, T> decode(const QJsonValue &v, const QString &path)
    {
        if (!v.isObject())
            throw DecodeError(path, QStringLiteral("expected an object, found %1").arg(kindName(v)));
        const QJsonObject object = v.toObject();
        QMap<QString, T> out;
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), Decoder<T>::decode(it.value(), childPath(path, it.key())));
        return out;
    }
};

// Decodes a whole value as T.
template <typename T>
T decodeValue(const QJsonValue &v, const QString &path = QStringLiteral("$"))
{
    if (v.isNull() || v.isUndefined())
        throw DecodeError(path, QStringLiteral("expected a value, found null"));
    return Decoder<T>::decode(v, path);
}

// Decodes a document printed by the tool.
template <typename T>
T decodeDocument(const QByteArray &bytes)
{
    return decodeValue<T>(parse(bytes));
}

// Decodes a document that may be a bare `null`, which gives none.
template <typename T>
std::optional<T> decodeOptionalDocument(const QByteArray &bytes)
{
    const QJsonValue v = parse(bytes);
    if (v.isNull())
        return std::nullopt;
    return decodeValue<T>(v);
}

// Reads the members of one JSON object, tracking its path.
class ObjectReader {
public:
    // Throws when `value` is not an object.
    ObjectReader(const QJsonValue &value, QString path);

    const QJsonObject &object() const { return m_object; }
    const QString &path() const { return m_path; }
    QString pathOf(const QString &key) const { return childPath(m_path, key); }

    // True when the key is present and not null.
    bool has(const QString &key) const;
    QJsonValue raw(const QString &key) const { return m_object.value(key); }

    template <typename T>
    T required(const QString &key) const
    {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined())
            throw DecodeError(pathOf(key), QStringLiteral("required key is missing"));
        if (v.isNull())
            throw DecodeError(pathOf(key), QStringLiteral("required value is null"));
        return Decoder<T>::decode(v, pathOf(key));
    }

    template <typename T>
    std::optional<T> optional(const QString &key) const
    {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return Decoder<T>::decode(v, pathOf(key));
    }

    template <typename T>
    T defaulted(const QString &key, T fallback) const
    {
        auto v = optional<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

private:
    QJsonObject m_object;
    QString m_path;
};

} // namespace json
} // namespace quellix
