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
// A record type T is decodable when it has `static T fromJson(const QJsonValue &, const QString &path)`
// or `static T fromJson(const QJsonValue &, const json::Path &path)`. The second form never
// builds its path text unless something fails, which matters for large documents; a QString
// converts to a Path, so callers may pass either.

#include "base/QuellixError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QVarLengthArray>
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

// The key path of a value being decoded, rendered as text ("$.incidents[3].status") only
// when an error needs it. A child refers to its parent and to its key, so a Path lives only
// while the decoding call that made it runs; copies share the parent.
class Path {
public:
    // The path of a whole value: "$" for a document.
    Path(const QString &root) : m_root(root) {} // NOLINT: implicit, so records take either form
    Path(const Path &parent, QLatin1StringView key) : m_parent(&parent), m_kind(Kind::latin1Key), m_latin1(key) {}
    Path(const Path &parent, QStringView key) : m_parent(&parent), m_kind(Kind::utf16Key), m_utf16(key) {}
    Path(const Path &parent, qsizetype index) : m_parent(&parent), m_kind(Kind::index), m_index(index) {}

    QString toString() const;

private:
    enum class Kind : quint8 { root, latin1Key, utf16Key, index };
    void appendTo(QString &out) const;

    const Path *m_parent = nullptr;
    Kind m_kind = Kind::root;
    QString m_root;
    QLatin1StringView m_latin1;
    QStringView m_utf16;
    qsizetype m_index = 0;
};

// Throws DecodeError(path, "expected <expected>, found <kind of found>").
[[noreturn]] void throwWrongKind(const Path &path, const char *expected, const QJsonValue &found);

// Parses any JSON text, including a bare scalar (Qt refuses those at the top level).
// Throws DecodeError with path "$" on malformed input.
QJsonValue parse(const QByteArray &bytes);

// True when Qt parsed the number as a 64-bit integer (not as a double).
bool isInteger(const QJsonValue &v);
// The number as a 64-bit integer: one that Qt parsed as an integer, or a double with an
// exactly integral value in range. None for anything else.
std::optional<qint64> readInteger(const QJsonValue &v);

// Decoder<T> turns one non-null JSON value into a T, throwing DecodeError. Each offers
// `decode(value, QString path)`; those in this file also offer `decodeAt(value, Path)`, which
// the helpers prefer. The primary template decodes records through their `fromJson`.
template <typename T, typename = void>
struct Decoder {
    static T decodeAt(const QJsonValue &v, const Path &path)
    {
        if constexpr (requires { { T::fromJson(v, path) } -> std::same_as<T>; })
            return T::fromJson(v, path);
        else
            return T::fromJson(v, path.toString());
    }
    static T decode(const QJsonValue &v, const QString &path) { return decodeAt(v, Path(path)); }
};

// Decodes v as T at `path`.
template <typename T>
T decodeAt(const QJsonValue &v, const Path &path)
{
    if constexpr (requires { { Decoder<T>::decodeAt(v, path) } -> std::same_as<T>; })
        return Decoder<T>::decodeAt(v, path);
    else
        return Decoder<T>::decode(v, path.toString());
}

template <>
struct Decoder<QString> {
    static QString decodeAt(const QJsonValue &v, const Path &path)
    {
        if (!v.isString()) [[unlikely]]
            throwWrongKind(path, "a string", v);
        return v.toString();
    }
    static QString decode(const QJsonValue &v, const QString &path) { return decodeAt(v, Path(path)); }
};
template <>
struct Decoder<bool> {
    static bool decodeAt(const QJsonValue &v, const Path &path)
    {
        if (!v.isBool()) [[unlikely]]
            throwWrongKind(path, "a boolean", v);
        return v.toBool();
    }
    static bool decode(const QJsonValue &v, const QString &path) { return decodeAt(v, Path(path)); }
};
template <>
struct Decoder<qint64> {
    static qint64 decodeAt(const QJsonValue &v, const Path &path)
    {
        const std::optional<qint64> value = readInteger(v);
        if (!value) [[unlikely]]
            throwNotInteger(path, v);
        return *value;
    }
    static qint64 decode(const QJsonValue &v, const QString &path) { return decodeAt(v, Path(path)); }

private:
    [[noreturn]] static void throwNotInteger(const Path &path, const QJsonValue &v);
};
template <>
struct Decoder<int> {
    static int decodeAt(const QJsonValue &v, const Path &path);
    static int decode(const QJsonValue &v, const QString &path) { return decodeAt(v, Path(path)); }
};
template <>
struct Decoder<double> {
    static double decodeAt(const QJsonValue &v, const Path &path);
    static double decode(const QJsonValue &v, const QString &path) { return decodeAt(v, Path(path)); }
};
template <>
struct Decoder<QJsonObject> {
    static QJsonObject decodeAt(const QJsonValue &v, const Path &path);
    static QJsonObject decode(const QJsonValue &v, const QString &path) { return decodeAt(v, Path(path)); }
};

template <typename T>
struct Decoder<QList<T>> {
    static QList<T> decodeAt(const QJsonValue &v, const Path &path)
    {
        if (!v.isArray()) [[unlikely]]
            throwWrongKind(path, "an array", v);
        const QJsonArray array = v.toArray();
        QList<T> out;
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            out.append(json::decodeAt<T>(array.at(i), Path(path, i)));
        return out;
    }
    static QList<T> decode(const QJsonValue &v, const QString &path) { return decodeAt(v, Path(path)); }
};

template <typename T>
struct Decoder<QMap<QString, T>> {
    static QMap<QString, T> decodeAt(const QJsonValue &v, const Path &path)
    {
        if (!v.isObject()) [[unlikely]]
            throwWrongKind(path, "an object", v);
        const QJsonObject object = v.toObject();
        QMap<QString, T> out;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString key = it.key();
            out.insert(key, json::decodeAt<T>(it.value(), Path(path, QStringView(key))));
        }
        return out;
    }
    static QMap<QString, T> decode(const QJsonValue &v, const QString &path) { return decodeAt(v, Path(path)); }
};

// Decodes a whole value as T.
template <typename T>
T decodeValue(const QJsonValue &v, const QString &path = QStringLiteral("$"))
{
    if (v.isNull() || v.isUndefined())
        throw DecodeError(path, QStringLiteral("expected a value, found null"));
    return json::decodeAt<T>(v, Path(path));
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

// Reads the members of one JSON object, tracking its path. Lives only during the record's
// decoding call (it refers to the path it was given).
class ObjectReader {
public:
    // Throws when `value` is not an object.
    ObjectReader(const QJsonValue &value, const Path &path);

    const QJsonObject &object() const { return m_object; }
    QString path() const { return m_path.toString(); }
    const Path &location() const { return m_path; }
    template <JsonKey Key>
    QString pathOf(const Key &key) const { return Path(m_path, keyView(key)).toString(); }

    // True when the key is present and not null.
    template <JsonKey Key>
    bool has(const Key &key) const
    {
        const QJsonValue v = raw(key);
        return !v.isUndefined() && !v.isNull();
    }
    // The member's value; undefined when the key is missing.
    template <JsonKey Key>
    QJsonValue raw(const Key &key) const
    {
        if (m_keysIndexed) {
            const qsizetype index = indexOf(keyView(key));
            return index < 0 ? QJsonValue(QJsonValue::Undefined) : (m_object.constBegin() + index).value();
        }
        return m_object.value(key);
    }

    template <typename T, JsonKey Key>
    T required(const Key &key) const
    {
        const QJsonValue v = raw(key);
        if (v.isUndefined()) [[unlikely]]
            throw DecodeError(pathOf(key), QStringLiteral("required key is missing"));
        if (v.isNull()) [[unlikely]]
            throw DecodeError(pathOf(key), QStringLiteral("required value is null"));
        return json::decodeAt<T>(v, Path(m_path, keyView(key)));
    }

    template <typename T, JsonKey Key>
    std::optional<T> optional(const Key &key) const
    {
        const QJsonValue v = raw(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return json::decodeAt<T>(v, Path(m_path, keyView(key)));
    }

    template <typename T, JsonKey Key>
    T defaulted(const Key &key, T fallback) const
    {
        auto v = optional<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

private:
    static QLatin1StringView keyView(QLatin1StringView key) { return key; }
    static QStringView keyView(QStringView key) { return key; }
    template <typename View>
    qsizetype indexOf(View key) const
    {
        for (qsizetype i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i].size() == key.size() && QStringView(m_keys[i]) == key)
                return i;
        }
        return -1;
    }

    QJsonObject m_object;
    Path m_path;
    // A record reads most members of its object, and one pass over the keys of an object of
    // ordinary size (which copies each key) costs less than a search in Qt's sorted keys for
    // each member read. Larger objects are searched.
    static constexpr qsizetype kIndexedKeys = 32;
    bool m_keysIndexed = false;
    QVarLengthArray<QString, kIndexedKeys> m_keys;
};

} // namespace json
} // namespace quellix
