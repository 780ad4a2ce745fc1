/*
 * Pure text helpers that quote a string as one shell word or blank its control characters.
 */
#include "integrations/ShellEscape.h"

namespace quellix {

QString ShellEscape::singleQuote(const QString &text)
{
    QString quoted = text;
    // The text it's becomes 'it'\''s': close, escaped quote, reopen.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString ShellEscape::withoutControlCharacters(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return result;
}

} // namespace quellix
