#include "core/OutputPreview.h"

#include <QTextBoundaryFinder>

namespace quellix::OutputPreview {

namespace {

bool isJsonSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

qsizetype backslashesBefore(const QString &text, qsizetype pos)
{
    qsizetype count = 0;
    while (pos - count - 1 >= 0 && text.at(pos - count - 1) == u'\\')
        ++count;
    return count;
}

// True when `level` backslashes and a quote start at `pos`.
bool quoteAt(const QString &text, qsizetype pos, qsizetype level)
{
    if (pos + level >= text.size())
        return false;
    for (qsizetype i = 0; i < level; ++i) {
        if (text.at(pos + i) != u'\\')
            return false;
    }
    return text.at(pos + level) == u'"';
}

} // namespace

QString of(const QString &subcommand, const QString &output)
{
    if (subcommand == QLatin1String("issue-session-token-json"))
        return QString(withheld);
    return maskCredentialValues(leadingCharacters(output, characterLimit));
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

bool isCredentialKey(QStringView key)
{
    const QString lower = key.toString().toLower();
    static const QLatin1StringView exact[] = {QLatin1StringView("token"), QLatin1StringView("api_key"),
                                              QLatin1StringView("secret"), QLatin1StringView("password"),
                                              QLatin1StringView("code_verifier")};
    for (const auto &name : exact) {
        if (lower == name)
            return true;
    }
    return lower.endsWith(QLatin1StringView("_token")) || lower.endsWith(QLatin1StringView("_secret"));
}

QString maskCredentialValues(const QString &raw)
{
    QString out;
    qsizetype copied = 0;   // raw[0, copied) is already in `out`
    qsizetype i = 0;
    const qsizetype n = raw.size();
    while (i < n) {
        const qsizetype quote = raw.indexOf(u'"', i);
        if (quote < 0)
            break;
        // The backslashes before the quote give the nesting: 0 for the document's own keys,
        // 1 for JSON embedded in a string value, and so on.
        const qsizetype level = backslashesBefore(raw, quote);
        qsizetype end = quote + 1;
        while (end < n && raw.at(end) != u'"' && raw.at(end) != u'\\')
            ++end;
        if (end >= n || !quoteAt(raw, end, level)) {
            i = quote + 1;
            continue;
        }
        const QStringView key = QStringView(raw).mid(quote + 1, end - quote - 1);
        qsizetype p = end + level + 1;
        while (p < n && isJsonSpace(raw.at(p)))
            ++p;
        if (p >= n || raw.at(p) != u':') {
            i = quote + 1;
            continue;
        }
        ++p;
        while (p < n && isJsonSpace(raw.at(p)))
            ++p;
        if (!quoteAt(raw, p, level)) {
            i = p;
            continue;
        }
        const qsizetype valueStart = p + level + 1;
        if (!isCredentialKey(key)) {
            i = valueStart;   // keep looking inside the value: it may hold embedded JSON
            continue;
        }
        // The value ends at a quote that is not escaped at this nesting; masking errs on the
        // side of masking more.
        qsizetype valueEnd = n;
        qsizetype next = n;
        for (qsizetype j = valueStart; j < n; ++j) {
            if (raw.at(j) != u'"')
                continue;
            const qsizetype run = backslashesBefore(raw, j);
            const bool closes = level == 0 ? run % 2 == 0 : run <= level;
            if (closes && j - std::min(run, level) >= valueStart) {
                valueEnd = j - std::min(run, level);
                next = j + 1;
                break;
            }
        }
        out += QStringView(raw).mid(copied, valueStart - copied);
        out += mask;
        copied = valueEnd;
        i = next;
    }
    out += QStringView(raw).mid(copied);
    return out;
}

} // namespace quellix::OutputPreview
