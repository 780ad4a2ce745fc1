#include "integrations/CodexConfigText.h"

#include "integrations/MCPConfigHelper.h"

#include <toml++/toml.h>

#include <string_view>

namespace quellix::CodexConfigText {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The position of the first non-blank character of the line that starts at `lineStart`.
qsizetype firstNonBlank(const QString &text, qsizetype lineStart)
{
    qsizetype i = lineStart;
    while (i < text.size() && isBlank(text.at(i)))
        ++i;
    return i;
}

qsizetype lineEnd(const QString &text, qsizetype lineStart)
{
    const qsizetype feed = text.indexOf(QLatin1Char('\n'), lineStart);
    return feed < 0 ? text.size() : feed;
}

// The line holds nothing but blanks (a trailing carriage return counts as blank).
bool isEmptyLine(const QString &text, qsizetype lineStart)
{
    const qsizetype end = lineEnd(text, lineStart);
    for (qsizetype i = lineStart; i < end; ++i) {
        if (!isBlank(text.at(i)) && text.at(i) != QLatin1Char('\r'))
            return false;
    }
    return true;
}

bool isCommentLine(const QString &text, qsizetype lineStart)
{
    const qsizetype first = firstNonBlank(text, lineStart);
    return first < text.size() && text.at(first) == QLatin1Char('#');
}

bool isTableHeaderLine(const QString &text, qsizetype lineStart)
{
    const qsizetype first = firstNonBlank(text, lineStart);
    return first < text.size() && text.at(first) == QLatin1Char('[');
}

// The header of `name` at the start of the line, followed only by blanks or a comment.
bool lineHasHeader(const QString &text, qsizetype lineStart, const QStringList &headers)
{
    const qsizetype first = firstNonBlank(text, lineStart);
    const qsizetype end = lineEnd(text, lineStart);
    const QStringView line = QStringView(text).mid(first, end - first);
    for (const QString &header : headers) {
        if (!line.startsWith(header))
            continue;
        const QStringView rest = line.mid(header.size()).trimmed();
        if (rest.isEmpty() || rest.startsWith(QLatin1Char('#')))
            return true;
    }
    return false;
}

// Starts of all lines, in order.
QList<qsizetype> lineStarts(const QString &text)
{
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n') && i + 1 < text.size())
            starts.append(i + 1);
    }
    return starts;
}

} // namespace

QStringList serverHeaders(const QString &name)
{
    const QString table = QStringLiteral("mcp_servers");
    const QString quotedTable = QLatin1Char('"') + table + QLatin1Char('"');
    const QString quotedName = QLatin1Char('"') + name + QLatin1Char('"');
    return {
        QLatin1Char('[') + table + QLatin1Char('.') + name + QLatin1Char(']'),
        QLatin1Char('[') + table + QLatin1Char('.') + quotedName + QLatin1Char(']'),
        QLatin1Char('[') + quotedTable + QLatin1Char('.') + name + QLatin1Char(']'),
        QLatin1Char('[') + quotedTable + QLatin1Char('.') + quotedName + QLatin1Char(']'),
    };
}

bool hasServer(const QString &text, const QString &name)
{
    const QStringList headers = serverHeaders(name);
    for (qsizetype start : lineStarts(text)) {
        if (lineHasHeader(text, start, headers))
            return true;
    }
    return false;
}

QString removeServerBlock(const QString &name, const QString &text)
{
    const QStringList headers = serverHeaders(name);
    QString result = text;
    for (;;) {
        const QList<qsizetype> starts = lineStarts(result);
        qsizetype headerLine = -1;
        for (qsizetype i = 0; i < starts.size(); ++i) {
            if (lineHasHeader(result, starts.at(i), headers)) {
                headerLine = i;
                break;
            }
        }
        if (headerLine < 0)
            return result;
        // The next table header ends the block.
        qsizetype nextHeader = starts.size();
        for (qsizetype i = headerLine + 1; i < starts.size(); ++i) {
            if (isTableHeaderLine(result, starts.at(i))) {
                nextHeader = i;
                break;
            }
        }
        // Comment lines just before that header belong with it (and so do the blank lines
        // between them and it): the block ends at the last of its own lines.
        qsizetype lastLine = nextHeader - 1;
        while (lastLine > headerLine
               && (isEmptyLine(result, starts.at(lastLine)) || isCommentLine(result, starts.at(lastLine))))
            --lastLine;
        qsizetype keepFrom = nextHeader;
        for (qsizetype i = lastLine + 1; i < nextHeader; ++i) {
            if (isCommentLine(result, starts.at(i))) {
                keepFrom = i;
                break;
            }
        }
        const qsizetype cutStart = starts.at(headerLine);
        // The line feed before the kept lines stays, so that they keep their own line; at
        // the end of the text everything goes.
        const qsizetype cutEnd = keepFrom < starts.size() ? starts.at(keepFrom) - 1 : result.size();
        result.remove(cutStart, cutEnd - cutStart);
    }
}

QString basicString(const QString &value)
{
    QString out;
    out.reserve(value.size() + 2);
    out.append(QLatin1Char('"'));
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out.append(QStringLiteral("\\\""));
            break;
        case u'\\':
            out.append(QStringLiteral("\\\\"));
            break;
        case u'\b':
            out.append(QStringLiteral("\\b"));
            break;
        case u'\t':
            out.append(QStringLiteral("\\t"));
            break;
        case u'\n':
            out.append(QStringLiteral("\\n"));
            break;
        case u'\f':
            out.append(QStringLiteral("\\f"));
            break;
        case u'\r':
            out.append(QStringLiteral("\\r"));
            break;
        default:
            if (u < 0x20 || u == 0x7f)
                out.append(QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0')));
            else
                out.append(c);
        }
    }
    out.append(QLatin1Char('"'));
    return out;
}

QString buildServerBlock(const QString &command)
{
    return serverHeaders(MCPConfigHelper::serverName()).first() + QLatin1Char('\n') + QStringLiteral("command = ")
        + basicString(command) + QLatin1Char('\n') + QStringLiteral("args = [\"mcp\"]");
}

QString spliced(const QString &oldText, const QString &command)
{
    QString text = oldText;
    // Legacy names first, then the current one.
    for (const QString &name : MCPConfigHelper::legacyServerNames())
        text = removeServerBlock(name, text);
    text = removeServerBlock(MCPConfigHelper::serverName(), text);
    text = text.trimmed();
    if (!text.isEmpty())
        text.append(QStringLiteral("\n\n"));
    text.append(buildServerBlock(command));
    text.append(QLatin1Char('\n'));
    return text;
}

bool parses(const QString &text, QString *error)
{
    const QByteArray utf8 = text.toUtf8();
    try {
        [[maybe_unused]] const toml::table table = toml::parse(std::string_view(utf8.constData(), size_t(utf8.size())));
        return true;
    } catch (const toml::parse_error &e) {
        if (error)
            *error = QString::fromUtf8(e.description().data(), qsizetype(e.description().size()));
        return false;
    }
}

} // namespace quellix::CodexConfigText
