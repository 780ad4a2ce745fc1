#pragma once

#include <QString>
#include <QStringView>

namespace quellix {

// What of the tool's output may reach a log line, a breadcrumb or an error: the standard-output
// preview that a decode failure carries and the standard-error line of every run. Text leaves
// the machine by what may pass, not by what is known to be secret. Two maskings, both keeping
// the text's length:
// - redact() keeps words of letters, small numbers and the punctuation between them, and turns
//   into '*' every token that mixes letters with digits, reads like base64, hex or a generated
//   token, is longer than a word or holds a byte that was not UTF-8; every URL's user part,
//   path, query and fragment (scheme, host and port stay); the user part of
//   "user:password@host"; and every value of a credential-named key, whatever it is, to the end
//   of its structure (quoted, bracketed, the indented lines below a YAML key, an XML element's
//   text). An error line stays readable ("dial tcp: connection refused"). The standard-error
//   line goes through it.
// - mask() keeps only the shape of what it is given: after redact(), JSON keys and punctuation
//   stay, while every other string, every number and, in text that is not JSON, the token after
//   "=" or ":" become '*'. The standard-output preview goes through it (it is the service's
//   data, of which a decode failure needs only the shape).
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

// The standard error of a run as it may be logged: redacted, or withheld for the token
// subcommand.
QString ofStandardError(const QString &subcommand, const QString &standardError);

// The first `count` user-perceived characters (grapheme clusters) of `text`; a shorter text whole.
QString leadingCharacters(const QString &text, int count);

// `text` with everything that may not pass masked, as described above; as long as `text`.
QString redact(QStringView text);

// `text` with every value masked, as described above; as long as `text`.
QString mask(QStringView text);

} // namespace OutputPreview
} // namespace quellix
