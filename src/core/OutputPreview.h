#pragma once

#include <QString>
#include <QStringView>

namespace quellix {

// The standard-output preview that a decode failure carries and logs. It never holds a
// credential: the output of "issue-session-token-json" is withheld whole, and elsewhere the
// string values of credential keys are masked on the raw text (a failed decode's output is
// often broken or cut-off JSON, so no parser is involved).
namespace OutputPreview {

inline constexpr int characterLimit = 500;
inline constexpr QLatin1StringView withheld{"(withheld)"};
inline constexpr QLatin1StringView mask{"<redacted>"};

// The preview for `subcommand`'s output: its first 500 user-perceived characters, masked.
QString of(const QString &subcommand, const QString &output);

// The first `count` user-perceived characters (grapheme clusters) of `text`; a shorter text whole.
QString leadingCharacters(const QString &text, int count);

// Replaces the string values of credential keys with "<redacted>". Also finds keys inside
// JSON that is embedded (escaped) in a string value; an unterminated value is masked to the end.
QString maskCredentialValues(const QString &raw);

// "token", "api_key", "secret", "password", "code_verifier", or a key ending in "_token" or
// "_secret" (letter case ignored).
bool isCredentialKey(QStringView key);

} // namespace OutputPreview
} // namespace quellix
