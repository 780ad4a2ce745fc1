#include "core/OutputPreview.h"

#include <QTextBoundaryFinder>

namespace quellix::OutputPreview {

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Ends a bare token in text: white space, quotes and the punctuation that separates values.
bool endsToken(QChar c)
{
    static constexpr QStringView stops = u"\"'&,;{}[]()<>";
    return isSpace(c) || stops.contains(c);
}

bool isLiteralAt(QStringView text, qsizetype at, qsizetype end)
{
    const QStringView token = text.mid(at, end - at);
    return token == u"true" || token == u"false" || token == u"null";
}

void appendMasked(QString &out, qsizetype count)
{
    out.append(QString(count, OutputPreview::maskCharacter));
}

} // namespace

bool isWithheld(const QString &subcommand)
{
    return subcommand == QLatin1String("issue-session-token-json");
}

QString of(const QString &subcommand, const QString &output)
{
    if (isWithheld(subcommand))
        return QString(withheld);
    return mask(leadingCharacters(output, characterLimit));
}

QString ofStandardError(const QString &subcommand, const QString &standardError)
{
    if (isWithheld(subcommand))
        return QString(withheld);
    return mask(standardError);
}

QString leadingCharacters(const QString &text, int count)
{
    if (count <= 0)
        return {};
    // Boundaries are found on a growing prefix, so that a 10 MiB output is never scanned
    // whole; a boundary strictly inside the prefix is the same as in the whole text.
    qsizetype window = std::min<qsizetype>(text.size(), qsizetype(count) * 4 + 16);
    for (;;) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
        int found = 0;
        qsizetype position = 0;
        while (found < count) {
            position = finder.toNextBoundary();
            if (position < 0)
                break;
            ++found;
        }
        if (found == count && (position < window || window == text.size()))
            return text.left(position);
        if (window == text.size())
            return text;
        window = std::min<qsizetype>(text.size(), window * 2);
    }
}

QString mask(QStringView text)
{
    static constexpr QStringView bearer = u"Bearer ";
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Masks the bare token that starts at `i` (after "=", ":" or "Bearer "), unless it is a
    // JSON literal; a quoted value is left to the string branch.
    auto maskTokenAt = [&] {
        while (i < n && isSpace(text[i]))
            out.append(text[i++]);
        if (text.mid(i).startsWith(bearer, Qt::CaseInsensitive)) {   // "Authorization: Bearer <token>"
            out.append(text.mid(i, bearer.size()));
            i += bearer.size();
            while (i < n && isSpace(text[i]))
                out.append(text[i++]);
        }
        qsizetype end = i;
        while (end < n && !endsToken(text[end]) && text[end] != u'=' && text[end] != u':')
            ++end;
        if (isLiteralAt(text, i, end))
            out.append(text.mid(i, end - i));
        else
            appendMasked(out, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'"') {
            // A string, up to its closing quote (escapes skipped) or the end of a cut-off text.
            qsizetype close = i + 1;
            while (close < n && text[close] != u'"')
                close += text[close] == u'\\' ? 2 : 1;
            close = std::min(close, n);
            qsizetype after = close + 1;
            while (after < n && isSpace(text[after]))
                ++after;
            const bool isKey = close < n && after < n && text[after] == u':';
            out.append(u'"');
            if (isKey)
                out.append(text.mid(i + 1, close - i - 1));
            else
                appendMasked(out, close - i - 1);
            if (close < n)
                out.append(u'"');
            i = close + 1;
            if (isKey) {
                // The key's colon is JSON punctuation: its value is masked by its own branch.
                while (i < n && isSpace(text[i]))
                    out.append(text[i++]);
                if (i < n && text[i] == u':') {
                    out.append(u':');
                    ++i;
                    maskTokenAt();
                }
            }
            continue;
        }
        if (isAsciiDigit(c)) {
            const qsizetype start = i;
            while (i < n && (isAsciiDigit(text[i]) || text[i] == u'.' || text[i] == u'e' || text[i] == u'E'
                             || ((text[i] == u'+' || text[i] == u'-') && (text[i - 1] == u'e' || text[i - 1] == u'E'))))
                ++i;
            appendMasked(out, i - start);
            continue;
        }
        if (c == u'=' || c == u':') {
            out.append(c);
            ++i;
            maskTokenAt();
            continue;
        }
        if (text.mid(i).startsWith(bearer, Qt::CaseInsensitive)) {
            out.append(text.mid(i, bearer.size()));
            i += bearer.size();
            maskTokenAt();
            continue;
        }
        out.append(c);
        ++i;
    }
    return out;
}

} // namespace quellix::OutputPreview
