#pragma once

#include <QString>
#include <QStringView>

namespace quellix {

// What of the tool's output may reach a log line, a breadcrumb or an error: the standard-output
// preview that a decode failure carries and the standard-error line of every run. Neither ever
// holds a credential. Two maskings, both keeping the text's length:
// - maskCredentials() finds credentials in any text form and turns them into '*': values of
//   credential-named keys and parameters (URL queries, "key=value", "key: value", JSON, Go's map
//   printing, any quoting or bracketing, "name \"value\""), every Authorization scheme's
//   credentials, Cookie headers, "Bearer <token>", the password of a URL's user part and JSON
//   web tokens anywhere; the rest of the line stays as it is, so an error line stays readable.
//   The standard-error line goes through it.
// - mask() keeps only the shape of what it is given: after maskCredentials(), JSON keys and
//   punctuation stay, while every other string, every number and, in text that is not JSON,
//   the token after "=" or ":" become '*'. The standard-output preview goes through it (it is
//   the service's data, of which a decode failure needs only the shape).
// The output of "issue-session-token-json" is withheld whole. The text is scanned, not parsed:
// the output is often broken or cut-off.
namespace OutputPreview {

inline constexpr int characterLimit = 500;
inline constexpr QLatin1StringView withheld{"(withheld)"};
inline constexpr QChar maskCharacter{u'*'};

// True for the subcommand whose output and error text are withheld whole.
bool isWithheld(const QString &subcommand);

// The preview for `subcommand`'s standard output: its first 500 user-perceived characters, masked.
QString of(const QString &subcommand, const QString &output);

// The standard error of a run as it may be logged: its credentials masked, or withheld for the
// token subcommand.
QString ofStandardError(const QString &subcommand, const QString &standardError);

// The first `count` user-perceived characters (grapheme clusters) of `text`; a shorter text whole.
QString leadingCharacters(const QString &text, int count);

// `text` with every credential masked, as described above; as long as `text`.
QString maskCredentials(QStringView text);

// `text` with every value masked, as described above; as long as `text`.
QString mask(QStringView text);

} // namespace OutputPreview
} // namespace quellix
