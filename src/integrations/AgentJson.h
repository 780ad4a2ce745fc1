#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace quellix {

// A JSON value read from a coding agent's file and written back with only our edits: every
// number, string and literal keeps the exact text it was written with (so 12345678901234567890,
// -0, 1e400 and 1.50 stay as they are), members that repeat a name are all kept in their
// order, and a leading byte order mark stays. Reading is strict RFC 8259 (unescaped control
// characters in strings are refused, as the agents' own readers refuse them). Writing is
// pretty-printed with 4-space indentation and member names sorted at every level (members
// of the same name keep their order), the form Qt's writer gives.
class AgentJson {
public:
    enum class Kind { null, boolean, number, string, array, object };

    struct Member;

    // The deepest nesting of arrays and objects (the top level counts as one) that a file may
    // have to be edited: writing indents every level, so a deeper file would grow with the
    // square of its depth. Agents' files stay far below it.
    static constexpr int kEditableDepth = 64;

    // None, with the reader's reason in `error`, when `bytes` is not JSON or is nested deeper
    // than kEditableDepth.
    static std::optional<AgentJson> parse(const QByteArray &bytes, QString *error);

    static AgentJson object();
    static AgentJson array();
    static AgentJson string(const QString &value);

    Kind kind() const { return m_kind; }
    bool isObject() const { return m_kind == Kind::object; }
    bool isArray() const { return m_kind == Kind::array; }
    bool isString() const { return m_kind == Kind::string; }
    // A string's value (empty for anything else).
    QString toString() const;

    // Objects. Every lookup is by exact name.
    qsizetype count(const QString &key) const;
    // The member's value when the name occurs exactly once; none when it is missing or repeated.
    const AgentJson *unique(const QString &key) const;
    AgentJson *unique(const QString &key);
    // Sets the member: every earlier member of that name is replaced by this one.
    void set(const QString &key, AgentJson value);
    // Removes every member of that name; true when there was one.
    bool remove(const QString &key);
    const std::vector<Member> &members() const { return m_members; }

    // Arrays.
    std::vector<AgentJson> &elements() { return m_elements; }
    const std::vector<AgentJson> &elements() const { return m_elements; }

    // Same kind and the same text or content; objects compare their members in written
    // order after a stable sort by name, as they are written.
    bool operator==(const AgentJson &other) const;

    // The bytes to write (ends with a line feed, starts with the byte order mark when the read
    // text had one).
    QByteArray serialised() const;

private:
    friend struct AgentJsonBuilder;
    void write(QByteArray &out, int indent) const;

    Kind m_kind = Kind::null;
    QByteArray m_text;                 // a scalar's text as written (strings with their quotes)
    std::vector<Member> m_members;     // objects, in written order
    std::vector<AgentJson> m_elements; // arrays
    bool m_byteOrderMark = false;      // the top of a read document only
};

struct AgentJson::Member {
    QString key;
    QByteArray keyText; // the name as written, with its quotes
    AgentJson value;
};

} // namespace quellix
