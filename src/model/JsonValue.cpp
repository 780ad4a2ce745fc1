/*
 * Turns JSON text into the flat node list behind Document and reads values back out of it. The
 * Document constructor keeps the source bytes in a Data and runs one Parser over them, which
 * appends nodes in the order the values begin and throws at the first error, so a Document exists
 * only for text parsed to its end. Value, Members and Elements hold a bare pointer to that Data
 * with node indexes. They move by index alone: the first child follows its container directly, and
 * a node's end leads to its next sibling.
 */
#include "model/JsonValue.h"

#include "model/JsonDecode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace quellix::json {

// One parsed value or object key. For {"a":[1,2]} the list is 0 object (size 1, end 5), 1 key "a"
// (end 2), 2 array (size 2, end 5), 3 integer 1 (end 4), 4 integer 2 (end 5). Offsets and indexes
// are 32 bits wide, which is why parseDocument limits the source size.
struct Document::Node {
    Value::Kind kind;
    quint8 flags = 0;
    quint32 size = 0;  // string: byte length; container: member or element count
    quint32 end = 0;   // index of the node after this one's subtree
    quint32 start = 0; // where the value's text begins in the source
    // The kind tells which member is in use: integer, number, offset for a string, boolean.
    // Containers and null have no payload to read here.
    union {
        qint64 integer;
        double number;
        qsizetype offset; // string: where its bytes start, in the source or in `unescaped`
        bool boolean;
    };
};

namespace {
constexpr quint8 kUnescaped = 1; // the string's bytes are in Data::unescaped
constexpr quint8 kAscii = 2;     // the string's bytes are all below 0x80
constexpr quint8 kOutOfRange = 4; // a number beyond the range of a double
// Each container level adds several calls to the call stack, so the limit bounds the recursion. A
// document nested 1024 deep is accepted; the 1025th open container fails.
constexpr int kNestingLimit = 1024;
} // namespace

// Filled by the Parser and then held as const. Nodes refer to both byte arrays by offset rather
// than by pointer, so they stay correct while unescaped grows and reallocates.
struct Document::Data {
    QByteArray source;
    QByteArray unescaped;
    std::vector<Node> nodes;

    // Only for string nodes, since offset shares its storage with the other payloads. The bytes
    // are not null-terminated: in the source a quote follows them, so callers must pass on n.size.
    const char *bytesOf(const Node &n) const
    {
        return ((n.flags & kUnescaped) ? unescaped.constData() : source.constData()) + n.offset;
    }
};

namespace {

using Node = Document::Node;
using Kind = Value::Kind;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Appends one code point in one to four bytes. U+00E9 takes the two-byte branch: 0xE9 >> 6 is 3,
// giving 0xC3, and the low six bits 0x29 give 0xA9. Surrogates are not checked here; the caller
// replaces them first.
void appendUtf8(QByteArray &out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

// Parses a number that std::from_chars found out of range, in the C locale whatever the
// process locale: a value too small for a double reads as zero, one too large gives none.
std::optional<double> outOfRangeNumber(const char *begin, const char *end)
{
    // Created once and kept for the life of the process, so that later calls need not build a
    // locale again.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (!cLocale)
        return std::nullopt;
    // strtod_l reads up to a terminator, and the number's text in the source has none of its own,
    // hence the copy.
    const std::string text(begin, end);
    const double d = strtod_l(text.c_str(), nullptr, cLocale);
    // 1e400 comes back as infinity and gives none; 1e-400 comes back as zero and passes.
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// Recursive descent in a single pass over data.source. The source must be set before construction
// and left alone afterwards, because the parser keeps raw pointers into it. m_p stays between
// m_begin and m_end, and each read is preceded by a check against m_end. After a failure the depth
// and the nodes are left half done, so a parser is not used again.
class Parser {
public:
    Parser(Document::Data &data, Document::Syntax syntax)
        : m_data(data), m_begin(data.source.constData()), m_p(m_begin), m_end(m_begin + data.source.size()),
          m_strict(syntax == Document::Syntax::strict)
    {
        // Roughly one node per 12 bytes of typical tool output; the vector grows past it.
        m_data.nodes.reserve(size_t(data.source.size() / 12 + 4));
    }

    void parseDocument()
    {
        if (size_t(m_end - m_begin) >= std::numeric_limits<quint32>::max())
            fail("document too large");
        // A UTF-8 byte order mark is allowed before the text, as Qt's reader allows it.
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
        // The first node pushed is the document's single value, so the root has index 0.
        parseValue();
        skipWhiteSpace();
        if (m_p != m_end)
            fail("garbage at the end of the document");
    }

private:
    [[noreturn]] void fail(const char *reason) const
    {
        // The offset counts from the first source byte, byte order mark included, and points at
        // wherever m_p stands when fail is called.
        throw DecodeError(QStringLiteral("$"), QStringLiteral("malformed JSON (%1 at offset %2)")
                                                   .arg(QLatin1StringView(reason))
                                                   .arg(qint64(m_p - m_begin)));
    }

    void skipWhiteSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Returns an index and not a reference, because a later push may reallocate the vector. The
    // end set here is already right for a scalar, whose subtree is itself; parseContainer
    // overwrites it for containers.
    quint32 push(Kind kind, const char *start)
    {
        const auto index = quint32(m_data.nodes.size());
        Node &n = m_data.nodes.emplace_back();
        n.kind = kind;
        n.end = index + 1;
        n.start = quint32(start - m_begin);
        n.integer = 0;
        return index;
    }

    void parseValue()
    {
        skipWhiteSpace();
        if (m_p == m_end)
            fail("expected a value");
        switch (*m_p) {
        case '{': parseObject(); return;
        case '[': parseArray(); return;
        case '"': parseString(); return;
        case 't': parseLiteral("true", Kind::boolean, true); return;
        case 'f': parseLiteral("false", Kind::boolean, false); return;
        case 'n': parseLiteral("null", Kind::null, false); return;
        default:
            if (*m_p == '-' || isDigit(*m_p)) {
                parseNumber();
                return;
            }
            fail("illegal value");
        }
    }

    // Compares only the length of the word. For "truex" it succeeds and leaves m_p on the x, which
    // the caller then refuses as a bad separator or as garbage after the document.
    void parseLiteral(const char *word, Kind kind, bool value)
    {
        const size_t length = std::strlen(word);
        if (size_t(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
            fail("illegal value");
        m_data.nodes[push(kind, m_p)].boolean = value;
        m_p += length;
    }

    void parseObject()
    {
        parseContainer(Kind::object, '}', "unterminated object", "expected ',' or '}' in an object", [this] {
            skipWhiteSpace();
            if (m_p == m_end || *m_p != '"')
                fail("expected a key");
            // The key becomes an ordinary string node with the value's node right behind it, the
            // layout Members relies on. Duplicate keys are not looked for: each is kept and
            // counted in document order.
            parseString();
            skipWhiteSpace();
            if (m_p == m_end || *m_p != ':')
                fail("expected ':' after a key");
            ++m_p;
            parseValue();
        });
    }

    void parseArray()
    {
        parseContainer(Kind::array, ']', "unterminated array", "expected ',' or ']' in an array", [this] { parseValue(); });
    }

    // The items of an object or an array, separated by commas, up to `close`.
    template <typename ParseItem>
    void parseContainer(Kind kind, char close, const char *unterminated, const char *badSeparator, ParseItem parseItem)
    {
        if (++m_depth > kNestingLimit)
            fail("too deeply nested");
        // Pushed before the items so that the container precedes its children. Its size and end
        // are known only after the last item and are filled in below.
        const quint32 index = push(kind, m_p);
        ++m_p;
        quint32 count = 0;
        skipWhiteSpace();
        // Only an empty container may close here. After a comma the loop goes straight to another
        // item, so [1,] fails on the bracket with "illegal value" and {"a":1,} with "expected a
        // key".
        if (m_p != m_end && *m_p == close) {
            ++m_p;
        } else {
            for (;;) {
                parseItem();
                ++count;
                skipWhiteSpace();
                if (m_p == m_end)
                    fail(unterminated);
                if (*m_p == ',') {
                    ++m_p;
                    continue;
                }
                if (*m_p != close)
                    fail(badSeparator);
                ++m_p;
                break;
            }
        }
        // Looked up again by index, since parsing the items may have moved the nodes.
        Node &n = m_data.nodes[index];
        n.size = count;
        n.end = quint32(m_data.nodes.size());
        --m_depth;
    }

    // Checks one UTF-8 sequence starting at a byte of 0x80 or above and steps over it.
    void stepOverUtf8()
    {
        const auto lead = uchar(*m_p);
        int follow = 0;
        char32_t cp = 0;
        // 0xC0 and 0xC1 could only begin overlong two-byte forms, and leads above 0xF4 lie beyond
        // U+10FFFF, so neither is accepted as a lead.
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            cp = lead & 0x07;
        } else {
            fail("invalid UTF-8");
        }
        // A sequence needs follow + 1 bytes. With follow 2 and only two bytes left, 2 <= 2 fails
        // before the loop can read past the end.
        if (m_end - m_p <= follow)
            fail("invalid UTF-8");
        for (int i = 1; i <= follow; ++i) {
            const auto c = uchar(m_p[i]);
            if ((c & 0xC0) != 0x80)
                fail("invalid UTF-8");
            // Each following byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82 and ends as
            // 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Refuses what the lead byte alone can't rule out: overlong forms such as E0 80 80,
        // surrogates written as three bytes, and values above U+10FFFF.
        if ((follow == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (follow == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            fail("invalid UTF-8");
        m_p += follow + 1;
    }

    // Stands on the opening quote and ends after the closing one. A string without escapes is not
    // copied: its node points into the source.
    void parseString()
    {
        ++m_p; // the opening quote
        const char *start = m_p;
        bool ascii = true;
        for (;;) {
            if (m_p == m_end)
                fail("unterminated string");
            const auto c = uchar(*m_p);
            if (c == '"')
                break;
            if (c == '\\') {
                // No node has been pushed yet, so the other method takes over the whole string,
                // including its node and closing quote. The ascii flag goes along because it
                // already covers the bytes read so far.
                parseEscapedString(start, ascii);
                return;
            }
            if (c >= 0x80) {
                ascii = false;
                stepOverUtf8();
            } else {
                if (c < 0x20 && m_strict)
                    fail("unescaped control character in a string");
                ++m_p;
            }
        }
        // The start is the opening quote, for sourceText(), while the offset is the first byte
        // inside it. For "ab" at the very beginning these are 0 and 1, with size 2.
        Node &n = m_data.nodes[push(Kind::string, start - 1)];
        n.offset = start - m_begin;
        n.size = quint32(m_p - start);
        n.flags = ascii ? kAscii : 0;
        ++m_p; // the closing quote
    }

    // The rest of a string that holds an escape: its unescaped bytes go to Data::unescaped.
    void parseEscapedString(const char *start, bool ascii)
    {
        QByteArray &out = m_data.unescaped;
        // All escaped strings of the document share this one buffer, so this string's bytes begin
        // at its present end.
        const qsizetype offset = out.size();
        out.append(start, m_p - start);
        for (;;) {
            if (m_p == m_end)
                fail("unterminated string");
            const auto c = uchar(*m_p);
            if (c == '"')
                break;
            if (c >= 0x80) {
                const char *sequence = m_p;
                stepOverUtf8();
                out.append(sequence, m_p - sequence);
                ascii = false;
                continue;
            }
            if (c != '\\') {
                if (c < 0x20 && m_strict)
                    fail("unescaped control character in a string");
                out.append(char(c));
                ++m_p;
                continue;
            }
            if (m_end - m_p < 2)
                fail("unterminated string");
            const char e = m_p[1];
            m_p += 2;
            switch (e) {
            case '"': out.append('"'); break;
            case '\\': out.append('\\'); break;
            case '/': out.append('/'); break;
            case 'b': out.append('\b'); break;
            case 'f': out.append('\f'); break;
            case 'n': out.append('\n'); break;
            case 'r': out.append('\r'); break;
            case 't': out.append('\t'); break;
            case 'u': {
                char32_t cp = readHex4();
                if (cp >= 0xD800 && cp <= 0xDBFF && m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
                    const char *back = m_p;
                    m_p += 2;
                    const char32_t low = readHex4();
                    if (low >= 0xDC00 && low <= 0xDFFF)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    else
                        m_p = back; // the next escape is read on its own
                }
                // A surrogate without its pair has no UTF-8 form: it reads as U+FFFD.
                if (cp >= 0xD800 && cp <= 0xDFFF)
                    cp = 0xFFFD;
                if (cp >= 0x80)
                    ascii = false;
                appendUtf8(out, cp);
                break;
            }
            default:
                // Steps back onto the backslash so that the reported offset is where the escape
                // begins.
                m_p -= 2;
                fail("invalid escape sequence");
            }
        }
        Node &n = m_data.nodes[push(Kind::string, start - 1)];
        n.offset = offset;
        n.size = quint32(out.size() - offset);
        n.flags = kUnescaped | (ascii ? kAscii : 0);
        ++m_p; // the closing quote
    }

    // Reads exactly four hex digits of either case, four bits each, and steps over them only when
    // all are valid: 00e9 gives 0xE9.
    char32_t readHex4()
    {
        if (m_end - m_p < 4)
            fail("invalid escape sequence");
        char32_t cp = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(m_p[i]);
            if (h < 0)
                fail("invalid escape sequence");
            cp = (cp << 4) | char32_t(h);
        }
        m_p += 4;
        return cp;
    }

    // Checks the JSON grammar by hand before converting, because std::from_chars also accepts
    // forms that JSON forbids, such as leading zeros.
    void parseNumber()
    {
        const char *start = m_p;
        if (*m_p == '-')
            ++m_p;
        if (m_p == m_end)
            fail("invalid number");
        // A leading zero ends the integer part. In 012 the 1 is left unread, and the caller
        // refuses it as what follows a value.
        if (*m_p == '0') {
            ++m_p;
        } else if (isDigit(*m_p)) {
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        } else {
            fail("invalid number");
        }
        bool integral = true;
        if (m_p != m_end && *m_p == '.') {
            // The way a number is written decides its kind, not its value: 1.0 and 1e2 become
            // Kind::number although both are whole.
            integral = false;
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                fail("invalid number");
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                fail("invalid number");
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        if (integral) {
            qint64 value = 0;
            const auto result = std::from_chars(start, m_p, value);
            // 9223372036854775807 still fits and stays exact; one more is out of range and falls
            // through to the conversion to double.
            if (result.ec == std::errc() && result.ptr == m_p) {
                m_data.nodes[push(Kind::integer, start)].integer = value;
                return;
            }
            // Beyond the 64-bit range: kept as a number, as other JSON readers do.
        }
        double value = 0;
        const auto result = std::from_chars(start, m_p, value);
        if (result.ec == std::errc::result_out_of_range) {
            const std::optional<double> d = outOfRangeNumber(start, m_p);
            if (!d) {
                // Kept, so that one such number spoils only a value that needs it.
                const quint32 index = push(Kind::number, start);
                m_data.nodes[index].number = 0.0;
                m_data.nodes[index].flags = kOutOfRange;
                return;
            }
            value = *d;
        } else if (result.ec != std::errc() || result.ptr != m_p) {
            fail("invalid number");
        }
        m_data.nodes[push(Kind::number, start)].number = value;
    }

    Document::Data &m_data;
    const char *m_begin;
    const char *m_p;
    const char *m_end;
    int m_depth = 0;
    bool m_strict = false;
};

} // namespace

// If parsing throws, m_data is never set and the half-filled Data is released. On success it
// becomes const, and copies of the Document share it.
Document::Document(const QByteArray &bytes, Syntax syntax)
{
    auto data = std::make_shared<Data>();
    data->source = bytes;
    Parser(*data, syntax).parseDocument();
    m_data = std::move(data);
}

Document Document::fromQt(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object: return Document(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return Document(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: return Document(QByteArrayLiteral("null"));
    default: break;
    }
    // Qt writes a scalar only inside a container: write it in an array and take the element.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets, so [true] is parsed again as true.
    return Document(wrapped.mid(1, wrapped.size() - 2));
}

// The Value gets a plain pointer and does not keep the Data alive.
Value Document::root() const
{
    return Value(m_data.get(), 0);
}

// Needs a valid index and non-null data. The kind is copied out of the node so that kind checks
// need no lookup.
Value::Value(const Document::Data *data, quint32 index)
    : m_data(data), m_index(index), m_kind(data->nodes[index].kind)
{
}

bool Value::isOutOfRange() const
{
    // The kind is tested first because a default-constructed Value has a null m_data; undefined
    // must never reach the node list. The other accessors guard themselves in the same way.
    return m_kind == Kind::number && (m_data->nodes[m_index].flags & kOutOfRange);
}

QString textFromUtf8(const char *bytes, qsizetype size)
{
    // QString::fromUtf8 drops a leading U+FEFF as a byte order mark; in a JSON string it is text.
    static constexpr char bom[] = "\xEF\xBB\xBF";
    qsizetype marks = 0;
    // Counts every leading mark, not just the first, so that what goes to fromUtf8 never begins
    // with one. For EF BB BF 41 the count is 1 and the result is U+FEFF followed by A.
    while (size - marks * 3 >= 3 && std::memcmp(bytes + marks * 3, bom, 3) == 0)
        ++marks;
    if (marks == 0)
        return QString::fromUtf8(bytes, size);
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(bytes + marks * 3, size - marks * 3);
}

QJsonValue::Type Value::type() const
{
    switch (m_kind) {
    case Kind::undefined: return QJsonValue::Undefined;
    case Kind::null: return QJsonValue::Null;
    case Kind::boolean: return QJsonValue::Bool;
    case Kind::integer:
    case Kind::number: return QJsonValue::Double;
    case Kind::string: return QJsonValue::String;
    case Kind::array: return QJsonValue::Array;
    case Kind::object: return QJsonValue::Object;
    }
    return QJsonValue::Undefined;
}

bool Value::toBool() const
{
    return m_kind == Kind::boolean && m_data->nodes[m_index].boolean;
}

// Looks at the kind alone: a value written as 1.0 gives 0 here, not 1.
qint64 Value::toInteger() const
{
    return m_kind == Kind::integer ? m_data->nodes[m_index].integer : 0;
}

double Value::toDouble() const
{
    // The conversion rounds integers that a double can't hold exactly, those beyond 2^53. An
    // out-of-range number gives the 0.0 stored by the parser.
    if (m_kind == Kind::integer)
        return double(m_data->nodes[m_index].integer);
    return m_kind == Kind::number ? m_data->nodes[m_index].number : 0.0;
}

QString Value::toString() const
{
    if (m_kind != Kind::string)
        return {};
    const Node &n = m_data->nodes[m_index];
    const char *bytes = m_data->bytesOf(n);
    // Bytes below 0x80 mean the same in Latin-1 and UTF-8, so the simpler conversion gives the
    // same text, and no byte order mark can occur among them.
    if (n.flags & kAscii)
        return QString::fromLatin1(bytes, n.size);
    return textFromUtf8(bytes, n.size);
}

QUtf8StringView Value::utf8() const
{
    if (m_kind != Kind::string)
        return {};
    const Node &n = m_data->nodes[m_index];
    return QUtf8StringView(m_data->bytesOf(n), n.size);
}

qsizetype Value::size() const
{
    return (m_kind == Kind::array || m_kind == Kind::object) ? qsizetype(m_data->nodes[m_index].size) : 0;
}

QByteArrayView Value::sourceText() const
{
    // Returns before m_data is touched, since it is null in a default-constructed Value.
    if (m_kind == Kind::undefined || m_kind == Kind::array || m_kind == Kind::object)
        return {};
    const QByteArray &source = m_data->source;
    const qsizetype begin = m_data->nodes[m_index].start;
    qsizetype end = begin;
    switch (m_kind) {
    case Kind::string:
        // The parser checked the string, so its closing quote is the first unescaped one.
        for (end = begin + 1; source.at(end) != '"'; ++end) {
            if (source.at(end) == '\\')
                ++end;
        }
        ++end;
        break;
    case Kind::integer:
    case Kind::number:
        // The node stores no length for a number, so its end is found again. Only white space, a
        // comma, a closing bracket or the end of the source can follow a parsed number, and none
        // of these is in the accepted set.
        while (end < source.size()) {
            const char c = source.at(end);
            if (!isDigit(c) && c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E')
                break;
            ++end;
        }
        break;
    case Kind::boolean: end = begin + (source.at(begin) == 't' ? 4 : 5); break;
    case Kind::null: end = begin + 4; break;
    default: break;
    }
    return QByteArrayView(source.constData() + begin, end - begin);
}

// For anything but an object both bounds stay 0 and the loop runs zero times, without reading
// m_data. An empty object gives the same, as its end is the index right after it.
Members::Members(const Value &object)
    : m_data(object.m_data), m_first(0), m_end(0)
{
    if (object.isObject()) {
        m_first = object.m_index + 1;
        m_end = m_data->nodes[object.m_index].end;
    }
}

Members::Member Members::Iterator::operator*() const
{
    const Node &key = m_data->nodes[m_index];
    // A key is a string and takes exactly one node, so its value is always at the next index.
    return {QUtf8StringView(m_data->bytesOf(key), key.size), Value(m_data, m_index + 1), Value(m_data, m_index)};
}

Members::Iterator &Members::Iterator::operator++()
{
    // Steps from key to key by jumping over the value's whole subtree. In {"a":[1,2],"b":3} the
    // key at 1 has its array at 2, whose end is 5, the index of "b".
    m_index = m_data->nodes[m_index + 1].end;
    return *this;
}

Elements::Elements(const Value &array)
    : m_data(array.m_data), m_first(0), m_end(0)
{
    if (array.isArray()) {
        m_first = array.m_index + 1;
        m_end = m_data->nodes[array.m_index].end;
    }
}

Elements::Iterator &Elements::Iterator::operator++()
{
    // An element has no key node before it, so its own end is the next element. In [[1],2] the
    // inner array at 1 ends at 3, where the 2 is.
    m_index = m_data->nodes[m_index].end;
    return *this;
}

} // namespace quellix::json
