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
// Documents are parsed by json::Document (model/JsonValue.h), which lets records read keys
// without copying them. A record type T is decodable when it has
// `static T fromJson(const json::Value &, const QString &path)` or
// `static T fromJson(const json::Value &, const json::Path &path)`. The second form never
// builds its path text unless something fails, which matters for large documents; a QString
// converts to a Path, so callers may pass either.

#include "base/QuellixError.h"
#include "model/JsonValue.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QVarLengthArray>
#include <concepts>
#include <cstring>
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
QString kindName(QJsonValue::Type type);
inline QString kindName(const Value &v) { return kindName(v.type()); }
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
    Path(const Path &parent, QUtf8StringView key) : m_parent(&parent), m_kind(Kind::utf8Key), m_utf8(key) {}
    Path(const Path &parent, qsizetype index) : m_parent(&parent), m_kind(Kind::index), m_index(index) {}

    QString toString() const;

private:
    enum class Kind : quint8 { root, latin1Key, utf16Key, utf8Key, index };
    void appendTo(QString &out) const;

    const Path *m_parent = nullptr;
    Kind m_kind = Kind::root;
    QString m_root;
    QLatin1StringView m_latin1;
    QStringView m_utf16;
    QUtf8StringView m_utf8;
    qsizetype m_index = 0;
};

// Throws DecodeError(path, "expected <expected>, found <kind of found>").
[[noreturn]] void throwWrongKind(const Path &path, const char *expected, const Value &found);

// The number as a 64-bit integer: one written as an integer, or a number with an exactly
// integral value in range. None for anything else.
std::optional<qint64> readInteger(const Value &v);

// Decoder<T> turns one non-null JSON value into a T, throwing DecodeError. Each offers
// `decode(value, QString path)`; those in this file also offer `decodeAt(value, Path)`, which
// the helpers prefer. The primary template decodes records through their `fromJson`.
template <typename T, typename = void>
struct Decoder {
    static T decodeAt(const Value &v, const Path &path)
    {
        if constexpr (requires { { T::fromJson(v, path) } -> std::same_as<T>; })
            return T::fromJson(v, path);
        else
            return T::fromJson(v, path.toString());
    }
    static T decode(const Value &v, const QString &path) { return decodeAt(v, Path(path)); }
};

// Decodes v as T at `path`.
template <typename T>
T decodeAt(const Value &v, const Path &path)
{
    if constexpr (requires { { Decoder<T>::decodeAt(v, path) } -> std::same_as<T>; })
        return Decoder<T>::decodeAt(v, path);
    else
        return Decoder<T>::decode(v, path.toString());
}

template <>
struct Decoder<QString> {
    static QString decodeAt(const Value &v, const Path &path)
    {
        if (!v.isString()) [[unlikely]]
            throwWrongKind(path, "a string", v);
        return v.toString();
    }
    static QString decode(const Value &v, const QString &path) { return decodeAt(v, Path(path)); }
};
template <>
struct Decoder<bool> {
    static bool decodeAt(const Value &v, const Path &path)
    {
        if (!v.isBool()) [[unlikely]]
            throwWrongKind(path, "a boolean", v);
        return v.toBool();
    }
    static bool decode(const Value &v, const QString &path) { return decodeAt(v, Path(path)); }
};
template <>
struct Decoder<qint64> {
    static qint64 decodeAt(const Value &v, const Path &path)
    {
        const std::optional<qint64> value = readInteger(v);
        if (!value) [[unlikely]]
            throwNotInteger(path, v);
        return *value;
    }
    static qint64 decode(const Value &v, const QString &path) { return decodeAt(v, Path(path)); }

private:
    [[noreturn]] static void throwNotInteger(const Path &path, const Value &v);
};
template <>
struct Decoder<int> {
    static int decodeAt(const Value &v, const Path &path);
    static int decode(const Value &v, const QString &path) { return decodeAt(v, Path(path)); }
};
template <>
struct Decoder<double> {
    static double decodeAt(const Value &v, const Path &path);
    static double decode(const Value &v, const QString &path) { return decodeAt(v, Path(path)); }
};

template <typename T>
struct Decoder<QList<T>> {
    static QList<T> decodeAt(const Value &v, const Path &path)
    {
        if (!v.isArray()) [[unlikely]]
            throwWrongKind(path, "an array", v);
        QList<T> out;
        out.reserve(v.size());
        qsizetype i = 0;
        for (const Value element : Elements(v)) {
            out.append(json::decodeAt<T>(element, Path(path, i)));
            ++i;
        }
        return out;
    }
    static QList<T> decode(const Value &v, const QString &path) { return decodeAt(v, Path(path)); }
};

template <typename T>
struct Decoder<QMap<QString, T>> {
    static QMap<QString, T> decodeAt(const Value &v, const Path &path)
    {
        if (!v.isObject()) [[unlikely]]
            throwWrongKind(path, "an object", v);
        QMap<QString, T> out;
        for (const auto &member : Members(v))
            out.insert(textFromUtf8(member.key), json::decodeAt<T>(member.value, Path(path, member.key)));
        return out;
    }
    static QMap<QString, T> decode(const Value &v, const QString &path) { return decodeAt(v, Path(path)); }
};

// Decodes a whole value as T.
template <typename T>
T decodeValue(const Value &v, const QString &path = QStringLiteral("$"))
{
    if (v.isNull() || v.isUndefined())
        throw DecodeError(path, QStringLiteral("expected a value, found null"));
    return json::decodeAt<T>(v, Path(path));
}

// Decodes a value built with Qt's classes (through its JSON text).
template <typename T>
T decodeValue(const QJsonValue &v, const QString &path = QStringLiteral("$"))
{
    const Document document = Document::fromQt(v);
    return decodeValue<T>(document.root(), path);
}

// Decodes a document printed by the tool.
template <typename T>
T decodeDocument(const QByteArray &bytes)
{
    const Document document(bytes);
    return decodeValue<T>(document.root());
}

// Decodes a document that may be a bare `null`, which gives none.
template <typename T>
std::optional<T> decodeOptionalDocument(const QByteArray &bytes)
{
    const Document document(bytes);
    if (document.root().isNull())
        return std::nullopt;
    return decodeValue<T>(document.root());
}

// A key of an ObjectReader: QString, QStringView or QLatin1StringView ("id"_L1, the
// cheapest to look up).
template <typename Key>
concept JsonKey = std::same_as<Key, QString> || std::same_as<Key, QStringView> || std::same_as<Key, QLatin1StringView>;

// Reads the members of one JSON object, tracking its path. Lives only during the record's
// decoding call (it refers to the path it was given and to the document).
class ObjectReader {
public:
    // Throws when `value` is not an object.
    ObjectReader(const Value &value, const Path &path);

    QString path() const { return m_path.toString(); }
    const Path &location() const { return m_path; }
    template <JsonKey Key>
    QString pathOf(const Key &key) const { return Path(m_path, keyView(key)).toString(); }

    // True when the key is present and not null.
    template <JsonKey Key>
    bool has(const Key &key) const
    {
        const Value v = raw(key);
        return !v.isUndefined() && !v.isNull();
    }
    // The member's value; undefined when the key is missing. When a key appears twice, the
    // last one counts.
    Value raw(QLatin1StringView key) const;
    Value raw(QStringView key) const;
    Value raw(const QString &key) const { return raw(QStringView(key)); }

    template <typename T, JsonKey Key>
    T required(const Key &key) const
    {
        const Value v = raw(key);
        if (v.isUndefined()) [[unlikely]]
            throw DecodeError(pathOf(key), QStringLiteral("required key is missing"));
        if (v.isNull()) [[unlikely]]
            throw DecodeError(pathOf(key), QStringLiteral("required value is null"));
        return json::decodeAt<T>(v, Path(m_path, keyView(key)));
    }

    template <typename T, JsonKey Key>
    std::optional<T> optional(const Key &key) const
    {
        const Value v = raw(key);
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
    Value find(QByteArrayView utf8Key) const;

    Path m_path;
    // The object's members, read once: a record reads most of them, and comparing a key's
    // bytes with a member name costs less than any search in a sorted structure at this size.
    QVarLengthArray<Members::Member, 32> m_members;
};

} // namespace json
} // namespace quellix
