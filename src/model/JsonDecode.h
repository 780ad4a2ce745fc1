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
#include <concepts>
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
QString childPath(const QString &path, QStringView key);
QString childPath(const QString &path, QLatin1StringView key);
QString indexPath(const QString &path, qsizetype index);

// Throws DecodeError(path, "expected <expected>, found <kind of found>").
[[noreturn]] void throwWrongKind(const QString &path, const char *expected, const QJsonValue &found);

// Parses any JSON text, including a bare scalar (Qt refuses those at the top level).
// Throws DecodeError with path "$" on malformed input.
QJsonValue parse(const QByteArray &bytes);

// True when Qt parsed the number as a 64-bit integer (not as a double).
bool isInteger(const QJsonValue &v);
// The number as a 64-bit integer: one that Qt parsed as an integer, or a double with an
// exactly integral value in range. None for anything else.
std::optional<qint64> readInteger(const QJsonValue &v);

// Decoder<T> turns one non-null JSON value into a T, throwing DecodeError.
//
// A decoder may also offer `decodeAt(value, pathFn)`, which builds its key path (by calling
// pathFn) only when it fails; scalars and containers do, so that decoding a large document
// does not build a path string for every member. Records keep the plain `fromJson` form.
template <typename T, typename = void>
struct Decoder {
    static T decode(const QJsonValue &v, const QString &path) { return T::fromJson(v, path); }
};

template <typename T>
concept LazyPathDecodable = requires(const QJsonValue &v, QString (*pathFn)()) {
    { Decoder<T>::decodeAt(v, pathFn) } -> std::same_as<T>;
};

// Decodes v as T; pathFn() gives v's key path and is called only when it is needed.
template <typename T, typename PathFn>
T decodeAt(const QJsonValue &v, const PathFn &pathFn)
{
    if constexpr (LazyPathDecodable<T>)
        return Decoder<T>::decodeAt(v, pathFn);
    else
        return Decoder<T>::decode(v, pathFn());
}

template <>
struct Decoder<QString> {
    template <typename PathFn>
    static QString decodeAt(const QJsonValue &v, const PathFn &pathFn)
    {
        if (!v.isString()) [[unlikely]]
            throwWrongKind(pathFn(), "a string", v);
        return v.toString();
    }
    static QString decode(const QJsonValue &v, const QString &path);
};
template <>
struct Decoder<bool> {
    template <typename PathFn>
    static bool decodeAt(const QJsonValue &v, const PathFn &pathFn)
    {
        if (!v.isBool()) [[unlikely]]
            throwWrongKind(pathFn(), "a boolean", v);
        return v.toBool();
    }
    static bool decode(const QJsonValue &v, const QString &path);
};
template <>
struct Decoder<qint64> {
    template <typename PathFn>
    static qint64 decodeAt(const QJsonValue &v, const PathFn &pathFn)
    {
        const std::optional<qint64> value = readInteger(v);
        if (!value) [[unlikely]]
            throwNotInteger(pathFn(), v);
        return *value;
    }
    static qint64 decode(const QJsonValue &v, const QString &path);
    [[noreturn]] static void throwNotInteger(const QString &path, const QJsonValue &v);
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
    template <typename PathFn>
    static QList<T> decodeAt(const QJsonValue &v, const PathFn &pathFn)
    {
        if (!v.isArray()) [[unlikely]]
            throwWrongKind(pathFn(), "an array", v);
        const QJsonArray array = v.toArray();
        QList<T> out;
        out.reserve(array.size());
        if constexpr (LazyPathDecodable<T>) {
            for (qsizetype i = 0; i < array.size(); ++i)
                out.append(Decoder<T>::decodeAt(array.at(i), [&] { return indexPath(pathFn(), i); }));
        } else {
            // Elements need their path up front: build the list's own path once.
            const QString path = pathFn();
            for (qsizetype i = 0; i < array.size(); ++i)
                out.append(Decoder<T>::decode(array.at(i), indexPath(path, i)));
        }
        return out;
    }
    static QList<T> decode(const QJsonValue &v, const QString &path)
    {
        return decodeAt(v, [&] { return path; });
    }
};

template <typename T>
struct Decoder<QMap<QString, T>> {
    template <typename PathFn>
    static QMap<QString, T> decodeAt(const QJsonValue &v, const PathFn &pathFn)
    {
        if (!v.isObject()) [[unlikely]]
            throwWrongKind(pathFn(), "an object", v);
        const QJsonObject object = v.toObject();
        QMap<QString, T> out;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString key = it.key();
            out.insert(key, json::decodeAt<T>(it.value(), [&] { return childPath(pathFn(), key); }));
        }
        return out;
    }
    static QMap<QString, T> decode(const QJsonValue &v, const QString &path)
    {
        return decodeAt(v, [&] { return path; });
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

// A key of an ObjectReader: QString, QStringView or QLatin1StringView ("id"_L1, the
// cheapest to look up).
template <typename Key>
concept JsonKey = std::same_as<Key, QString> || std::same_as<Key, QStringView> || std::same_as<Key, QLatin1StringView>;

// Reads the members of one JSON object, tracking its path.
class ObjectReader {
public:
    // Throws when `value` is not an object.
    ObjectReader(const QJsonValue &value, QString path);

    const QJsonObject &object() const { return m_object; }
    const QString &path() const { return m_path; }
    template <JsonKey Key>
    QString pathOf(const Key &key) const { return childPath(m_path, key); }

    // True when the key is present and not null.
    template <JsonKey Key>
    bool has(const Key &key) const
    {
        const QJsonValue v = m_object.value(key);
        return !v.isUndefined() && !v.isNull();
    }
    template <JsonKey Key>
    QJsonValue raw(const Key &key) const { return m_object.value(key); }

    template <typename T, JsonKey Key>
    T required(const Key &key) const
    {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined()) [[unlikely]]
            throw DecodeError(pathOf(key), QStringLiteral("required key is missing"));
        if (v.isNull()) [[unlikely]]
            throw DecodeError(pathOf(key), QStringLiteral("required value is null"));
        return json::decodeAt<T>(v, [&] { return pathOf(key); });
    }

    template <typename T, JsonKey Key>
    std::optional<T> optional(const Key &key) const
    {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return json::decodeAt<T>(v, [&] { return pathOf(key); });
    }

    template <typename T, JsonKey Key>
    T defaulted(const Key &key, T fallback) const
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
