#include "model/MarkdownText.h"

#include <unordered_map>

#include <QHash>
#include <algorithm>
#include <cctype>
#include <vector>

namespace quellix {

namespace {

// ---- bullets ---------------------------------------------------------------

// White space as the bullet rule counts it: tab, line feed, form feed, carriage return and
// the Unicode separators (spaces, line and paragraph separators).
bool isBulletSpace(QChar c)
{
    switch (c.unicode()) {
    case '\t': case '\n': case '\f': case '\r': return true;
    default: break;
    }
    const QChar::Category cat = c.category();
    return cat == QChar::Separator_Space || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}

bool isLineTerminator(QChar c)
{
    switch (c.unicode()) {
    case '\n': case '\v': case '\f': case '\r': case 0x0085: case 0x2028: case 0x2029: return true;
    default: return false;
    }
}

// ---- inline markdown -------------------------------------------------------

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') || (u >= '{' && u <= '~');
}

bool isMdWhitespace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\f' || u == '\r' || c.category() == QChar::Separator_Space;
}

bool isMdPunctuation(QChar c)
{
    if (isAsciiPunctuation(c))
        return true;
    switch (c.category()) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

const QHash<QString, QString> &namedEntities()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("amp"), QStringLiteral("&")},     {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},      {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},    {QStringLiteral("nbsp"), QStringLiteral("\u00A0")},
        {QStringLiteral("copy"), QStringLiteral("\u00A9")}, {QStringLiteral("reg"), QStringLiteral("\u00AE")},
        {QStringLiteral("trade"), QStringLiteral("\u2122")}, {QStringLiteral("hellip"), QStringLiteral("\u2026")},
        {QStringLiteral("mdash"), QStringLiteral("\u2014")}, {QStringLiteral("ndash"), QStringLiteral("\u2013")},
        {QStringLiteral("lsquo"), QStringLiteral("\u2018")}, {QStringLiteral("rsquo"), QStringLiteral("\u2019")},
        {QStringLiteral("ldquo"), QStringLiteral("\u201C")}, {QStringLiteral("rdquo"), QStringLiteral("\u201D")},
        {QStringLiteral("bull"), QStringLiteral("\u2022")}, {QStringLiteral("middot"), QStringLiteral("\u00B7")},
        {QStringLiteral("rarr"), QStringLiteral("\u2192")}, {QStringLiteral("larr"), QStringLiteral("\u2190")},
        {QStringLiteral("times"), QStringLiteral("\u00D7")}, {QStringLiteral("deg"), QStringLiteral("\u00B0")},
        {QStringLiteral("euro"), QStringLiteral("\u20AC")},  {QStringLiteral("pound"), QStringLiteral("\u00A3")},
    };
    return table;
}

struct Delimiter {
    qsizetype piece;  // index of the piece that holds the run's characters
    QChar ch;
    int origLength;
    bool canOpen;
    bool canClose;
    int prev;
    int next;
};

struct Bracket {
    qsizetype textIndex;  // where "[" or "![" is in the collected text
    bool image;
    bool active;
    int delimiterTop;  // the last delimiter when the bracket was met (-1: none)
};

// A CommonMark inline parse that keeps only the visible text. Block structure is never
// looked at, so every character outside inline markup reaches the output unchanged.
class InlineText {
public:
    explicit InlineText(QStringView source) : s(source)
    {
        // Sized once: on long text, growing these by doubling costs more than the parse.
        text.reserve(source.size());
        const qsizetype openers = source.count(QLatin1Char('['));
        brackets.reserve(size_t(openers));
        removedFromText.reserve(size_t(openers));
    }

    QString run()
    {
        while (pos < s.size()) {
            const QChar c = s[pos];
            switch (c.unicode()) {
            case '\\': escape(); break;
            case '`': codeSpan(); break;
            case '*': case '_': delimiterRun(); break;
            case '[': openBracket(false); break;
            case '!':
                if (pos + 1 < s.size() && s[pos + 1] == QLatin1Char('[')) {
                    openBracket(true);
                } else {
                    text.append(c);
                    ++pos;
                }
                break;
            case ']': closeBracket(); break;
            case '<': autolink(); break;
            case '&': entity(); break;
            default:
                text.append(c);
                ++pos;
                break;
            }
        }
        flush();
        processEmphasis(-1);
        QString out;
        qsizetype total = 0;
        for (const Piece &p : pieces)
            total += p.length;
        out.reserve(total);
        // Pieces of the text come in text order, so one pass over the sorted removals skips them.
        std::sort(removedFromText.begin(), removedFromText.end());
        auto removed = removedFromText.cbegin();
        for (const Piece &p : pieces) {
            if (!p.inText) {
                out.append(view(p));
                continue;
            }
            qsizetype at = p.start;
            const qsizetype end = p.start + p.length;
            while (removed != removedFromText.cend() && removed->first < end) {
                out.append(QStringView(text).mid(at, removed->first - at));
                at = removed->first + removed->second;
                ++removed;
            }
            out.append(QStringView(text).mid(at, end - at));
        }
        return out;
    }

private:
    void flush()
    {
        if (text.size() > flushed) {
            pieces.push_back({true, flushed, text.size() - flushed});
            flushed = text.size();
        }
    }

    // A piece of the source itself (a delimiter run or a bracket), which emphasis may shorten.
    qsizetype addPiece(qsizetype start, qsizetype length)
    {
        flush();
        pieces.push_back({false, start, length});
        return static_cast<qsizetype>(pieces.size()) - 1;
    }

    void escape()
    {
        if (pos + 1 < s.size()) {
            const QChar next = s[pos + 1];
            if (isAsciiPunctuation(next)) {
                text.append(next);
                pos += 2;
                return;
            }
            if (next == QLatin1Char('\n')) {  // hard line break: the break stays, the backslash goes
                text.append(next);
                pos += 2;
                return;
            }
        }
        text.append(QLatin1Char('\\'));
        ++pos;
    }

    // A run of three or more backticks that opens a line (after at most three spaces) is a
    // fence, which is block syntax: it stays as text and neither opens nor closes a code span.
    bool isFence(qsizetype start, qsizetype runLength) const
    {
        if (runLength < 3)
            return false;
        qsizetype i = start;
        int spaces = 0;
        while (i > 0 && s[i - 1] == QLatin1Char(' ') && spaces <= 3) {
            --i;
            ++spaces;
        }
        return spaces <= 3 && (i == 0 || s[i - 1] == QLatin1Char('\n') || s[i - 1] == QLatin1Char('\r'));
    }

    void codeSpan()
    {
        qsizetype start = pos;
        while (pos < s.size() && s[pos] == QLatin1Char('`'))
            ++pos;
        const qsizetype runLength = pos - start;
        if (isFence(start, runLength)) {
            text.append(s.mid(start, runLength));
            return;
        }
        // The closing run: the next run of exactly the same length that is not a fence.
        const qsizetype i = nextCloserRun(pos, runLength);
        if (i >= 0) {
            const qsizetype j = i + runLength;
            {
                QString content = s.mid(pos, i - pos).toString();
                content.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
                content.replace(QLatin1Char('\n'), QLatin1Char(' '));
                content.replace(QLatin1Char('\r'), QLatin1Char(' '));
                const bool allSpace = content.count(QLatin1Char(' ')) == content.size();
                if (content.size() >= 2 && !allSpace && content.front() == QLatin1Char(' ')
                    && content.back() == QLatin1Char(' '))
                    content = content.mid(1, content.size() - 2);
                text.append(content);
                pos = j;
                return;
            }
        }
        // No closer: the backticks are literal.
        text.append(s.mid(start, runLength));
    }

    // The start of the first backtick run at or after `from` whose length is `length` and that
    // is not a fence; -1 when there is none. The runs are listed once, by length, and each
    // length's cursor only moves forward (openers come in text order), so that all closer
    // searches together take linear time however many openers fail to find one.
    qsizetype nextCloserRun(qsizetype from, qsizetype length)
    {
        if (!backtickRunsListed) {
            backtickRunsListed = true;
            for (qsizetype i = 0; i < s.size();) {
                if (s[i] != QLatin1Char('`')) {
                    ++i;
                    continue;
                }
                qsizetype j = i;
                while (j < s.size() && s[j] == QLatin1Char('`'))
                    ++j;
                if (!isFence(i, j - i))
                    backtickRuns[j - i].starts.push_back(i);
                i = j;
            }
        }
        const auto it = backtickRuns.find(length);
        if (it == backtickRuns.end())
            return -1;
        RunsOfOneLength &runs = it->second;
        while (runs.cursor < runs.starts.size() && runs.starts[runs.cursor] < from)
            ++runs.cursor;
        return runs.cursor < runs.starts.size() ? runs.starts[runs.cursor] : -1;
    }

    void delimiterRun()
    {
        const QChar ch = s[pos];
        const qsizetype start = pos;
        while (pos < s.size() && s[pos] == ch)
            ++pos;
        const int length = static_cast<int>(pos - start);
        const QChar before = start > 0 ? s[start - 1] : QLatin1Char('\n');
        const QChar after = pos < s.size() ? s[pos] : QLatin1Char('\n');
        const bool leftFlanking = !isMdWhitespace(after)
            && (!isMdPunctuation(after) || isMdWhitespace(before) || isMdPunctuation(before));
        const bool rightFlanking = !isMdWhitespace(before)
            && (!isMdPunctuation(before) || isMdWhitespace(after) || isMdPunctuation(after));
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        if (ch == QLatin1Char('_')) {
            canOpen = leftFlanking && (!rightFlanking || isMdPunctuation(before));
            canClose = rightFlanking && (!leftFlanking || isMdPunctuation(after));
        }
        const qsizetype piece = addPiece(start, length);
        if (!canOpen && !canClose)
            return;
        const int index = static_cast<int>(delimiters.size());
        delimiters.push_back({piece, ch, length, canOpen, canClose, lastDelimiter, -1});
        if (lastDelimiter >= 0)
            delimiters[lastDelimiter].next = index;
        lastDelimiter = index;
    }

    void removeDelimiter(int d)
    {
        Delimiter &del = delimiters[d];
        if (del.prev >= 0)
            delimiters[del.prev].next = del.next;
        if (del.next >= 0)
            delimiters[del.next].prev = del.prev;
        else
            lastDelimiter = del.prev;
    }

    // Matches emphasis delimiters above `bottom` and removes them all from the stack.
    void processEmphasis(int bottom)
    {
        // openersBottom[char][length % 3][canOpen]
        int openersBottom[2][3][2];
        for (auto &a : openersBottom)
            for (auto &b : a)
                for (int &c : b)
                    c = bottom;

        int closer = bottom >= 0 ? delimiters[bottom].next : firstDelimiter(bottom);
        while (closer >= 0) {
            Delimiter &cl = delimiters[closer];
            if (!cl.canClose) {
                closer = cl.next;
                continue;
            }
            const int charIndex = cl.ch == QLatin1Char('*') ? 0 : 1;
            int &openerBottom = openersBottom[charIndex][cl.origLength % 3][cl.canOpen ? 1 : 0];
            int opener = cl.prev;
            bool found = false;
            while (opener >= 0 && opener != bottom && opener != openerBottom) {
                const Delimiter &op = delimiters[opener];
                if (op.ch == cl.ch && op.canOpen) {
                    const bool oddMatch = (op.canClose || cl.canOpen)
                        && (op.origLength + cl.origLength) % 3 == 0
                        && !(op.origLength % 3 == 0 && cl.origLength % 3 == 0);
                    if (!oddMatch) {
                        found = true;
                        break;
                    }
                }
                opener = op.prev;
            }
            if (!found) {
                const int nextCloser = cl.next;
                openerBottom = cl.prev;
                if (!cl.canOpen)
                    removeDelimiter(closer);
                closer = nextCloser;
                continue;
            }
            Piece &openText = pieces[delimiters[opener].piece];
            Piece &closeText = pieces[cl.piece];
            const int use = (openText.length >= 2 && closeText.length >= 2) ? 2 : 1;
            openText.length -= use;
            closeText.start += use;
            closeText.length -= use;
            // Delimiters between the pair can no longer match anything.
            for (int d = delimiters[opener].next; d >= 0 && d != closer; d = delimiters[d].next)
                removeDelimiter(d);
            if (openText.length == 0)
                removeDelimiter(opener);
            if (closeText.length == 0) {
                const int nextCloser = cl.next;
                removeDelimiter(closer);
                closer = nextCloser;
            }
        }
        // Remove everything above the bottom.
        int d = bottom >= 0 ? delimiters[bottom].next : firstDelimiter(bottom);
        while (d >= 0) {
            const int next = delimiters[d].next;
            removeDelimiter(d);
            d = next;
        }
    }

    int firstDelimiter(int) const
    {
        int d = lastDelimiter;
        if (d < 0)
            return -1;
        while (delimiters[d].prev >= 0)
            d = delimiters[d].prev;
        return d;
    }

    void openBracket(bool image)
    {
        const qsizetype length = image ? 2 : 1;
        brackets.push_back({text.size(), image, true, lastDelimiter});
        text.append(s.mid(pos, length));
        pos += length;
    }

    void closeBracket()
    {
        if (brackets.empty()) {
            text.append(QLatin1Char(']'));
            ++pos;
            return;
        }
        const Bracket opener = brackets.back();
        if (!opener.active) {
            brackets.pop_back();
            text.append(QLatin1Char(']'));
            ++pos;
            return;
        }
        const qsizetype end = inlineLinkTail(pos + 1);
        if (end < 0) {
            brackets.pop_back();
            text.append(QLatin1Char(']'));
            ++pos;
            return;
        }
        // A link or image: its text stays, its markup goes.
        removedFromText.push_back({opener.textIndex, opener.image ? 2 : 1});
        processEmphasis(opener.delimiterTop);
        brackets.pop_back();
        if (!opener.image) {
            // Link openers below an inactive one were deactivated with it: stop there, so that
            // many links after many openers stay linear.
            for (auto b = brackets.rbegin(); b != brackets.rend(); ++b) {
                if (b->image)
                    continue;
                if (!b->active)
                    break;
                b->active = false;
            }
        }
        pos = end;
    }

    static bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

    // Skips spaces and tabs and at most one line ending.
    qsizetype skipLinkSpace(qsizetype i) const
    {
        bool sawLineEnd = false;
        while (i < s.size()) {
            if (isSpaceOrTab(s[i])) {
                ++i;
            } else if (!sawLineEnd && (s[i] == QLatin1Char('\n') || s[i] == QLatin1Char('\r'))) {
                sawLineEnd = true;
                if (s[i] == QLatin1Char('\r') && i + 1 < s.size() && s[i + 1] == QLatin1Char('\n'))
                    ++i;
                ++i;
            } else {
                break;
            }
        }
        return i;
    }

    // Parses "(destination "title")" starting at `i`; the index after ")" or -1.
    qsizetype inlineLinkTail(qsizetype i) const
    {
        if (i >= s.size() || s[i] != QLatin1Char('('))
            return -1;
        i = skipLinkSpace(i + 1);
        if (i >= s.size())
            return -1;
        if (s[i] == QLatin1Char('<')) {
            ++i;
            while (i < s.size() && s[i] != QLatin1Char('>')) {
                if (s[i] == QLatin1Char('\n') || s[i] == QLatin1Char('\r') || s[i] == QLatin1Char('<'))
                    return -1;
                if (s[i] == QLatin1Char('\\') && i + 1 < s.size() && isAsciiPunctuation(s[i + 1]))
                    ++i;
                ++i;
            }
            if (i >= s.size())
                return -1;
            ++i;
        } else {
            int depth = 0;
            while (i < s.size()) {
                const QChar c = s[i];
                if (c == QLatin1Char('\\') && i + 1 < s.size() && isAsciiPunctuation(s[i + 1])) {
                    i += 2;
                    continue;
                }
                if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
                    break;
                if (c == QLatin1Char('(')) {
                    if (++depth > 32)
                        return -1;
                } else if (c == QLatin1Char(')')) {
                    if (depth == 0)
                        break;
                    --depth;
                }
                ++i;
            }
            if (depth != 0)
                return -1;
        }
        const qsizetype afterDestination = i;
        i = skipLinkSpace(i);
        if (i < s.size() && i > afterDestination
            && (s[i] == QLatin1Char('"') || s[i] == QLatin1Char('\'') || s[i] == QLatin1Char('('))) {
            const QChar close = s[i] == QLatin1Char('(') ? QLatin1Char(')') : s[i];
            ++i;
            while (i < s.size() && s[i] != close) {
                if (s[i] == QLatin1Char('\\') && i + 1 < s.size() && isAsciiPunctuation(s[i + 1]))
                    ++i;
                else if (close == QLatin1Char(')') && s[i] == QLatin1Char('('))
                    return -1;
                ++i;
            }
            if (i >= s.size())
                return -1;
            i = skipLinkSpace(i + 1);
        }
        if (i >= s.size() || s[i] != QLatin1Char(')'))
            return -1;
        return i + 1;
    }

    static bool isSchemeChar(QChar c, bool first)
    {
        const char16_t u = c.unicode();
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (first)
            return letter;
        return letter || (u >= '0' && u <= '9') || u == '+' || u == '.' || u == '-';
    }

    // "<scheme:…>" or "<local@domain>": the address is the visible text.
    void autolink()
    {
        qsizetype i = pos + 1;
        qsizetype close = -1;
        for (qsizetype j = i; j < s.size(); ++j) {
            const QChar c = s[j];
            if (c == QLatin1Char('>')) {
                close = j;
                break;
            }
            if (c == QLatin1Char('<') || c.unicode() <= 0x20)
                break;
        }
        if (close > i) {
            const QStringView inner = s.mid(i, close - i);
            if (isUriAutolink(inner) || isEmailAutolink(inner)) {
                text.append(inner);
                pos = close + 1;
                return;
            }
        }
        text.append(QLatin1Char('<'));
        ++pos;
    }

    static bool isUriAutolink(QStringView inner)
    {
        qsizetype k = 0;
        while (k < inner.size() && isSchemeChar(inner[k], k == 0))
            ++k;
        return k >= 2 && k <= 32 && k < inner.size() && inner[k] == QLatin1Char(':');
    }

    static bool isEmailAutolink(QStringView inner)
    {
        const qsizetype at = inner.indexOf(QLatin1Char('@'));
        if (at <= 0 || at == inner.size() - 1)
            return false;
        for (qsizetype k = 0; k < at; ++k) {
            const QChar c = inner[k];
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && !QStringView(u".!#$%&'*+/=?^_`{|}~-").contains(c))
                return false;
        }
        for (qsizetype k = at + 1; k < inner.size(); ++k) {
            const QChar c = inner[k];
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('-') && c != QLatin1Char('.'))
                return false;
        }
        return true;
    }

    void entity()
    {
        // An entity name is at most 32 characters: the search for its ";" stops there.
        const qsizetype found = s.mid(pos + 1, std::min<qsizetype>(33, s.size() - pos - 1)).indexOf(QLatin1Char(';'));
        const qsizetype semicolon = found < 0 ? -1 : pos + 1 + found;
        if (semicolon > pos + 1 && semicolon - pos <= 33) {
            const QStringView name = s.mid(pos + 1, semicolon - pos - 1);
            if (name.startsWith(QLatin1Char('#'))) {
                const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
                const QStringView digits = name.mid(hex ? 2 : 1);
                bool ok = false;
                const uint code = digits.toUInt(&ok, hex ? 16 : 10);
                const bool allDigits = !digits.isEmpty() && digits.size() <= (hex ? 6 : 7)
                    && std::all_of(digits.begin(), digits.end(), [hex](QChar c) {
                           return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                               || (hex && ((c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                                           || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))));
                       });
                if (ok && allDigits) {
                    const char32_t cp = (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                        ? char32_t(0xFFFD) : char32_t(code);
                    text.append(QString::fromUcs4(&cp, 1));
                    pos = semicolon + 1;
                    return;
                }
            } else {
                const auto it = namedEntities().constFind(name.toString());
                if (it != namedEntities().constEnd()) {
                    text.append(*it);
                    pos = semicolon + 1;
                    return;
                }
            }
        }
        text.append(QLatin1Char('&'));
        ++pos;
    }

    QStringView s;
    qsizetype pos = 0;
    // The output in order: pieces of the source and pieces of `text`, which collects the
    // characters between them (text[0, flushed) is already in pieces).
    struct Piece {
        bool inText;
        qsizetype start;
        qsizetype length;
    };
    QStringView view(const Piece &p) const { return (p.inText ? QStringView(text) : s).mid(p.start, p.length); }

    QString text;
    qsizetype flushed = 0;
    std::vector<Piece> pieces;
    std::vector<std::pair<qsizetype, qsizetype>> removedFromText;   // (start, length): link and image openers
    std::vector<Delimiter> delimiters;
    int lastDelimiter = -1;
    std::vector<Bracket> brackets;
    struct RunsOfOneLength {
        std::vector<qsizetype> starts;
        size_t cursor = 0;
    };
    std::unordered_map<qsizetype, RunsOfOneLength> backtickRuns;
    bool backtickRunsListed = false;
};

} // namespace

QString withMarkdownBullets(const QString &text)
{
    const qsizetype n = text.size();
    if (!text.contains(QLatin1Char('-')))
        return text;
    QString out;
    out.reserve(n);
    qsizetype copied = 0;  // text before this index is already in `out`
    qsizetype p = 0;
    while (p < n) {
        // p is the start of a line. The leading white space (line breaks included) may run
        // over several lines; a dash right after it, followed by white space, is a bullet.
        qsizetype q = p;
        while (q < n && isBulletSpace(text[q]))
            ++q;
        if (q + 1 < n && text[q] == QLatin1Char('-') && isBulletSpace(text[q + 1])) {
            qsizetype r = q + 1;
            while (r < n && isBulletSpace(text[r]))
                ++r;
            out.append(QStringView(text).mid(copied, q - copied));
            out.append(QStringLiteral("\u2022 "));
            copied = r;
            // The match may end right at the start of a line ("-\n- x").
            if (r > 0 && isLineTerminator(text[r - 1])) {
                p = r;
                continue;
            }
            q = r;
        }
        // Move to the next line start at or after q.
        qsizetype i = q;
        while (i < n && !isLineTerminator(text[i]))
            ++i;
        if (i >= n)
            break;
        if (text[i] == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        p = i + 1;
    }
    if (copied == 0)
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

QString plainTextFromMarkdown(const QString &text)
{
    const QString bulleted = withMarkdownBullets(text);
    return InlineText(bulleted).run().trimmed();
}

} // namespace quellix
