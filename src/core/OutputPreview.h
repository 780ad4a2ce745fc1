#pragma once

#include <QString>
#include <QStringView>

namespace quellix {

// What of the tool's output may reach a log line, a breadcrumb or an error: the standard-output
// preview that a decode failure carries and the standard-error line of every run. Neither ever
// holds a credential. Rather than guess which keys hold secrets, the masking keeps only the
// output's shape: JSON keys, punctuation and the length of every value stay, while every string
// value, every number and, in text that is not JSON, the token after "=", ":" or "Bearer " become
// '*'. The output of "issue-session-token-json" is withheld whole. The text is scanned, not
// parsed: a failed decode's output is often broken or cut-off JSON.
namespace OutputPreview {

inline constexpr int characterLimit = 500;
inline constexpr QLatin1StringView withheld{"(withheld)"};
inline constexpr QChar maskCharacter{u'*'};

// True for the subcommand whose output and error text are withheld whole.
bool isWithheld(const QString &subcommand);

// The preview for `subcommand`'s standard output: its first 500 user-perceived characters, masked.
QString of(const QString &subcommand, const QString &output);

// The standard error of a run as it may be logged: masked, or withheld for the token subcommand.
QString ofStandardError(const QString &subcommand, const QString &standardError);

// The first `count` user-perceived characters (grapheme clusters) of `text`; a shorter text whole.
QString leadingCharacters(const QString &text, int count);

// `text` with every value masked, as described above; as long as `text`.
QString mask(QStringView text);

} // namespace OutputPreview
} // namespace quellix
