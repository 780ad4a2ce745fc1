#pragma once

#include <QString>

namespace quellix {

// Quoting of text for a POSIX shell command line, and the clean-up of outside text before it
// becomes part of a command, a prompt or a link. Pure functions, any thread.
namespace ShellEscape {

// One shell word that the shell hands on unchanged whatever `text` holds: every single quote
// becomes '\'' and the whole is put between single quotes.
QString singleQuote(const QString &text);

// `text` with every control character (C0, DEL and C1: the Unicode category "control")
// replaced by a space, so that a line break, carriage return or escape in a value from the
// service can neither end a command line early nor act on a line editor it is pasted into.
QString withoutControlCharacters(const QString &text);

} // namespace ShellEscape

} // namespace quellix
