#pragma once

// A parsed JSON document made for decoding records.
//
// The document is one flat, pre-order list of nodes over the source bytes: a string node refers
// to its bytes in the source (or, when it held escapes, to its unescaped bytes kept beside the
// nodes), a container node knows where its subtree ends. Object keys are therefore readable
// as UTF-8 views without making a QString, which is what a record decoder does most; string
// values become a QString only when a record asks for one. Integers and numbers with a
// fraction or an exponent stay distinct kinds, and an integer beyond 2^53 stays exact.
//
// Parsing follows RFC 8259: one value of any kind (a bare scalar included) surrounded by
// optional white space, valid UTF-8, no leading zeros, no NaN or infinity, at most 1024 levels
// of nesting. Like Qt's reader, it allows a leading byte order mark and, unless the strict
// syntax is asked for, unescaped control characters inside strings. Integers beyond the 64-bit range become numbers; a number beyond
// the range of a double is kept as an out-of-range number, which is no number to a record
// field that requires one (isDouble() is false) and null in a free-form value.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <QUtf8StringView>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace quellix::json {

class Value;

// Validated UTF-8 as text. Unlike QString::fromUtf8, a leading U+FEFF is kept: in a JSON
// string or key it is a character, not a byte order mark.
QString textFromUtf8(const char *bytes, qsizetype size);
inline QString textFromUtf8(QUtf8StringView utf8) { return textFromUtf8(utf8.data(), utf8.size()); }

class Document {
public:
    // `lenient` takes what Qt's reader takes; `strict` also refuses unescaped control
    // characters inside strings, as JavaScript's reader does.
    enum class Syntax : quint8 { lenient, strict };

    // Throws DecodeError at "$" with the reason and byte offset when `bytes` is not JSON.
    explicit Document(const QByteArray &bytes, Syntax syntax = Syntax::lenient);
    // The same value, through its compact JSON text (for values built with Qt's classes).
    static Document fromQt(const QJsonValue &value);

    Value root() const;

    // The parsed form, opaque outside the parser.
    struct Node;
    struct Data;

private:
    std::shared_ptr<const Data> m_data;
};

// One value of a Document; valid while the Document lives. An undefined Value stands for a
// missing member.
class Value {
public:
    enum class Kind : quint8 { undefined, null, boolean, integer, number, string, array, object };

    Value() = default;

    Kind kind() const { return m_kind; }
    bool isUndefined() const { return m_kind == Kind::undefined; }
    bool isNull() const { return m_kind == Kind::null; }
    bool isBool() const { return m_kind == Kind::boolean; }
    // Any number within the range of a double: an integer or one written with a fraction or
    // an exponent.
    bool isDouble() const { return m_kind == Kind::integer || (m_kind == Kind::number && !isOutOfRange()); }
    // A number written in the document whose value is beyond the range of a double.
    bool isOutOfRange() const;
    // Written without a fraction or exponent, and within the 64-bit range.
    bool isInteger() const { return m_kind == Kind::integer; }
    bool isString() const { return m_kind == Kind::string; }
    bool isArray() const { return m_kind == Kind::array; }
    bool isObject() const { return m_kind == Kind::object; }
    // The matching Qt kind, for messages.
    QJsonValue::Type type() const;

    bool toBool() const;
    // The integer (isInteger()), else 0.
    qint64 toInteger() const;
    // Any number as a double (an integer converted), else 0.
    double toDouble() const;
    // The string (isString()), else empty.
    QString toString() const;
    // The string's UTF-8 bytes (isString()), else empty.
    QUtf8StringView utf8() const;

    // Members of an object or elements of an array (0 for anything else).
    qsizetype size() const;

    // A scalar's text exactly as the document writes it: a number's digits, a string with its
    // quotes and escapes, "true", "false" or "null". Empty for an array or an object. Valid
    // while the Document lives.
    QByteArrayView sourceText() const;

private:
    friend class Document;
    friend class Members;
    friend class Elements;
    Value(const Document::Data *data, quint32 index);

    const Document::Data *m_data = nullptr;
    quint32 m_index = 0;
    Kind m_kind = Kind::undefined;
};

// The members of an object, in document order: `for (const auto &m : Members(v)) m.key, m.value`.
class Members {
public:
    struct Member {
        QUtf8StringView key;
        Value value;
        Value name;   // the key as a string value (for its sourceText())
    };
    class Iterator {
    public:
        Member operator*() const;
        Iterator &operator++();
        bool operator!=(const Iterator &other) const { return m_index != other.m_index; }

    private:
        friend class Members;
        Iterator(const Document::Data *data, quint32 index) : m_data(data), m_index(index) {}
        const Document::Data *m_data;
        quint32 m_index;
    };
    // Nothing for a value that is not an object.
    explicit Members(const Value &object);
    Iterator begin() const { return {m_data, m_first}; }
    Iterator end() const { return {m_data, m_end}; }

private:
    const Document::Data *m_data;
    quint32 m_first;
    quint32 m_end;
};

// The elements of an array, in order.
class Elements {
public:
    class Iterator {
    public:
        Value operator*() const { return Value(m_data, m_index); }
        Iterator &operator++();
        bool operator!=(const Iterator &other) const { return m_index != other.m_index; }

    private:
        friend class Elements;
        Iterator(const Document::Data *data, quint32 index) : m_data(data), m_index(index) {}
        const Document::Data *m_data;
        quint32 m_index;
    };
    // Nothing for a value that is not an array.
    explicit Elements(const Value &array);
    Iterator begin() const { return {m_data, m_first}; }
    Iterator end() const { return {m_data, m_end}; }

private:
    const Document::Data *m_data;
    quint32 m_first;
    quint32 m_end;
};

} // namespace quellix::json
