#include "model/MarkdownText.h"

#include <unordered_map>

#include <QHash>
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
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
    if (u < 0x80)
        return u == ' ' || u == '\t' || u == '\n' || u == '\f' || u == '\r';
    return c.category() == QChar::Separator_Space;
}

bool isMdPunctuation(QChar c)
{
    if (isAsciiPunctuation(c))
        return true;
    if (c.unicode() < 0x80)
        return false;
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

// Parentheses nested in a link destination (CommonMark asks for at least three).
constexpr int kMaxDestinationParens = 8;
// Entity names are at most 32 characters.
constexpr int kMaxEntityName = 32;

// One run of "*" or "_" on the delimiter stack. Kept small (16 bytes): a text of the parse
// limit may hold a run at every other character, and the stack is memory the parse touches.
struct Delimiter {
    qint32 start;    // first character of the run still unused, in the collected text
    qint32 prev;
    qint32 next;
    quint32 length : 24;   // characters of the run still unused (a run is at most the parse limit)
    quint32 lengthMod3 : 2; // the run's length as found, modulo 3
    quint32 underscore : 1;
    quint32 canOpen : 1;
    quint32 canClose : 1;
};
static_assert(sizeof(Delimiter) == 16);
static_assert(markdownParseLimit < (1 << 24));

// An opener on the bracket stack (8 bytes: a text of "[" holds one at every character).
struct Bracket {
    qint32 textIndex;       // where "[" or "![" is in the collected text
    qint32 delimiterTop : 30; // the last delimiter when the bracket was met (-1: none)
    quint32 image : 1;
    quint32 active : 1;
};
static_assert(sizeof(Bracket) == 8);

bool isAsciiAlphanumeric(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// A CommonMark inline parse that keeps the visible text and records what is styled. Block
// structure is never looked at, so every character outside inline markup reaches the output
// unchanged. Everything kept is collected in one text, delimiter runs and bracket openers
// included; what the markup consumes is marked in a bit set (never longer than the source: the
// collected text is at most as long) and left out at the end, in place. Spans and links are
// recorded as they will be returned, in positions of the collected text, and moved to the
// output's positions in place. Without `withSpans` (the plain text of a notification) no span
// is recorded.
//
// The memory a parse touches, more than the instructions it runs, is its cost on a text of
// the parse limit: every page first touched is a fault, and a large block given back when the
// parse ends is faulted in again by the next one. So nothing is copied from one list into
// another, the removals take a bit per character, and joined emphasis leaves few spans for
// the display to turn into formats.
class InlineParser {
public:
    InlineParser(QStringView source, bool withSpans) : s(source), withSpans(withSpans)
    {
        text.reserve(source.size());
        // Upper bounds, reserved but touched only as far as used: no copying while the stacks grow.
        const qsizetype delimiterCharacters = source.count(QLatin1Char('*')) + source.count(QLatin1Char('_'));
        delimiters.reserve(size_t(delimiterCharacters));
        brackets.reserve(size_t(source.count(QLatin1Char('['))));
        if (withSpans)
            spans.reserve(delimiterCharacters / 2 + source.count(QLatin1Char('`')) / 2);
    }

    InlineMarkup run()
    {
        while (pos < s.size()) {
            const QChar c = s[pos];
            switch (c.unicode()) {
            case '\\': escape(); break;
            case '`': codeSpan(); break;
            case '*': case '_': delimiterRun(); break;
            case '[': openBracket(false); break;
            case '!':
                if (pos + 1 < s.size() && s[pos + 1] == QLatin1Char('['))
                    openBracket(true);
                else
                    literal();
                break;
            case ']': closeBracket(); break;
            case '<': autolink(); break;
            case '&': entity(); break;
            case ':':
                if (!bareLink())
                    literal();
                break;
            case 0: {
                static constexpr QChar replacement(QChar::ReplacementCharacter);
                replace(pos + 1, QStringView(&replacement, 1));
                break;
            }
            default:
                literal();
                break;
            }
        }
        processEmphasis(-1);
        return finish();
    }

private:
    // The collected text trails the source: what the source holds unchanged is copied in
    // stretches, only when something else has to follow it.
    qsizetype here() const { return text.size() + (pos - copied); }
    void sync()
    {
        text.append(s.mid(copied, pos - copied));
        copied = pos;
    }
    // The source from here to `end` shows as `shown`.
    void replace(qsizetype end, QStringView shown)
    {
        sync();
        text.append(shown);
        pos = copied = end;
    }

    void literal()
    {
        ++pos;
        while (pos < s.size() && !isMarkupCharacter(s[pos]))
            ++pos;
    }

    static bool isMarkupCharacter(QChar c)
    {
        switch (c.unicode()) {
        case '\\': case '`': case '*': case '_': case '[': case '!': case ']': case '<': case '&': case ':': case 0:
            return true;
        default:
            return false;
        }
    }

    void addSpan(InlineMarkup::Span::Kind kind, qsizetype start, qsizetype end)
    {
        if (withSpans && end > start)
            spans.append({kind, qint32(start), qint32(end - start)});
    }

    void addLink(qsizetype start, qsizetype end, QString url)
    {
        if (withSpans && end > start) {
            spans.append({InlineMarkup::Span::Kind::link, qint32(start), qint32(end - start)});
            links.append({qint32(start), qint32(end - start), std::move(url)});
        }
    }

    // Leaves `length` characters of the collected text from `start` out of the result.
    void remove(qsizetype start, qsizetype length)
    {
        if (gone.empty())
            gone.resize(size_t(s.size()) / 64 + 1, 0);
        Q_ASSERT(start + length <= s.size());
        for (qsizetype i = start; i < start + length; ++i)
            gone[size_t(i) / 64] |= quint64(1) << (i % 64);
    }

    // Where position `i` of the collected text is in the output, once the removals are left
    // out: `removedBefore` holds the count of removed characters before each word of the set.
    qint32 outputIndex(qsizetype i) const
    {
        const size_t word = size_t(i) / 64;
        const quint64 below = gone[word] & ((quint64(1) << (i % 64)) - 1);
        return qint32(i - removedBefore[word] - std::popcount(below));
    }

    InlineMarkup finish()
    {
        sync();
        if (!gone.empty()) {
            leaveOutRemoved();
            moveToOutputPositions();
        }
        joinEmphasis();
        return InlineMarkup{std::move(text), std::move(spans), std::move(links)};
    }

    // Leaves the removed characters out of the collected text in place, one word of the set
    // at a time, and counts them per word for outputIndex().
    void leaveOutRemoved()
    {
        const qsizetype n = text.size();
        QChar *chars = text.data();
        removedBefore.resize(gone.size());
        qsizetype kept = 0;
        for (size_t word = 0; word < gone.size(); ++word) {
            const qsizetype base = qsizetype(word) * 64;
            removedBefore[word] = qint32(base - kept);
            const qsizetype count = std::min<qsizetype>(64, n - base);
            if (count <= 0)
                continue;
            const quint64 bits = gone[word];
            if (bits == 0) {
                if (kept != base)
                    std::memmove(chars + kept, chars + base, size_t(count) * sizeof(QChar));
                kept += count;
                continue;
            }
            for (qsizetype i = 0; i < count; ++i) {
                if (!(bits >> i & 1))
                    chars[kept++] = chars[base + i];
            }
        }
        text.truncate(kept);
    }

    // Spans and links in the collected text's positions to the output's; those the removals
    // emptied go.
    void moveToOutputPositions()
    {
        qsizetype kept = 0;
        for (qsizetype i = 0; i < spans.size(); ++i) {
            InlineMarkup::Span span = spans[i];
            const qint32 start = outputIndex(span.start);
            const qint32 end = outputIndex(span.start + span.length);
            if (end > start)
                spans[kept++] = {span.kind, start, end - start};
        }
        spans.resize(kept);
        kept = 0;
        for (qsizetype i = 0; i < links.size(); ++i) {
            const qint32 start = outputIndex(links[i].start);
            const qint32 end = outputIndex(links[i].start + links[i].length);
            if (end > start) {
                if (kept != i)
                    links[kept].url = std::move(links[i].url);
                links[kept].start = start;
                links[kept].length = end - start;
                ++kept;
            }
        }
        links.resize(kept);
    }

    // Joins each emphasis or strong span into the last one of its kind where they nest, overlap
    // or touch. The emphasis algorithm closes inner pairs before the pairs around them, so a
    // span met later mostly holds or follows the one before; one that lies before it (emphasis
    // inside a link is matched when the link closes) simply stays a span of its own. What is
    // styled stays the same; only the number of spans shrinks.
    void joinEmphasis()
    {
        using Kind = InlineMarkup::Span::Kind;
        qsizetype last[2] = {-1, -1};   // per kind (emphasis, strong): where its last span went
        qsizetype kept = 0;
        for (qsizetype i = 0; i < spans.size(); ++i) {
            const InlineMarkup::Span span = spans[i];
            if (span.kind == Kind::emphasis || span.kind == Kind::strong) {
                qsizetype &previous = last[span.kind == Kind::strong ? 1 : 0];
                if (previous >= 0) {
                    InlineMarkup::Span &joined = spans[previous];
                    const qint32 end = span.start + span.length;
                    const qint32 joinedEnd = joined.start + joined.length;
                    if (span.start <= joinedEnd && end >= joined.start) {
                        joined.start = std::min(joined.start, span.start);
                        joined.length = std::max(end, joinedEnd) - joined.start;
                        continue;
                    }
                }
                // A span before the last one stays on its own; the last one stays the one to join.
                if (previous < 0 || span.start > spans[previous].start)
                    previous = kept;
            }
            spans[kept++] = span;
        }
        spans.resize(kept);
        // The list was reserved for the worst case and goes to the caller, who may keep it.
        if (spans.size() < spans.capacity() / 2)
            spans.squeeze();
    }

    void escape()
    {
        if (pos + 1 < s.size()) {
            const QChar next = s[pos + 1];
            // An escaped character, or a hard line break: the break stays, the backslash goes.
            if (isAsciiPunctuation(next) || next == QLatin1Char('\n')) {
                remove(here(), 1);
                pos += 2;
                return;
            }
        }
        ++pos;
    }

    // A run of three or more backticks that opens a line, after any indentation, is a fence,
    // which is block syntax: it stays as text and neither opens nor closes a code span.
    bool isFence(qsizetype start, qsizetype runLength) const
    {
        if (runLength < 3)
            return false;
        qsizetype i = start;
        while (i > 0 && (s[i - 1] == QLatin1Char(' ') || s[i - 1] == QLatin1Char('\t')))
            --i;
        return i == 0 || s[i - 1] == QLatin1Char('\n') || s[i - 1] == QLatin1Char('\r');
    }

    void codeSpan()
    {
        const qsizetype start = pos;
        while (pos < s.size() && s[pos] == QLatin1Char('`'))
            ++pos;
        const qsizetype runLength = pos - start;
        if (!isFence(start, runLength)) {
            // The closing run: the next run of exactly the same length that is not a fence.
            if (const qsizetype close = nextCloserRun(pos, runLength); close >= 0) {
                QString content = s.mid(pos, close - pos).toString();
                content.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
                content.replace(QLatin1Char('\n'), QLatin1Char(' '));
                content.replace(QLatin1Char('\r'), QLatin1Char(' '));
                const bool allSpace = content.count(QLatin1Char(' ')) == content.size();
                if (content.size() >= 2 && !allSpace && content.front() == QLatin1Char(' ')
                    && content.back() == QLatin1Char(' '))
                    content = content.mid(1, content.size() - 2);
                pos = start;
                sync();
                const qsizetype before = text.size();
                replace(close + runLength, content);
                addSpan(InlineMarkup::Span::Kind::code, before, text.size());
                return;
            }
        }
        // No closer (or a fence): the backticks are literal.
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
        const qsizetype textStart = here();
        while (pos < s.size() && s[pos] == ch)
            ++pos;
        const qsizetype length = pos - start;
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
        if (!canOpen && !canClose)
            return;
        const int index = static_cast<int>(delimiters.size());
        delimiters.push_back({qint32(textStart), lastDelimiter, -1, quint32(length), quint32(length % 3),
                              ch == QLatin1Char('_'), canOpen, canClose});
        if (lastDelimiter >= 0)
            delimiters[size_t(lastDelimiter)].next = index;
        else
            firstLive = index;
        lastDelimiter = index;
    }

    void removeDelimiter(int d)
    {
        Delimiter &del = delimiters[size_t(d)];
        if (del.prev >= 0)
            delimiters[size_t(del.prev)].next = del.next;
        if (del.next >= 0)
            delimiters[size_t(del.next)].prev = del.prev;
        else
            lastDelimiter = del.prev;
        if (firstLive == d)
            firstLive = del.next;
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

        int closer = bottom >= 0 ? delimiters[size_t(bottom)].next : firstLive;
        while (closer >= 0) {
            Delimiter &cl = delimiters[size_t(closer)];
            if (!cl.canClose) {
                closer = cl.next;
                continue;
            }
            int &openerBottom = openersBottom[cl.underscore][cl.lengthMod3][cl.canOpen ? 1 : 0];
            int opener = cl.prev;
            bool found = false;
            while (opener >= 0 && opener != bottom && opener != openerBottom) {
                const Delimiter &op = delimiters[size_t(opener)];
                if (op.underscore == cl.underscore && op.canOpen) {
                    const bool oddMatch = (op.canClose || cl.canOpen) && (op.lengthMod3 + cl.lengthMod3) % 3 == 0
                        && !(op.lengthMod3 == 0 && cl.lengthMod3 == 0);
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
            Delimiter &op = delimiters[size_t(opener)];
            const qint32 use = (op.length >= 2 && cl.length >= 2) ? 2 : 1;
            // The opener gives up its last characters, the closer its first; between them is
            // the emphasised text.
            addSpan(use == 2 ? InlineMarkup::Span::Kind::strong : InlineMarkup::Span::Kind::emphasis,
                    op.start + op.length, cl.start);
            remove(op.start + op.length - use, use);
            remove(cl.start, use);
            op.length -= use;
            cl.start += use;
            cl.length -= use;
            // Delimiters between the pair can no longer match anything.
            for (int d = op.next; d >= 0 && d != closer; d = delimiters[size_t(d)].next)
                removeDelimiter(d);
            if (op.length == 0)
                removeDelimiter(opener);
            if (cl.length == 0) {
                const int nextCloser = cl.next;
                removeDelimiter(closer);
                closer = nextCloser;
            }
        }
        // Remove everything above the bottom.
        int d = bottom >= 0 ? delimiters[size_t(bottom)].next : firstLive;
        while (d >= 0) {
            const int next = delimiters[size_t(d)].next;
            removeDelimiter(d);
            d = next;
        }
    }

    void openBracket(bool image)
    {
        const qsizetype length = image ? 2 : 1;
        brackets.push_back({qint32(here()), lastDelimiter, image, true});
        pos += length;
    }

    void closeBracket()
    {
        if (brackets.empty() || !brackets.back().active) {
            if (!brackets.empty())
                brackets.pop_back();
            ++pos;
            return;
        }
        const Bracket opener = brackets.back();
        qsizetype destination = 0;
        qsizetype destinationEnd = 0;
        const qsizetype end = inlineLinkTail(pos + 1, destination, destinationEnd);
        if (end < 0) {
            brackets.pop_back();
            ++pos;
            return;
        }
        // A link or image: its text stays, its markup goes.
        const qsizetype markup = opener.image ? 2 : 1;
        remove(opener.textIndex, markup);
        const qsizetype textEnd = here();
        replace(end, {});
        processEmphasis(opener.delimiterTop);
        if (!opener.image && withSpans)
            addLink(opener.textIndex + markup, textEnd, unescaped(s.mid(destination, destinationEnd - destination)));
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
    }

    static QString unescaped(QStringView text)
    {
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('\\') && i + 1 < text.size() && isAsciiPunctuation(text[i + 1]))
                ++i;
            out.append(text[i]);
        }
        return out;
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

    // Parses "(destination "title")" starting at `i`; the index after ")" or -1. The
    // destination (without angle brackets) is [destination, destinationEnd).
    qsizetype inlineLinkTail(qsizetype i, qsizetype &destination, qsizetype &destinationEnd) const
    {
        if (i >= s.size() || s[i] != QLatin1Char('('))
            return -1;
        i = skipLinkSpace(i + 1);
        if (i >= s.size())
            return -1;
        if (s[i] == QLatin1Char('<')) {
            destination = ++i;
            while (i < s.size() && s[i] != QLatin1Char('>')) {
                if (s[i] == QLatin1Char('\n') || s[i] == QLatin1Char('\r') || s[i] == QLatin1Char('<'))
                    return -1;
                if (s[i] == QLatin1Char('\\') && i + 1 < s.size() && isAsciiPunctuation(s[i + 1]))
                    ++i;
                ++i;
            }
            if (i >= s.size())
                return -1;
            destinationEnd = i++;
        } else {
            destination = i;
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
                    if (++depth > kMaxDestinationParens)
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
            destinationEnd = i;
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
        const qsizetype i = pos + 1;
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
            const bool uri = isUriAutolink(inner);
            if (uri || isEmailAutolink(inner)) {
                sync();
                const qsizetype before = text.size();
                replace(close + 1, inner);
                if (withSpans)
                    addLink(before, text.size(), uri ? inner.toString() : QStringLiteral("mailto:") + inner.toString());
                return;
            }
        }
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

    // A web address written out ("https://…" or "http://…" after a non-word character) is a
    // link, and its characters are not markup. Trailing punctuation and unbalanced closing
    // parentheses are left out of it. Met at its ":", after its scheme went into the text.
    bool bareLink()
    {
        if (s.mid(pos, 3) != u"://")
            return false;
        qsizetype scheme = 0;
        if (pos >= 5 && s.mid(pos - 5, 5) == u"https")
            scheme = 5;
        else if (pos >= 4 && s.mid(pos - 4, 4) == u"http")
            scheme = 4;
        // The scheme must have reached the text unchanged, right before.
        if (scheme == 0 || pos - scheme < copied || (pos - scheme > 0 && isAsciiAlphanumeric(s[pos - scheme - 1])))
            return false;
        const qsizetype start = pos - scheme;
        const qsizetype hostStart = pos + 3;
        qsizetype end = hostStart;
        while (end < s.size() && s[end].unicode() > 0x20 && s[end] != QLatin1Char('<') && s[end].unicode() != 0x7f
               && !s[end].isSpace())
            ++end;
        static constexpr QStringView trailing = u"?!.,:*_~'\";";
        qsizetype unbalanced = s.mid(start, end - start).count(QLatin1Char(')'))
            - s.mid(start, end - start).count(QLatin1Char('('));
        while (end > hostStart) {
            if (trailing.contains(s[end - 1])) {
                --end;
            } else if (s[end - 1] == QLatin1Char(')') && unbalanced > 0) {
                --end;
                --unbalanced;
            } else {
                break;
            }
        }
        if (end == hostStart)
            return false;
        const qsizetype before = here() - scheme;
        pos = end;
        if (withSpans)
            addLink(before, here(), s.mid(start, end - start).toString());
        return true;
    }

    void entity()
    {
        // "&name;", "&#digits;" or "&#xhex;": the name is read only while it can still be one.
        qsizetype i = pos + 1;
        const bool numeric = i < s.size() && s[i] == QLatin1Char('#');
        const bool hex = numeric && i + 1 < s.size() && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'));
        const qsizetype nameStart = numeric ? i + (hex ? 2 : 1) : i;
        i = nameStart;
        while (i < s.size() && i - nameStart < kMaxEntityName) {
            const QChar c = s[i];
            const bool ok = numeric ? (hex ? isHexDigit(c) : (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
                                    : isAsciiAlphanumeric(c);
            if (!ok)
                break;
            ++i;
        }
        if (i > nameStart && i < s.size() && s[i] == QLatin1Char(';')) {
            const QStringView name = s.mid(nameStart, i - nameStart);
            if (numeric) {
                if (name.size() <= (hex ? 6 : 7)) {
                    bool ok = false;
                    const uint code = name.toUInt(&ok, hex ? 16 : 10);
                    const char32_t cp = (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                        ? char32_t(0xFFFD) : char32_t(code);
                    replace(i + 1, QString::fromUcs4(&cp, 1));
                    return;
                }
            } else {
                const auto it = namedEntities().constFind(name.toString());
                if (it != namedEntities().constEnd()) {
                    replace(i + 1, *it);
                    return;
                }
            }
        }
        ++pos;
    }

    static bool isHexDigit(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    }

    QStringView s;
    const bool withSpans;
    qsizetype pos = 0;
    QString text;
    qsizetype copied = 0;   // the source before this index is in the text
    std::vector<quint64> gone;            // the removed characters of the collected text, a bit each
    std::vector<qint32> removedBefore;    // per word of `gone`: removed characters before it
    QList<InlineMarkup::Span> spans;
    QList<InlineMarkup::Link> links;
    std::vector<Delimiter> delimiters;
    int lastDelimiter = -1;
    int firstLive = -1;   // the first delimiter still on the stack (-1: none)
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
    if (n > markdownParseLimit || !text.contains(QLatin1Char('-')))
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

InlineMarkup inlineMarkupFromMarkdown(QStringView text)
{
    if (text.size() > markdownParseLimit)
        return InlineMarkup{text.toString(), {}, {}};
    return InlineParser(text, true).run();
}

QString plainTextFromMarkdown(const QString &text)
{
    // Beyond the limit neither pass reads the text: it is used as it is, without a copy.
    if (text.size() > markdownParseLimit)
        return text.trimmed();
    const QString bulleted = withMarkdownBullets(text);
    if (bulleted.size() > markdownParseLimit)
        return bulleted.trimmed();
    return InlineParser(bulleted, false).run().text.trimmed();
}

} // namespace quellix
