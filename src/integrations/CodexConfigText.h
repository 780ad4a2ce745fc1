#pragma once

#include <QString>
#include <QStringList>

namespace quellix {

// Codex's "config.toml" edited as text: the service's server block is found by its table
// header, cut out and appended afresh, and everything else keeps its exact text.
namespace CodexConfigText {

// "[mcp_servers.<name>]" with the table key and the server key each bare or quoted, in the
// order bare/bare, bare/quoted, quoted/bare, quoted/quoted.
QStringList serverHeaders(const QString &name);

// True when a line of `text` starts (after blanks) with one of the name's headers, followed
// by nothing but blanks or a comment.
bool hasServer(const QString &text, const QString &name);

// Removes every block of `name`: from the start of its header line to the last line before
// the next table header (a line whose first non-blank character is "["), leaving the blank
// and comment lines right before that header in place.
QString removeServerBlock(const QString &name, const QString &text);

// A TOML basic string (quotes included) holding `value`.
QString basicString(const QString &value);

// The three lines of the service's block, joined by line feeds (no final one).
QString buildServerBlock(const QString &command);

// The whole new text: the old blocks of every server name removed, the rest trimmed, an
// empty line, the fresh block and a final line feed.
QString spliced(const QString &oldText, const QString &command);

// True when `text` parses as TOML. `error` gets the parser's description otherwise.
bool parses(const QString &text, QString *error = nullptr);

} // namespace CodexConfigText

} // namespace quellix
