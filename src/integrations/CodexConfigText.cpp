#include "integrations/CodexConfigText.h"

#include "integrations/MCPConfigHelper.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace quellix::CodexConfigText {

namespace {

constexpr std::string_view kServersKey = "mcp_servers";
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

struct Parsed {
    std::optional<toml::table> root;
    QString error;
};

Parsed parse(const QByteArray &text)
{
    try {
        return {toml::parse(std::string_view(text.constData(), size_t(text.size()))), QString()};
    } catch (const toml::parse_error &e) {
        const toml::source_position at = e.source().begin;
        return {std::nullopt, QString::fromUtf8(e.description().data(), qsizetype(e.description().size()))
                                  + QStringLiteral(" (line %1, column %2)").arg(at.line).arg(at.column)};
    }
}

std::set<std::string, std::less<>> nameSet(const QStringList &names)
{
    std::set<std::string, std::less<>> out;
    for (const QString &name : names)
        out.insert(name.toStdString());
    return out;
}

// Byte offsets of the parser's positions (lines and columns counted from 1, columns in
// characters, the first line starting after a byte order mark).
class Layout {
public:
    explicit Layout(const QByteArray &text) : m_text(text)
    {
        const qsizetype body = text.startsWith(kByteOrderMark) ? 3 : 0;
        m_lineStarts.push_back(body);
        for (qsizetype i = body; i < text.size(); ++i) {
            if (text.at(i) == '\n')
                m_lineStarts.push_back(i + 1);
        }
    }

    qsizetype lineStart(const toml::source_position &p) const
    {
        const size_t line = p.line == 0 ? 0 : size_t(p.line) - 1;
        return line < m_lineStarts.size() ? m_lineStarts[line] : m_text.size();
    }

    qsizetype offset(const toml::source_position &p) const
    {
        qsizetype at = lineStart(p);
        for (toml::source_index column = 1; column < p.column && at < m_text.size() && m_text.at(at) != '\n'; ++column)
            at += characterLength(uchar(m_text.at(at)));
        return std::min(at, m_text.size());
    }

    // Just after the line break that ends the line holding `offset` (or the end of the text).
    qsizetype lineEndAfter(qsizetype offset) const
    {
        const qsizetype feed = m_text.indexOf('\n', offset);
        return feed < 0 ? m_text.size() : feed + 1;
    }

    char at(qsizetype offset) const { return offset < m_text.size() ? m_text.at(offset) : '\0'; }

private:
    static qsizetype characterLength(uchar lead)
    {
        if (lead >= 0xF0)
            return 4;
        if (lead >= 0xE0)
            return 3;
        if (lead >= 0xC0)
            return 2;
        return 1;
    }

    const QByteArray &m_text;
    std::vector<qsizetype> m_lineStarts;
};

struct Span {
    qsizetype begin;
    qsizetype end;
};

// Where the servers of some names stand in a parsed text: the lines to cut.
class ServerLines {
public:
    ServerLines(const QByteArray &text, const toml::table &root, const QStringList &names)
        : m_layout(text), m_names(nameSet(names)), m_size(text.size())
    {
        walk(root, false, true, false);
    }

    // Set when a server of ours sits inside an inline "mcp_servers" table, which cannot be
    // edited line by line.
    bool insideInlineTable() const { return m_insideInline; }
    // Set when a header's lines hold a key that is not ours although the header is (the
    // parser's positions would then be wrong: nothing is cut).
    bool inconsistent() const { return m_inconsistent; }

    // The spans to cut, sorted and merged.
    std::vector<Span> spans()
    {
        std::vector<Span> out;
        std::sort(m_pairs.begin(), m_pairs.end(), [](const Pair &a, const Pair &b) { return a.lineStart < b.lineStart; });
        // A header of ours takes its own line and every key/value line up to the next header.
        for (const auto &[start, headerEnd] : m_ourHeaders) {
            const auto next = m_headerLines.upper_bound(start);
            const qsizetype limit = next == m_headerLines.end() ? m_size : *next;
            qsizetype end = headerEnd;
            auto pair = std::lower_bound(m_pairs.begin(), m_pairs.end(), start,
                                         [](const Pair &p, qsizetype s) { return p.lineStart < s; });
            for (; pair != m_pairs.end() && pair->lineStart < limit; ++pair) {
                if (!pair->ours)
                    m_inconsistent = true;
                end = std::max(end, pair->lineEnd);
            }
            out.push_back({start, end});
        }
        // Key/value lines of ours under a header that is not ours (inline tables, dotted keys).
        for (const Pair &pair : m_pairs) {
            if (pair.ours)
                out.push_back({pair.lineStart, pair.lineEnd});
        }
        std::sort(out.begin(), out.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
        std::vector<Span> merged;
        for (const Span &span : out) {
            if (!merged.empty() && span.begin <= merged.back().end)
                merged.back().end = std::max(merged.back().end, span.end);
            else
                merged.push_back(span);
        }
        return merged;
    }

private:
    struct Pair {
        qsizetype lineStart;
        qsizetype lineEnd;
        bool ours;
    };

    static bool isArrayOfTables(const toml::array &array)
    {
        if (array.empty())
            return false;
        return std::all_of(array.begin(), array.end(), [](const toml::node &element) {
            const toml::table *table = element.as_table();
            return table && !table->is_inline();
        });
    }

    void noteTable(const toml::table &table, bool ours)
    {
        const toml::source_region &source = table.source();
        // A table made by dotted keys starts at a key; one made by a header starts at "[".
        if (m_layout.at(m_layout.offset(source.begin)) != '[')
            return;
        const qsizetype start = m_layout.lineStart(source.begin);
        m_headerLines.insert(start);
        if (ours)
            m_ourHeaders[start] = std::max(m_ourHeaders[start], m_layout.lineEndAfter(m_layout.offset(source.end)));
    }

    void walk(const toml::table &table, bool ours, bool isRoot, bool isServers)
    {
        for (auto &&[key, node] : table) {
            const bool mine = ours || (isServers && m_names.count(key.str()) > 0);
            const bool servers = isRoot && key.str() == kServersKey;
            if (const toml::table *sub = node.as_table(); sub && !sub->is_inline()) {
                noteTable(*sub, mine);
                walk(*sub, mine, false, servers);
            } else if (const toml::array *array = node.as_array(); array && isArrayOfTables(*array)) {
                for (const toml::node &element : *array) {
                    noteTable(*element.as_table(), mine);
                    walk(*element.as_table(), mine, false, false);
                }
            } else {
                if (servers && sub) {
                    for (auto &&[name, server] : *sub) {
                        if (m_names.count(name.str()) > 0)
                            m_insideInline = true;
                    }
                }
                // A key/value pair has its line to itself (after blanks), up to a comment.
                m_pairs.push_back({m_layout.lineStart(key.source().begin),
                                   m_layout.lineEndAfter(m_layout.offset(node.source().end)), mine});
            }
        }
    }

    Layout m_layout;
    std::set<std::string, std::less<>> m_names;
    qsizetype m_size;
    std::set<qsizetype> m_headerLines;
    std::map<qsizetype, qsizetype> m_ourHeaders; // line start -> end of the header's line
    std::vector<Pair> m_pairs;
    bool m_insideInline = false;
    bool m_inconsistent = false;
};

bool sameNode(const toml::node &a, const toml::node &b);

bool sameTable(const toml::table &a, const toml::table &b)
{
    if (a.size() != b.size())
        return false;
    for (auto &&[key, node] : a) {
        const toml::node *other = b.get(key.str());
        if (!other || !sameNode(node, *other))
            return false;
    }
    return true;
}

// Equal values; unlike toml++'s own comparison a NaN equals a NaN and -0.0 differs from 0.0.
bool sameNode(const toml::node &a, const toml::node &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case toml::node_type::table: return sameTable(*a.as_table(), *b.as_table());
    case toml::node_type::array: {
        const toml::array &x = *a.as_array();
        const toml::array &y = *b.as_array();
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i) {
            if (!sameNode(x[i], y[i]))
                return false;
        }
        return true;
    }
    case toml::node_type::floating_point: {
        const double x = a.as_floating_point()->get();
        const double y = b.as_floating_point()->get();
        return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
    }
    case toml::node_type::string: return a.as_string()->get() == b.as_string()->get();
    case toml::node_type::integer: return a.as_integer()->get() == b.as_integer()->get();
    case toml::node_type::boolean: return a.as_boolean()->get() == b.as_boolean()->get();
    case toml::node_type::date: return a.as_date()->get() == b.as_date()->get();
    case toml::node_type::time: return a.as_time()->get() == b.as_time()->get();
    case toml::node_type::date_time: return a.as_date_time()->get() == b.as_date_time()->get();
    case toml::node_type::none: return true;
    }
    return false;
}

// The document without the servers of `names` (and without "mcp_servers" when that leaves
// it empty).
toml::table withoutNames(toml::table root, const std::set<std::string, std::less<>> &names)
{
    if (toml::table *servers = root.get_as<toml::table>(kServersKey)) {
        for (const std::string &name : names)
            servers->erase(name);
        if (servers->empty())
            root.erase(kServersKey);
    }
    return root;
}

// The two documents read the same once the servers of `names` are gone from both.
bool alikeApartFrom(const toml::table &a, const toml::table &b, const std::set<std::string, std::less<>> &names)
{
    return sameTable(withoutNames(a, names), withoutNames(b, names));
}

bool holdsAnyOf(const toml::table &root, const std::set<std::string, std::less<>> &names)
{
    const toml::table *servers = root.get_as<toml::table>(kServersKey);
    if (!servers)
        return false;
    return std::any_of(names.begin(), names.end(), [&](const std::string &name) { return servers->contains(name); });
}

// Exactly {command = <command>, args = ["mcp"]} under the current name, and no legacy name.
bool holdsExactlyOurEntry(const toml::table &root, const QString &command)
{
    const toml::table *servers = root.get_as<toml::table>(kServersKey);
    if (!servers)
        return false;
    for (const QString &legacy : MCPConfigHelper::legacyServerNames()) {
        if (servers->contains(legacy.toStdString()))
            return false;
    }
    const toml::table *entry = servers->get_as<toml::table>(MCPConfigHelper::serverName().toStdString());
    if (!entry || entry->size() != 2)
        return false;
    const toml::value<std::string> *written = entry->get_as<std::string>("command");
    const toml::array *args = entry->get_as<toml::array>("args");
    return written && written->get() == command.toStdString() && args && args->size() == 1
        && args->get_as<std::string>(0) && args->get_as<std::string>(0)->get() == "mcp";
}

QByteArray newlineOf(const QByteArray &text)
{
    const qsizetype feed = text.indexOf('\n');
    return feed > 0 && text.at(feed - 1) == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

// Drops the empty lines at the end, so that the text ends with one line break (or is empty).
void trimTrailingBlankLines(QByteArray &text)
{
    const qsizetype body = text.startsWith(kByteOrderMark) ? 3 : 0;
    qsizetype end = text.size();
    // Step back over line breaks and blanks until the last character of content.
    qsizetype last = end - 1;
    while (last >= body && (text.at(last) == '\n' || text.at(last) == '\r' || text.at(last) == ' ' || text.at(last) == '\t'))
        --last;
    if (last < body) {
        text.truncate(body);
        return;
    }
    // Keep the content's own line, with its line break when it has one.
    const qsizetype feed = text.indexOf('\n', last + 1);
    end = feed < 0 ? end : feed + 1;
    text.truncate(end);
}

// The end of the blank line (blanks and a carriage return at most) that starts at `at`, or -1.
qsizetype blankLineEnd(const QByteArray &text, qsizetype at)
{
    qsizetype i = at;
    while (i < text.size() && (text.at(i) == ' ' || text.at(i) == '\t' || text.at(i) == '\r'))
        ++i;
    return i < text.size() && text.at(i) == '\n' ? i + 1 : -1;
}

// The line starting at `at` is the first of the text or follows a blank line.
bool followsBlankLine(const QByteArray &text, qsizetype at)
{
    const qsizetype body = text.startsWith(kByteOrderMark) ? 3 : 0;
    if (at <= body)
        return true;
    const qsizetype previous = std::max(body, at >= 2 ? text.lastIndexOf('\n', at - 2) + 1 : body);
    return blankLineEnd(text, previous) == at;
}

Edit refused(const QString &reason)
{
    return {Edit::Result::refused, QByteArray(), reason};
}

// The servers' lines cut from a parsed text.
std::optional<QByteArray> cut(const QByteArray &text, const toml::table &root, const QStringList &names, QString *reason,
                              bool *reachedEnd)
{
    ServerLines lines(text, root, names);
    const std::vector<Span> spans = lines.spans();
    if (lines.insideInlineTable()) {
        *reason = QStringLiteral("The MCP servers are written as one inline table");
        return std::nullopt;
    }
    if (lines.inconsistent()) {
        *reason = QStringLiteral("A server table shares its lines with other settings");
        return std::nullopt;
    }
    QByteArray out = text;
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        qsizetype end = span->end;
        // Lines of ours set apart by blank lines on both sides take one of them along, so
        // that no gap of two blank lines is left where they were.
        if (const qsizetype blank = blankLineEnd(text, end); blank > 0 && followsBlankLine(text, span->begin))
            end = blank;
        out.remove(span->begin, end - span->begin);
    }
    *reachedEnd = !spans.empty() && spans.back().end == text.size();
    return out;
}

QByteArray serverBlock(const QString &command, const QByteArray &newline)
{
    return QByteArrayLiteral("[mcp_servers.") + MCPConfigHelper::serverName().toUtf8() + ']' + newline
        + QByteArrayLiteral("command = ") + basicString(command).toUtf8() + newline + QByteArrayLiteral("args = [\"mcp\"]");
}

// The guard of every edit: the new text parses and, without the names, reads as the old one.
std::optional<toml::table> checkedNewText(const toml::table &oldRoot, const QByteArray &newText,
                                          const std::set<std::string, std::less<>> &names, QString *reason)
{
    Parsed parsed = parse(newText);
    if (!parsed.root) {
        *reason = QStringLiteral("The edited text would not parse: ") + parsed.error;
        return std::nullopt;
    }
    if (!alikeApartFrom(oldRoot, *parsed.root, names)) {
        *reason = QStringLiteral("The edit would change other settings");
        return std::nullopt;
    }
    return std::move(parsed.root);
}

} // namespace

bool hasServer(const QByteArray &text, const QStringList &names)
{
    const Parsed parsed = parse(text);
    return parsed.root && holdsAnyOf(*parsed.root, nameSet(names));
}

namespace {
Server serverOf(const QString &name, const toml::node &node)
{
    Server server{name, std::nullopt};
    if (const toml::table *entry = node.as_table()) {
        if (const toml::value<std::string> *command = entry->get_as<std::string>("command"))
            server.command = QString::fromStdString(command->get());
    }
    return server;
}
} // namespace

std::optional<QList<Server>> servers(const QByteArray &text, const QStringList &names, QString *error)
{
    const Parsed parsed = parse(text);
    if (!parsed.root) {
        if (error)
            *error = parsed.error;
        return std::nullopt;
    }
    QList<Server> out;
    const toml::table *table = parsed.root->get_as<toml::table>(kServersKey);
    for (const QString &name : names) {
        if (const toml::node *node = table ? table->get(name.toStdString()) : nullptr)
            out.append(serverOf(name, *node));
    }
    return out;
}

std::optional<QList<Server>> allServers(const QByteArray &text, QString *error)
{
    const Parsed parsed = parse(text);
    if (!parsed.root) {
        if (error)
            *error = parsed.error;
        return std::nullopt;
    }
    QList<Server> out;
    if (const toml::table *table = parsed.root->get_as<toml::table>(kServersKey)) {
        for (auto &&[key, node] : *table)
            out.append(serverOf(QString::fromUtf8(key.str().data(), qsizetype(key.str().size())), node));
    }
    return out;
}

bool sameApartFromServers(const QByteArray &oldText, const QByteArray &newText, const QStringList &names)
{
    const Parsed before = parse(oldText);
    const Parsed after = parse(newText);
    return before.root && after.root && alikeApartFrom(*before.root, *after.root, nameSet(names));
}

Edit withoutServers(const QByteArray &text, const QStringList &names)
{
    const Parsed parsed = parse(text);
    if (!parsed.root)
        return {Edit::Result::unparseable, QByteArray(), parsed.error};
    QString reason;
    bool reachedEnd = false;
    std::optional<QByteArray> out = cut(text, *parsed.root, names, &reason, &reachedEnd);
    if (!out)
        return refused(reason);
    if (reachedEnd)
        trimTrailingBlankLines(*out);
    const auto nameKeys = nameSet(names);
    const std::optional<toml::table> after = checkedNewText(*parsed.root, *out, nameKeys, &reason);
    if (!after)
        return refused(reason);
    if (holdsAnyOf(*after, nameKeys))
        return refused(QStringLiteral("A server would remain after the edit"));
    return {Edit::Result::edited, *out, QString()};
}

Edit withServer(const QByteArray &text, const QString &command)
{
    const Parsed parsed = parse(text);
    if (!parsed.root)
        return {Edit::Result::unparseable, QByteArray(), parsed.error};
    const QStringList names = MCPConfigHelper::allServerNames();
    QString reason;
    bool reachedEnd = false;
    std::optional<QByteArray> out = cut(text, *parsed.root, names, &reason, &reachedEnd);
    if (!out)
        return refused(reason);
    trimTrailingBlankLines(*out);
    const qsizetype body = out->startsWith(kByteOrderMark) ? 3 : 0;
    // The line breaks of what stays decide, so that our block, wherever it stood, does not
    // choose the breaks it is written with next time.
    const QByteArray newline = out->indexOf('\n', body) >= 0 ? newlineOf(*out) : newlineOf(text);
    if (out->size() > body) {
        if (!out->endsWith('\n'))
            out->append(newline);
        out->append(newline);
    }
    out->append(serverBlock(command, newline));
    out->append(newline);
    const std::optional<toml::table> after = checkedNewText(*parsed.root, *out, nameSet(names), &reason);
    if (!after)
        return refused(reason);
    if (!holdsExactlyOurEntry(*after, command))
        return refused(QStringLiteral("The edited text would not hold exactly the Quellix server"));
    return {Edit::Result::edited, *out, QString()};
}

QByteArray withoutBlankEnds(const QByteArray &text)
{
    QByteArray out = text;
    trimTrailingBlankLines(out);
    const qsizetype body = out.startsWith(kByteOrderMark) ? 3 : 0;
    qsizetype start = body;
    for (qsizetype end = blankLineEnd(out, start); end > 0; end = blankLineEnd(out, start))
        start = end;
    out.remove(body, start - body);
    // Nothing but blanks (and a byte order mark) left: empty.
    if (out.mid(body).trimmed().isEmpty())
        return {};
    return out;
}

QString removeServerBlock(const QString &name, const QString &text)
{
    const Edit edit = withoutServers(text.toUtf8(), {name});
    return edit.result == Edit::Result::edited ? QString::fromUtf8(edit.text) : text;
}

QString basicString(const QString &value)
{
    QString out;
    out.reserve(value.size() + 2);
    out.append(QLatin1Char('"'));
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out.append(QStringLiteral("\\\""));
            break;
        case u'\\':
            out.append(QStringLiteral("\\\\"));
            break;
        case u'\b':
            out.append(QStringLiteral("\\b"));
            break;
        case u'\t':
            out.append(QStringLiteral("\\t"));
            break;
        case u'\n':
            out.append(QStringLiteral("\\n"));
            break;
        case u'\f':
            out.append(QStringLiteral("\\f"));
            break;
        case u'\r':
            out.append(QStringLiteral("\\r"));
            break;
        default:
            if (u < 0x20 || u == 0x7f)
                out.append(QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0')));
            else
                out.append(c);
        }
    }
    out.append(QLatin1Char('"'));
    return out;
}

QString buildServerBlock(const QString &command)
{
    return QString::fromUtf8(serverBlock(command, QByteArrayLiteral("\n")));
}

bool parses(const QString &text, QString *error)
{
    const Parsed parsed = parse(text.toUtf8());
    if (!parsed.root && error)
        *error = parsed.error;
    return parsed.root.has_value();
}

} // namespace quellix::CodexConfigText
