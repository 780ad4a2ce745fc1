/*
 * Turns JSON text into an editable tree and back into bytes. parse() has the strict reader accept
 * or refuse the text, then AgentJsonBuilder copies the result recursively, keeping the source text
 * of scalars and member names. Edits change the tree only; serialised() walks it through write()
 * and emits the stored text, so apart from edits just the layout and the member order can differ
 * from what was read. Strings and names made here go through quoted(), which gives them the same
 * stored form as those that were read.
 */
#include "integrations/AgentJson.h"

#include "model/JsonDecode.h"
#include "model/JsonValue.h"

#include <algorithm>

namespace quellix {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// A string's text as Qt's writer escapes it: quotes, backslashes and control characters.
QByteArray quoted(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out.append('"');
    for (const char c : utf8) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (uchar(c) < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out.append("\\u00");
                out.append(hex[uchar(c) >> 4]);
                out.append(hex[uchar(c) & 0xf]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
    return out;
}

// Parses the text as a document whose root is the string, so escapes are decoded by the same
// reader that accepted the file.
QString decodedString(const QByteArray &text)
{
    // The text is a string as written in a document that parsed, so it reads back.
    try {
        return json::Document(text).root().toString();
    } catch (const DecodeError &) {
        return {};
    }
}

// Integers and other numbers fall together because the stored text, not the kind, keeps them
// apart.
AgentJson::Kind kindOf(json::Value::Kind kind)
{
    switch (kind) {
    case json::Value::Kind::boolean: return AgentJson::Kind::boolean;
    case json::Value::Kind::integer:
    case json::Value::Kind::number: return AgentJson::Kind::number;
    case json::Value::Kind::string: return AgentJson::Kind::string;
    case json::Value::Kind::array: return AgentJson::Kind::array;
    case json::Value::Kind::object: return AgentJson::Kind::object;
    case json::Value::Kind::null:
    case json::Value::Kind::undefined: break;
    }
    return AgentJson::Kind::null;
}

// The members in the order they are written: by name, members of one name in their order.
std::vector<const AgentJson::Member *> sortedMembers(const std::vector<AgentJson::Member> &members)
{
    std::vector<const AgentJson::Member *> sorted;
    sorted.reserve(members.size());
    for (const AgentJson::Member &member : members)
        sorted.push_back(&member);
    // The sort must be stable, or members that share a name could swap places on writing. It moves
    // pointers only, so the object keeps its own order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const AgentJson::Member *a, const AgentJson::Member *b) { return a->key < b->key; });
    return sorted;
}

void indentTo(QByteArray &out, int indent)
{
    out.append(QByteArray(4 * indent, ' '));
}

} // namespace

// Builds the value from the reader's one (a friend: it fills the private fields).
struct AgentJsonBuilder {
    // Set when a value lies deeper than the editable depth; the build stops there.
    bool tooDeep = false;

    AgentJson build(const json::Value &value, int depth = 1)
    {
        AgentJson out;
        const bool container = value.kind() == json::Value::Kind::object || value.kind() == json::Value::Kind::array;
        // The root has depth 1, so 64 nested arrays pass and the 65th sets the flag; a scalar
        // inside the 64th is still fine. Once the flag is set, every further call returns an empty
        // value at once, which leaves a partial tree that parse() has to drop.
        if (tooDeep || (container && depth > AgentJson::kEditableDepth)) {
            tooDeep = true;
            return out;
        }
        out.m_kind = kindOf(value.kind());
        switch (value.kind()) {
        case json::Value::Kind::object:
            out.m_members.reserve(size_t(value.size()));
            // Both forms of the name are kept: the decoded one for lookups and sorting, the source
            // text for writing.
            for (const json::Members::Member &member : json::Members(value))
                out.m_members.push_back({json::textFromUtf8(member.key), member.name.sourceText().toByteArray(),
                                         build(member.value, depth + 1)});
            break;
        case json::Value::Kind::array:
            out.m_elements.reserve(size_t(value.size()));
            for (const json::Value element : json::Elements(value))
                out.m_elements.push_back(build(element, depth + 1));
            break;
        default:
            out.m_text = value.sourceText().toByteArray();
        }
        return out;
    }
};

std::optional<AgentJson> AgentJson::parse(const QByteArray &bytes, QString *error)
{
    try {
        const json::Document document(bytes, json::Document::Syntax::strict);
        AgentJsonBuilder builder;
        AgentJson out = builder.build(document.root());
        if (builder.tooDeep) {
            if (error)
                *error = QStringLiteral("The file is nested deeper than %1 levels").arg(kEditableDepth);
            return std::nullopt;
        }
        out.m_byteOrderMark = bytes.startsWith(kByteOrderMark);
        return out;
    } catch (const DecodeError &e) {
        if (error)
            *error = e.reason();
        return std::nullopt;
    }
}

AgentJson AgentJson::object()
{
    AgentJson out;
    out.m_kind = Kind::object;
    return out;
}

AgentJson AgentJson::array()
{
    AgentJson out;
    out.m_kind = Kind::array;
    return out;
}

AgentJson AgentJson::string(const QString &value)
{
    AgentJson out;
    out.m_kind = Kind::string;
    out.m_text = quoted(value);
    return out;
}

QString AgentJson::toString() const
{
    return m_kind == Kind::string ? decodedString(m_text) : QString();
}

qsizetype AgentJson::count(const QString &key) const
{
    return std::count_if(m_members.begin(), m_members.end(), [&](const Member &m) { return m.key == key; });
}

const AgentJson *AgentJson::unique(const QString &key) const
{
    // With members a, b, a, asking for "a" gives nullptr at the second match, while "b" gives its
    // value. Use count() to tell a missing name from a repeated one.
    const AgentJson *found = nullptr;
    for (const Member &member : m_members) {
        if (member.key != key)
            continue;
        if (found)
            return nullptr;
        found = &member.value;
    }
    return found;
}

// The pointer leads into m_members, so a later set() or remove() on this object can leave it
// dangling. The cast is sound because this object is not const here.
AgentJson *AgentJson::unique(const QString &key)
{
    return const_cast<AgentJson *>(std::as_const(*this).unique(key));
}

void AgentJson::set(const QString &key, AgentJson value)
{
    // Removing first leaves exactly one member of that name. The new one lands at the end, which
    // does not show in the file, since write() sorts.
    remove(key);
    m_members.push_back({key, quoted(key), std::move(value)});
}

bool AgentJson::remove(const QString &key)
{
    const auto removed = std::remove_if(m_members.begin(), m_members.end(), [&](const Member &m) { return m.key == key; });
    // Has to be read before the erase, which invalidates the iterator.
    const bool any = removed != m_members.end();
    m_members.erase(removed, m_members.end());
    return any;
}

bool AgentJson::operator==(const AgentJson &other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::object: {
        if (m_members.size() != other.m_members.size())
            return false;
        const auto mine = sortedMembers(m_members);
        const auto theirs = sortedMembers(other.m_members);
        for (size_t i = 0; i < mine.size(); ++i) {
            // Equal sizes, checked above, let one index serve both lists. Members of different
            // names may come in any order, but {"a":1,"a":2} and {"a":2,"a":1} differ.
            if (mine[i]->key != theirs[i]->key || !(mine[i]->value == theirs[i]->value))
                return false;
        }
        return true;
    }
    case Kind::array: return m_elements == other.m_elements;
    case Kind::null: return true;
    case Kind::string: return m_text == other.m_text || toString() == other.toString();
    default: return m_text == other.m_text;
    }
}

// The caller has already indented the first line, so only the inner lines and the closing bracket
// are indented here. At indent 1, members start after 8 spaces and the bracket after 4.
void AgentJson::write(QByteArray &out, int indent) const
{
    switch (m_kind) {
    case Kind::object: {
        out.append("{\n");
        const auto sorted = sortedMembers(m_members);
        for (size_t i = 0; i < sorted.size(); ++i) {
            indentTo(out, indent + 1);
            out.append(sorted[i]->keyText);
            out.append(": ");
            sorted[i]->value.write(out, indent + 1);
            out.append(i + 1 < sorted.size() ? ",\n" : "\n");
        }
        indentTo(out, indent);
        out.append('}');
        break;
    }
    case Kind::array:
        out.append("[\n");
        for (size_t i = 0; i < m_elements.size(); ++i) {
            indentTo(out, indent + 1);
            m_elements[i].write(out, indent + 1);
            out.append(i + 1 < m_elements.size() ? ",\n" : "\n");
        }
        indentTo(out, indent);
        out.append(']');
        break;
    // A default-constructed value is null with no text, so the word is supplied here.
    case Kind::null: out.append(m_text.isEmpty() ? QByteArray("null") : m_text); break;
    default: out.append(m_text);
    }
}

QByteArray AgentJson::serialised() const
{
    QByteArray out;
    if (m_byteOrderMark)
        out.append(kByteOrderMark);
    write(out, 0);
    out.append('\n');
    return out;
}

} // namespace quellix
