/*
 * Turns the free-form payload of a timeline event into a typed record and builds the record's one
 * line of text. decodeEventContent checks the top-level kind, opens a Reader on the object and
 * hands it to the readRecord specialisation of the record. That asks the Reader for fields by
 * camelCase name; the Reader finds the matching key and passes the value to a ValueDecoder, which
 * opens a further Reader for a nested object. A mismatch at a nested level leaves through fail as
 * a DecodeError, which decodeEventContent logs and turns into none, so a caller gets a whole
 * record or nothing.
 */
#include "model/EventContentDetail.h"

#include "base/LoggerFactory.h"
#include "model/JsonDecode.h"
#include "model/MarkdownText.h"

#include <QStringList>

namespace quellix {

namespace {

// The spaces are part of the constant, so callers join the two names around it directly.
const QString kArrow = QStringLiteral(" \u2192 ");

// A key path that is only turned into text when a decoding error is reported, so that the
// successful path allocates nothing for it.
struct Path {
    // Points at a Path on a caller's stack, so a Path must not outlive its parent. Null marks the
    // root, whose key and index are ignored.
    const Path *parent = nullptr;
    QLatin1StringView key;
    // Zero or more makes this step a list position; -1 makes it an object key.
    qsizetype index = -1;

    // Recurses to the root first, so the steps are appended from the outermost inwards.
    QString text() const
    {
        if (!parent)
            return QStringLiteral("$");
        const QString out = parent->text();
        if (index >= 0)
            return json::indexPath(out, index);
        return json::childPath(out, key);
    }
};

// Gives a noun phrase with its article, to fit after "found" in the error texts. Integers and
// doubles share one wording.
QString kindName(const AnyCodable &v)
{
    switch (v.kind()) {
    case AnyCodable::Kind::int_:
    case AnyCodable::Kind::double_: return QStringLiteral("a number");
    case AnyCodable::Kind::string: return QStringLiteral("a string");
    case AnyCodable::Kind::bool_: return QStringLiteral("a boolean");
    case AnyCodable::Kind::array: return QStringLiteral("an array");
    case AnyCodable::Kind::dictionary: return QStringLiteral("an object");
    case AnyCodable::Kind::null: break;
    }
    return QStringLiteral("null");
}

// Case mapping of ASCII letters by hand: the C library's follows the process locale, which
// maps 'i' to itself in upper case under a Turkish one.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Being noreturn lets the decoders end in a call to it without returning a value. The path becomes
// text only here.
[[noreturn]] void fail(const Path &path, const QString &reason)
{
    throw DecodeError(path.text(), reason);
}

// Whether `jsonKey` becomes `codingKey` under the snake_case conversion. ASCII keys (all that
// the service sends) are converted on the stack; anything else takes the general path.
bool convertsTo(QStringView jsonKey, QLatin1StringView codingKey)
{
    // Without an underscore the key is a single word, which the conversion leaves alone, so a
    // plain comparison settles it.
    if (!jsonKey.contains(QLatin1Char('_')))
        return jsonKey == codingKey;
    // Conversion of an ASCII key only drops underscores and changes case, so the result is never
    // longer than the key and a buffer of the same limit cannot overflow.
    constexpr qsizetype kStackKey = 64;
    const qsizetype n = jsonKey.size();
    bool ascii = n <= kStackKey;
    for (qsizetype i = 0; ascii && i < n; ++i)
        ascii = jsonKey[i].unicode() < 0x80;
    // Keys that are longer than the buffer or not ASCII come here. The loop below and
    // convertFromSnakeCase must give the same answer, so change them together.
    if (!ascii)
        return convertFromSnakeCase(jsonKey) == codingKey;

    // Underscores at both ends are copied through unchanged; only those between first and last
    // separate words. For a key of underscores alone first reaches n, and the word loop does not
    // run.
    qsizetype first = 0;
    while (first < n && jsonKey[first] == QLatin1Char('_'))
        ++first;
    qsizetype last = n - 1;
    while (last > first && jsonKey[last] == QLatin1Char('_'))
        --last;
    char out[kStackKey];
    qsizetype length = 0;
    for (qsizetype i = 0; i < first; ++i)
        out[length++] = '_';
    int words = 0;
    bool wordStart = true;
    // The first word goes to lower case, later ones get a capital and a lower-case rest:
    // "_update_TEXT_" becomes "_updateText_". A run of underscores merely sets wordStart again, so
    // "a__b" gives "aB" with no empty word.
    for (qsizetype i = first; i <= last && first < n; ++i) {
        const char c = char(jsonKey[i].unicode());
        if (c == '_') {
            wordStart = true;
            continue;
        }
        if (wordStart) {
            ++words;
            wordStart = false;
            out[length++] = words == 1 ? asciiLower(c) : asciiUpper(c);
        } else {
            out[length++] = asciiLower(c);
        }
    }
    for (qsizetype i = last + 1; i < n; ++i)
        out[length++] = '_';
    // The buffer has been lower-cased by now, so the original key is compared instead. "message_"
    // therefore does not match "message".
    if (words <= 1)  // a single word is not changed at all
        return jsonKey == codingKey;
    return QLatin1StringView(out, length) == codingKey;
}

// Reads one object of event content, matching keys after snake_case conversion.
class Reader {
public:
    // Throws unless the value is an object, so the other methods can use m_dict unchecked. The
    // Reader borrows both the dictionary and the path; they must outlive it.
    Reader(const AnyCodable &value, const Path &path)
        : m_dict(value.dictionaryValue()), m_path(path)
    {
        if (!m_dict)
            fail(path, QStringLiteral("expected an object, found %1").arg(kindName(value)));
    }

    template <typename T>
    T required(QLatin1StringView key) const;

    template <typename T>
    std::optional<T> optional(QLatin1StringView key) const;

private:
    // Stored keys keep their original spelling, so a direct lookup would miss "update_text" for
    // "updateText"; each is converted and compared in turn. If both spellings are present, the
    // first in iteration order wins.
    const AnyCodable *find(QLatin1StringView key) const
    {
        for (auto it = m_dict->cbegin(); it != m_dict->cend(); ++it) {
            if (convertsTo(it.key(), key))
                return &it.value();
        }
        return nullptr;
    }

    const AnyCodable::Dictionary *m_dict;
    const Path &m_path;
};

// A class template rather than a function, because the list case needs partial specialisation. The
// primary has no body, so a field type without a decoder does not compile.
template <typename T>
struct ValueDecoder;

template <>
struct ValueDecoder<QString> {
    static QString decode(const AnyCodable &v, const Path &path)
    {
        if (const QString *s = v.stringValue())
            return *s;
        // Numbers and booleans are not converted to text; an empty string is accepted.
        fail(path, QStringLiteral("expected a string, found %1").arg(kindName(v)));
    }
};

template <>
struct ValueDecoder<NamedRef> {
    static NamedRef decode(const AnyCodable &v, const Path &path)
    {
        // Keys that are not asked for are ignored, so extra members in the object do no harm.
        const Reader r(v, path);
        return NamedRef{r.required<QString>(QLatin1StringView("name"))};
    }
};

template <>
struct ValueDecoder<TitledRef> {
    static TitledRef decode(const AnyCodable &v, const Path &path)
    {
        const Reader r(v, path);
        return TitledRef{r.required<QString>(QLatin1StringView("title"))};
    }
};

template <>
struct ValueDecoder<TextDocumentRef> {
    static TextDocumentRef decode(const AnyCodable &v, const Path &path)
    {
        const Reader r(v, path);
        return TextDocumentRef{r.required<QString>(QLatin1StringView("markdown"))};
    }
};

template <>
struct ValueDecoder<CallRef> {
    static CallRef decode(const AnyCodable &v, const Path &path)
    {
        const Reader r(v, path);
        return CallRef{r.required<QString>(QLatin1StringView("externalProvider"))};
    }
};

template <>
struct ValueDecoder<StatusPageUpdateContent::StatusPageIncidentUpdateRef> {
    static StatusPageUpdateContent::StatusPageIncidentUpdateRef decode(const AnyCodable &v, const Path &path)
    {
        const Reader r(v, path);
        // The object itself must be there, but its message may be missing or null. A message that
        // is present without its markdown still fails the whole record.
        return {r.optional<TextDocumentRef>(QLatin1StringView("message"))};
    }
};

template <typename T>
struct ValueDecoder<QList<T>> {
    // All or nothing: one element that does not decode throws and discards the list. Null elements
    // are not skipped but handed to the element decoder.
    static QList<T> decode(const AnyCodable &v, const Path &path)
    {
        const AnyCodable::Array *array = v.arrayValue();
        if (!array)
            fail(path, QStringLiteral("expected an array, found %1").arg(kindName(v)));
        QList<T> out;
        out.reserve(array->size());
        // The temporary Path lives until the end of the full expression, which covers the decode
        // call that refers to it.
        for (qsizetype i = 0; i < array->size(); ++i)
            out.append(ValueDecoder<T>::decode(array->at(i), Path{&path, {}, i}));
        return out;
    }
};

template <typename T>
T Reader::required(QLatin1StringView key) const
{
    // Built before the lookup because the two failures below report it as well.
    const Path path{&m_path, key};
    const AnyCodable *v = find(key);
    if (!v)
        fail(path, QStringLiteral("required key is missing"));
    // Kept apart from the missing key so that the log tells the two cases apart.
    if (v->isNull())
        fail(path, QStringLiteral("required value is null"));
    return ValueDecoder<T>::decode(*v, path);
}

// Only a missing key or a null gives none. A present value of the wrong kind throws as it does for
// a required field, and so fails the record.
template <typename T>
std::optional<T> Reader::optional(QLatin1StringView key) const
{
    const AnyCodable *v = find(key);
    if (!v || v->isNull())
        return std::nullopt;
    return ValueDecoder<T>::decode(*v, Path{&m_path, key});
}

// Each record's fields, in declaration order.
template <typename R>
R readRecord(const Reader &r);

using L = QLatin1StringView;

template <>
CallEventContent readRecord(const Reader &r)
{
    CallEventContent c;
    c.incidentCall = r.required<CallRef>(L("incidentCall"));
    return c;
}

template <>
TranscriptTextContent readRecord(const Reader &r)
{
    TranscriptTextContent c;
    c.content = r.required<TextDocumentRef>(L("content"));
    return c;
}

// With both fields optional, an empty object still decodes to a record with no target. A malformed
// user list, however, loses the record even when the path is good.
template <>
EscalationCreatedContent readRecord(const Reader &r)
{
    EscalationCreatedContent c;
    c.escalationPath = r.optional<NamedRef>(L("escalationPath"));
    c.escalatedToUsers = r.optional<QList<NamedRef>>(L("escalatedToUsers"));
    return c;
}

template <>
FollowUpContent readRecord(const Reader &r)
{
    FollowUpContent c;
    c.followUpSnapshot = r.required<TitledRef>(L("followUpSnapshot"));
    return c;
}

template <>
IncidentUpdateContent readRecord(const Reader &r)
{
    IncidentUpdateContent c;
    c.updateText = r.required<TextDocumentRef>(L("updateText"));
    return c;
}

// The first failing field throws, so reading order decides what is logged: with delta and body
// both missing, only delta is reported.
template <>
InvestigationHypothesisUpdateContent readRecord(const Reader &r)
{
    InvestigationHypothesisUpdateContent c;
    c.summaryVersionId = r.required<QString>(L("summaryVersionId"));
    c.delta = r.required<QString>(L("delta"));
    c.header = r.required<QString>(L("header"));
    c.body = r.required<QString>(L("body"));
    return c;
}

template <>
InvestigationHeadsUpContent readRecord(const Reader &r)
{
    InvestigationHeadsUpContent c;
    c.message = r.required<QString>(L("message"));
    return c;
}

template <>
StatusPageUpdateContent readRecord(const Reader &r)
{
    StatusPageUpdateContent c;
    c.statusPageIncidentUpdate =
        r.required<StatusPageUpdateContent::StatusPageIncidentUpdateRef>(L("statusPageIncidentUpdate"));
    return c;
}

template <>
IncidentRenameContent readRecord(const Reader &r)
{
    IncidentRenameContent c;
    c.from = r.required<QString>(L("from"));
    c.to = r.required<QString>(L("to"));
    return c;
}

// Either side may be absent, for a type being set for the first time or removed; detailText sorts
// out the combinations.
template <>
IncidentTypeChangedContent readRecord(const Reader &r)
{
    IncidentTypeChangedContent c;
    c.from = r.optional<NamedRef>(L("from"));
    c.to = r.optional<NamedRef>(L("to"));
    return c;
}

template <>
CustomFieldUpdateContent readRecord(const Reader &r)
{
    CustomFieldUpdateContent c;
    c.customField = r.required<NamedRef>(L("customField"));
    return c;
}

// Supplies the record's name for the log messages. It is declared without a general definition, so
// a new record needs its line in the list below as well as a readRecord specialisation.
template <typename R>
constexpr QLatin1StringView typeName();
#define QUELLIX_EVENT_CONTENT_NAME(R) \
    template <>                       \
    constexpr QLatin1StringView typeName<R>() { return QLatin1StringView(#R); }
QUELLIX_EVENT_CONTENT_NAME(CallEventContent)
QUELLIX_EVENT_CONTENT_NAME(TranscriptTextContent)
QUELLIX_EVENT_CONTENT_NAME(EscalationCreatedContent)
QUELLIX_EVENT_CONTENT_NAME(FollowUpContent)
QUELLIX_EVENT_CONTENT_NAME(IncidentUpdateContent)
QUELLIX_EVENT_CONTENT_NAME(InvestigationHypothesisUpdateContent)
QUELLIX_EVENT_CONTENT_NAME(InvestigationHeadsUpContent)
QUELLIX_EVENT_CONTENT_NAME(StatusPageUpdateContent)
QUELLIX_EVENT_CONTENT_NAME(IncidentRenameContent)
QUELLIX_EVENT_CONTENT_NAME(IncidentTypeChangedContent)
QUELLIX_EVENT_CONTENT_NAME(CustomFieldUpdateContent)
#undef QUELLIX_EVENT_CONTENT_NAME

} // namespace

// The general form of the conversion that convertsTo does on the stack for short ASCII keys. It
// works on views into the key and builds a new string only when there are at least two words.
QString convertFromSnakeCase(QStringView key)
{
    const qsizetype n = key.size();
    qsizetype first = 0;
    while (first < n && key[first] == QLatin1Char('_'))
        ++first;
    // Covers the empty key and one made of underscores alone.
    if (first == n)
        return key.toString();
    qsizetype last = n - 1;
    while (last > first && key[last] == QLatin1Char('_'))
        --last;

    const QStringView middle = key.mid(first, last - first + 1);
    QList<QStringView> words;
    // Skipping empty parts makes a run of underscores count as one separator.
    for (QStringView part : middle.split(QLatin1Char('_'), Qt::SkipEmptyParts))
        words.append(part);
    // A single word keeps its case and its outer underscores: "_Message" stays "_Message".
    if (words.size() <= 1)
        return key.toString();

    QString out;
    out.reserve(n);
    out.append(key.left(first));
    out.append(words.first().toString().toLower());
    // Words after the first are rebuilt as capital plus lower-case rest, so "update_TEXT" gives
    // "updateText". QString's case mapping does not depend on the locale.
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QStringView w = words.at(i);
        // Upper-case the first character (a surrogate pair counts as one).
        const qsizetype head = (w.size() > 1 && w[0].isHighSurrogate() && w[1].isLowSurrogate()) ? 2 : 1;
        out.append(w.left(head).toString().toUpper());
        out.append(w.mid(head).toString().toLower());
    }
    out.append(key.mid(last + 1));
    return out;
}

template <typename R>
std::optional<R> decodeEventContent(const AnyCodable &value)
{
    const AnyCodable::Kind kind = value.kind();
    // A scalar or null stops here with the "serialize" message. A list passes, but the Reader then
    // rejects it as not an object, so it is logged as a decoding failure.
    if (kind != AnyCodable::Kind::dictionary && kind != AnyCodable::Kind::array) {
        LoggerFactory::logger(QStringLiteral("event-content"))
            .error(QStringLiteral("Failed to serialize event content for ") + typeName<R>() + QStringLiteral(": ")
                   + QStringLiteral("%1 at the top level cannot be written as JSON").arg(kindName(value)));
        return std::nullopt;
    }
    try {
        // The Reader and the nested paths refer to this root, so it is a named local that outlasts
        // the read.
        const Path root;
        return readRecord<R>(Reader(value, root));
    } catch (const DecodeError &error) {
        LoggerFactory::logger(QStringLiteral("event-content"))
            .error(QStringLiteral("Failed to decode ") + typeName<R>() + QStringLiteral(": ") + error.description());
        return std::nullopt;
    }
}

// The template's body is visible only in this file and the header declares the instantiations
// extern, so each record must be instantiated here or its users fail to link. Keep this list in
// step with the header's.
#define QUELLIX_DEFINE_EVENT_CONTENT(R) template std::optional<R> decodeEventContent<R>(const AnyCodable &);
QUELLIX_DEFINE_EVENT_CONTENT(CallEventContent)
QUELLIX_DEFINE_EVENT_CONTENT(TranscriptTextContent)
QUELLIX_DEFINE_EVENT_CONTENT(EscalationCreatedContent)
QUELLIX_DEFINE_EVENT_CONTENT(FollowUpContent)
QUELLIX_DEFINE_EVENT_CONTENT(IncidentUpdateContent)
QUELLIX_DEFINE_EVENT_CONTENT(InvestigationHypothesisUpdateContent)
QUELLIX_DEFINE_EVENT_CONTENT(InvestigationHeadsUpContent)
QUELLIX_DEFINE_EVENT_CONTENT(StatusPageUpdateContent)
QUELLIX_DEFINE_EVENT_CONTENT(IncidentRenameContent)
QUELLIX_DEFINE_EVENT_CONTENT(IncidentTypeChangedContent)
QUELLIX_DEFINE_EVENT_CONTENT(CustomFieldUpdateContent)
#undef QUELLIX_DEFINE_EVENT_CONTENT

std::optional<QString> EscalationCreatedContent::detailText() const
{
    // Looks at the path alone; an escalation to users only has no detail line, though targetName
    // still names them.
    if (escalationPath)
        return escalationPath->name;
    return std::nullopt;
}

std::optional<QString> EscalationCreatedContent::targetName() const
{
    if (escalationPath)
        return escalationPath->name;
    // An empty list counts as no target and gives none instead of an empty string. Users "Ann" and
    // "Bo" give "Ann, Bo".
    if (escalatedToUsers && !escalatedToUsers->isEmpty()) {
        QStringList names;
        names.reserve(escalatedToUsers->size());
        for (const NamedRef &user : *escalatedToUsers)
            names.append(user.name);
        return names.join(QStringLiteral(", "));
    }
    return std::nullopt;
}

// Reformats the body on each call and leaves the stored text as it was; detailText returns that
// raw text.
QString InvestigationHypothesisUpdateContent::bodyWithBullets() const
{
    return withMarkdownBullets(body);
}

std::optional<QString> StatusPageUpdateContent::detailText() const
{
    // An empty message still gives a value, an empty string; none means that there was no message.
    if (statusPageIncidentUpdate.message)
        return statusPageIncidentUpdate.message->markdown;
    return std::nullopt;
}

std::optional<QString> IncidentRenameContent::detailText() const
{
    // Never none, since decoding requires both names: "DB down" and "DB slow" give "DB down → DB
    // slow".
    return from + kArrow + to;
}

std::optional<QString> IncidentTypeChangedContent::detailText() const
{
    // The new type decides: without it there is no line, even when the old one is known. With only
    // the new type its name stands alone, and with both the line reads like "Minor → Major".
    if (!to)
        return std::nullopt;
    if (!from)
        return to->name;
    return from->name + kArrow + to->name;
}

} // namespace quellix
