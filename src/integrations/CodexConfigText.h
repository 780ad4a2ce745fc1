#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quellix {

// Codex's "config.toml" edited by its structure. The text is parsed with toml++, whose source
// positions tell where each table header and each key/value line of a server of ours is, so
// text inside strings and comments is never taken for a header. An edit cuts exactly those
// lines and leaves every other byte as it was (line endings, a byte order mark, blank lines,
// comments); the fresh block goes at the end. toml++ never writes the text: it only reads
// the old and the new text, and an edit stands only when everything but our servers reads
// back the same. Every function may run on any thread.
namespace CodexConfigText {

// The outcome of an edit.
struct Edit {
    enum class Result {
        edited,      // `text` is the new text (it may equal the old one)
        unparseable, // the old text is not TOML: `reason` is the parser's message
        refused,     // a safe edit is not possible: `reason` says why
    };
    Result result = Result::refused;
    QByteArray text;
    QString reason;
};

// True when the text parses and "mcp_servers" holds a server under any of the names, in any
// form: a table with any header spelling, an inline table, dotted keys.
bool hasServer(const QByteArray &text, const QStringList &names);

// A server of one of the names that "mcp_servers" holds, with its command when that is a string.
struct Server {
    QString name;
    std::optional<QString> command;
};
// The servers of `names` the text holds, in the order of `names`; none when the text does not
// parse (`error` then gets the parser's description).
std::optional<QList<Server>> servers(const QByteArray &text, const QStringList &names, QString *error = nullptr);
// Every server "mcp_servers" holds, whatever its name.
std::optional<QList<Server>> allServers(const QByteArray &text, QString *error = nullptr);

// The guard of every edit: both texts parse and, without the servers of the names (and
// without "mcp_servers" when that leaves it empty), hold equal values. Floats compare by their
// bits (-0.0 differs from 0.0) except that a NaN equals a NaN; comments, blank lines, spelling
// and order do not count.
bool sameApartFromServers(const QByteArray &oldText, const QByteArray &newText, const QStringList &names);

// Every server of the names removed: its tables and sub-tables with their header lines, and
// its key/value lines wherever they stand. When the cut reached the end of the text, the
// blank lines left at the end go too.
Edit withoutServers(const QByteArray &text, const QStringList &names);

// `text` without the blank lines at its start and at its end; every line that stays keeps its
// own line break (or its lack of one), and a byte order mark stays. A blank text becomes empty.
QByteArray withoutBlankEnds(const QByteArray &text);

// The current and the legacy servers removed, the rest ending in one empty line, then the
// service's block and a line break, in the line breaks of the text that stays ("\r\n" when its
// first line ends so; when no line of it ends, those of the old text's first line), so that
// installing again changes no byte. The new text must hold exactly the service's entry with
// `command`.
Edit withServer(const QByteArray &text, const QString &command);

// `text` without the tables and entries of `name` (unchanged when it does not parse or the
// edit is refused).
QString removeServerBlock(const QString &name, const QString &text);

// A TOML basic string (quotes included) holding `value`.
QString basicString(const QString &value);

// The three lines of the service's block, joined by line feeds (no final one).
QString buildServerBlock(const QString &command);

// True when `text` parses as TOML. `error` gets the parser's description otherwise.
bool parses(const QString &text, QString *error = nullptr);

} // namespace CodexConfigText

} // namespace quellix
