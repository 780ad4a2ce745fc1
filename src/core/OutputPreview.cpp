#include "core/OutputPreview.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace quellix::OutputPreview {

namespace {

// ---- characters -------------------------------------------------------------

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiUpper(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool isAsciiLower(QChar c)
{
    return c >= u'a' && c <= u'z';
}

bool isAsciiAlphanumeric(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int hexValue(QChar c)
{
    if (isAsciiDigit(c))
        return c.unicode() - u'0';
    return (c.unicode() | 0x20) - u'a' + 10;
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'' || c == u'`';
}

// Characters of a key name as tools write them: "access_token", "X-Api-Key", "auth.token".
bool isNameCharacter(QChar c)
{
    return isAsciiAlphanumeric(c) || c == u'_' || c == u'-' || c == u'.';
}

// Characters of an opaque credential after an authentication scheme (RFC 7235 token68).
bool isToken68Character(QChar c)
{
    return isAsciiAlphanumeric(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~' || c == u'+' || c == u'/';
}

QChar closerOf(QChar c)
{
    switch (c.unicode()) {
    case u'(': return u')';
    case u'[': return u']';
    case u'{': return u'}';
    case u'<': return u'>';
    default: return {};
    }
}

// ---- key names ----------------------------------------------------------------

// The last two words of a key name, lower case: split at "_", "-", "." and camel-case humps
// ("accessToken", "APIKey"). Read without allocating: a key is met at every word of the text.
struct NameWords {
    static constexpr int capacity = 24;
    std::array<char, capacity> last{};
    std::array<char, capacity> previous{};
    int lastLength = 0;       // -1: longer than any word looked for
    int previousLength = 0;
    int count = 0;
    bool anyLower = false;

    std::string_view lastWord() const { return lastLength > 0 ? std::string_view(last.data(), size_t(lastLength)) : std::string_view(); }
    std::string_view previousWord() const
    {
        return previousLength > 0 ? std::string_view(previous.data(), size_t(previousLength)) : std::string_view();
    }
};

template <typename Text>
NameWords nameWords(const Text &text, qsizetype from, qsizetype to)
{
    NameWords words;
    std::array<char, NameWords::capacity> current{};
    int length = 0;
    bool tooLong = false;   // a word longer than any looked for: counted, not kept
    const auto finish = [&] {
        if (length == 0 && !tooLong)
            return;
        words.previous = words.last;
        words.previousLength = words.lastLength;
        words.last = current;
        words.lastLength = tooLong ? -1 : length;
        ++words.count;
        length = 0;
        tooLong = false;
    };
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = text[i];
        if (c == u'_' || c == u'-' || c == u'.') {
            finish();
            continue;
        }
        const bool hump = isAsciiUpper(c) && i > from
            && (!isAsciiUpper(text[i - 1]) || (i + 1 < to && isAsciiLower(text[i + 1])));
        if (hump && isAsciiLetter(text[i - 1]))
            finish();
        words.anyLower = words.anyLower || isAsciiLower(c);
        if (length < NameWords::capacity)
            current[size_t(length++)] = char(c.toLower().unicode());
        else
            tooLong = true;
    }
    finish();
    return words;
}

template <size_t N>
bool listed(const std::array<std::string_view, N> &sorted, std::string_view word)
{
    return !word.empty() && std::binary_search(sorted.begin(), sorted.end(), word);
}

enum class NameKind { other, credential, authorization, cookie };

// What a key name says about its value. The last word decides ("refresh_token" is one,
// "token_type" and "session_token_expires_at" are not), or the last two ("api_key",
// "session_id"); a few short names count only as a URL's query parameters, and a few more as
// the last word of an environment variable's name ("GITHUB_PAT", "DB_PASS").
NameKind credentialName(const NameWords &words, bool queryParameter)
{
    static constexpr std::array<std::string_view, 25> lastWords{
        "apikey",     "apikeys",   "auth",      "bearer",      "credential", "credentials", "creds",
        "jwt",        "otp",       "passphrase", "passwd",     "password",   "passwords",   "privatekey",
        "pwd",        "secret",    "secrets",   "session",     "sessionid",  "sid",         "signature",
        "token",      "tokens",    "verifier",  "xsrf",
    };
    static constexpr std::array<std::string_view, 13> lastPairs{
        "access key", "account key", "api key",     "api keys",   "auth code",   "authorization code", "client key",
        "encryption key", "master key", "private key", "secret key", "session id",     "signing key",
    };
    static constexpr std::array<std::string_view, 4> queryNames{"code", "key", "pass", "sig"};
    static constexpr std::array<std::string_view, 5> variableEndings{"key", "keys", "pass", "pat", "pw"};
    const std::string_view last = words.lastWord();
    if (last.empty())
        return NameKind::other;
    if (last == "authorization")
        return NameKind::authorization;
    if (last == "cookie" || last == "cookies")
        return NameKind::cookie;
    if (listed(lastWords, last))
        return NameKind::credential;
    if (words.count >= 2 && words.previousLength > 0) {
        char pair[2 * NameWords::capacity + 1];
        const std::string_view previous = words.previousWord();
        std::copy(previous.begin(), previous.end(), pair);
        pair[previous.size()] = ' ';
        std::copy(last.begin(), last.end(), pair + previous.size() + 1);
        if (listed(lastPairs, std::string_view(pair, previous.size() + 1 + last.size())))
            return NameKind::credential;
    }
    if (words.count >= 2 && (last == "pat" || (!words.anyLower && listed(variableEndings, last))))
        return NameKind::credential;
    if (queryParameter && words.count == 1 && listed(queryNames, last))
        return NameKind::credential;
    return NameKind::other;
}

// Whether a path segment names a credential that the next segment holds ("…/tokens/<token>"):
// words that are also common path segments ("auth", "session") do not.
bool namesCredentialInPath(const NameWords &words)
{
    static constexpr std::array<std::string_view, 11> pathWords{
        "apikey", "apikeys", "credential", "credentials", "jwt", "passwd", "password", "secret", "secrets", "token", "tokens",
    };
    const std::string_view last = words.lastWord();
    return listed(pathWords, last) || (words.previousWord() == "api" && (last == "key" || last == "keys"));
}

// ---- the text as read -------------------------------------------------------------

// What a masking pass reads: the original text, or the original with its escapes decoded. Each
// character stands for a stretch of the original ([start(i), start(i + 1))) and knows through
// how many escapes it went (its depth): a quote written \" inside a JSON string is one level
// deeper than the string's own quotes, and quotes pair only with quotes of their own level.
class Reading {
public:
    explicit Reading(QStringView original) : m_chars(original) {}
    Reading(QString decoded, std::unique_ptr<qint32[]> origin, std::unique_ptr<quint8[]> depth)
        : m_decoded(std::move(decoded)), m_chars(m_decoded), m_origin(std::move(origin)), m_depth(std::move(depth))
    {
    }
    Reading(Reading &&other) noexcept { *this = std::move(other); }
    Reading &operator=(Reading &&other) noexcept
    {
        const bool original = other.isOriginal();
        m_decoded = std::move(other.m_decoded);
        m_chars = original ? other.m_chars : QStringView(m_decoded);
        m_origin = std::move(other.m_origin);
        m_depth = std::move(other.m_depth);
        return *this;
    }

    bool isOriginal() const { return !m_origin; }
    qsizetype size() const { return m_chars.size(); }
    QStringView chars() const { return m_chars; }
    QChar operator[](qsizetype i) const { return m_chars[i]; }
    // Where character `i` starts in the original; start(size()) is the original's size.
    qsizetype start(qsizetype i) const { return m_origin ? m_origin[i] : i; }
    int depth(qsizetype i) const { return m_depth ? m_depth[i] : 0; }

private:
    QString m_decoded;
    QStringView m_chars;
    std::unique_ptr<qint32[]> m_origin;   // one more than the characters
    std::unique_ptr<quint8[]> m_depth;
};

// One round of decoding: percent escapes ("%3D") and backslash escapes ("\u006b", "\"", "\\",
// "\n"). From the second round on, an escape is decoded only where an earlier round made its
// escape character (text escaped twice); a quote or backslash escaped again must also come from
// that round, so that a string's own closing quote after an escaped backslash ("a\\") stays a
// quote. None when the round changes nothing; `again` tells whether another round may change
// something (the round produced an escape character).
std::optional<Reading> decodeRound(const Reading &in, int round, bool *again)
{
    const qsizetype n = in.size();
    const int level = round - 1;
    QString chars(n, Qt::Uninitialized);
    QChar *const out = chars.data();
    std::unique_ptr<qint32[]> origin(new qint32[size_t(n) + 1]);
    std::unique_ptr<quint8[]> depth(new quint8[size_t(n)]);
    qsizetype m = 0;
    bool changed = false;
    *again = false;
    const auto deepest = [&](qsizetype from, qsizetype to) {
        int d = 0;
        for (qsizetype k = from; k < to; ++k)
            d = std::max(d, in.depth(k));
        return std::min(d + 1, 255);
    };
    const auto put = [&](QChar c, qsizetype from, int d) {
        out[m] = c;
        origin[size_t(m)] = qint32(in.start(from));
        depth[size_t(m)] = quint8(d);
        ++m;
        if (d > 0 && (c == u'%' || c == u'\\'))
            *again = true;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = in[i];
        if (c != u'%' && c != u'\\') {
            put(c, i, in.depth(i));
            ++i;
            continue;
        }
        if (c == u'%' && in.depth(i) >= level && i + 2 < n && isHexDigit(in[i + 1]) && isHexDigit(in[i + 2])) {
            const int value = hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]);
            // A byte of a multi-byte character stands as one character of a value.
            put(value < 0x80 ? QChar(value) : QChar(QChar::ReplacementCharacter), i, deepest(i, i + 3));
            i += 3;
            changed = true;
            continue;
        }
        if (c == u'\\' && in.depth(i) >= level && i + 1 < n) {
            const QChar e = in[i + 1];
            QChar decoded;
            qsizetype length = 0;
            switch (e.unicode()) {
            case u'"': case u'\'': case u'\\': case u'/':
                if (in.depth(i + 1) >= level) {
                    decoded = e;
                    length = 2;
                }
                break;
            case u'n': decoded = u'\n'; length = 2; break;
            case u'r': decoded = u'\r'; length = 2; break;
            case u't': decoded = u'\t'; length = 2; break;
            case u'b': decoded = QChar(8); length = 2; break;
            case u'f': decoded = QChar(12); length = 2; break;
            case u'u':
                if (i + 5 < n && isHexDigit(in[i + 2]) && isHexDigit(in[i + 3]) && isHexDigit(in[i + 4])
                    && isHexDigit(in[i + 5])) {
                    decoded = QChar(char16_t((hexValue(in[i + 2]) << 12) | (hexValue(in[i + 3]) << 8)
                                             | (hexValue(in[i + 4]) << 4) | hexValue(in[i + 5])));
                    length = 6;
                }
                break;
            default:
                break;
            }
            if (length > 0) {
                put(decoded, i, deepest(i, i + length));
                i += length;
                changed = true;
                continue;
            }
        }
        put(c, i, in.depth(i));
        ++i;
    }
    if (!changed)
        return std::nullopt;
    origin[size_t(m)] = qint32(in.start(n));
    chars.truncate(m);
    return Reading(std::move(chars), std::move(origin), std::move(depth));
}

// The text with its escapes decoded, as many rounds as change something (at most four); none
// when it has no escapes.
std::optional<Reading> decoded(QStringView text)
{
    if (text.size() >= INT_MAX || (!text.contains(u'%') && !text.contains(u'\\')))
        return std::nullopt;
    std::optional<Reading> result;
    bool again = true;
    for (int round = 1; round <= 4 && again; ++round) {
        std::optional<Reading> next = result ? decodeRound(*result, round, &again) : decodeRound(Reading(text), round, &again);
        if (!next)
            break;
        result = std::move(next);
    }
    return result;
}

// ---- masking ----------------------------------------------------------------------

// One masking of one reading: every pass finds credentials in what it reads and writes '*'
// over the stretches of the original they came from, so passes (and readings) may overlap.
// Every pass is one walk through the text, or bounded look-ahead from where it stands: no
// position is read again once the walk has passed it, except through the caches of line and
// quote ends, which answer repeated questions about one line in constant time.
class Masker {
public:
    Masker(const Reading &text, QString &out) : t(text), out(out), n(text.size()) {}

    void run()
    {
        keys();
        resetCaches();
        schemeTokens(u"bearer", false);
        resetCaches();
        schemeTokens(u"basic", true);
    }

private:
    QChar at(qsizetype i) const { return i >= 0 && i < n ? t[i] : QChar(); }

    void hide(qsizetype from, qsizetype to)
    {
        from = std::max<qsizetype>(from, 0);
        to = std::min(to, n);
        if (from >= to)
            return;
        QChar *const chars = out.data();
        const qsizetype end = t.start(to);
        for (qsizetype i = t.start(from); i < end; ++i)
            chars[i] = OutputPreview::maskCharacter;
    }

    void resetCaches()
    {
        m_lineFrom = m_lineEnd = -1;
        m_quote = {};
        m_bracketFrom = m_bracketEnd = -1;
    }

    // The end of the line holding `i`: the index of its line break, or the size.
    qsizetype lineEnd(qsizetype i)
    {
        if (i >= m_lineFrom && i <= m_lineEnd)
            return m_lineEnd;
        qsizetype k = i;
        while (k < n && !isLineEnd(t[k]))
            ++k;
        m_lineFrom = i;
        m_lineEnd = k;
        return k;
    }

    // White space between a scheme and its credentials: a blank, or "%20" in the original.
    qsizetype blankLength(qsizetype i) const
    {
        if (i >= n)
            return 0;
        if (isBlank(t[i]))
            return 1;
        if (t.isOriginal() && t[i] == u'%' && at(i + 1) == u'2' && at(i + 2) == u'0')
            return 3;
        return 0;
    }

    qsizetype skipBlanks(qsizetype i) const
    {
        while (const qsizetype b = blankLength(i))
            i += b;
        return i;
    }

    struct QuoteEnd {
        qsizetype at = -1;    // the closing quote, or where the quoted text stops unclosed
        bool closed = false;
    };

    // Where the quoted text opened by the quote at `v` ends: at the next quote of the same kind
    // and depth; unclosed at a quote of that kind from a shallower level (the text around it
    // ended) or at a line break that is not deeper than the quote. In the original, a backslash
    // inside double quotes escapes the next character, as in JSON.
    QuoteEnd closingQuote(qsizetype v)
    {
        const QChar quote = t[v];
        const int depth = t.depth(v);
        // An unclosed quote's end holds for every later quote of its kind before that end.
        if (m_quote.at >= 0 && !m_quote.closed && v > m_quoteFrom && v <= m_quote.at && m_quoteChar == quote
            && m_quoteDepth == depth)
            return m_quote;
        QuoteEnd end;
        qsizetype k = v + 1;
        for (; k < n; ++k) {
            const QChar c = t[k];
            const int d = t.depth(k);
            if (isLineEnd(c) && d <= depth)
                break;
            if (c == quote && d <= depth) {
                end.closed = d == depth;
                break;
            }
            if (t.isOriginal() && c == u'\\' && quote == u'"' && k + 1 < n && !isLineEnd(t[k + 1]))
                ++k;
        }
        end.at = std::min(k, n);
        m_quote = end;
        m_quoteFrom = v;
        m_quoteChar = quote;
        m_quoteDepth = depth;
        return end;
    }

    // The end of a header's value that starts at `v`: its closing quote or bracket when it opens
    // with one, else the end of the line. `inner` is where the value's text starts.
    qsizetype headerValueEnd(qsizetype v, qsizetype *inner)
    {
        if (isQuote(t[v])) {
            *inner = v + 1;
            return closingQuote(v).at;
        }
        if (t[v] == u'[') {
            *inner = v + 1;
            if (v > m_bracketFrom && v <= m_bracketEnd)
                return m_bracketEnd;
            qsizetype k = v;
            const qsizetype end = lineEnd(v);
            while (k < end && t[k] != u']')
                ++k;
            m_bracketFrom = v;
            m_bracketEnd = k;
            return k;
        }
        *inner = v;
        return lineEnd(v);
    }

    struct ValueContext {
        bool query = false;   // a URL's query parameter or a form field: "&" and "#" end it
        bool semicolon = false; // a parameter after ";": ";" ends it too
        bool json = false;    // a JSON key's value: "," "}" "]" end it, brackets may span lines
    };

    // Where a bare value that starts at `v` ends: at white space, at a double quote, at a single
    // quote or backtick that closes (nothing of a word follows), at the separators of its
    // context; then sentence punctuation and unbalanced closing brackets at its end are left
    // out ("password: x; try again", "(token=x)").
    qsizetype bareValueEnd(qsizetype v, ValueContext context) const
    {
        qsizetype k = v;
        int open[4] = {0, 0, 0, 0};
        for (; k < n; ++k) {
            const QChar c = t[k];
            if (isSpace(c) || c == u'"')
                break;
            if ((c == u'\'' || c == u'`') && !isAsciiAlphanumeric(at(k + 1)))
                break;
            if (context.query && (c == u'&' || c == u'#' || (context.semicolon && c == u';')))
                break;
            if (context.json && (c == u',' || c == u'}' || c == u']'))
                break;
            switch (c.unicode()) {
            case u'(': ++open[0]; break;
            case u'[': ++open[1]; break;
            case u'{': ++open[2]; break;
            case u'<': ++open[3]; break;
            case u')': --open[0]; break;
            case u']': --open[1]; break;
            case u'}': --open[2]; break;
            case u'>': --open[3]; break;
            default: break;
            }
        }
        qsizetype end = k;
        // A backslash right before a quote escapes that quote.
        if (end > v && end < n && t[end - 1] == u'\\' && isQuote(t[end]))
            --end;
        while (end > v) {
            const QChar c = t[end - 1];
            static constexpr QStringView sentence = u".,;:!?";
            int *balance = c == u')' ? &open[0] : c == u']' ? &open[1] : c == u'}' ? &open[2] : c == u'>' ? &open[3] : nullptr;
            if (sentence.contains(c)) {
                --end;
            } else if (balance && *balance < 0) {
                ++*balance;
                --end;
            } else {
                break;
            }
        }
        return end;
    }

    // Masks the value that starts at `v`: quoted, bracketed or bare; returns where it ends.
    qsizetype maskValue(qsizetype v, ValueContext context)
    {
        if (v >= n)
            return n;
        if (isQuote(t[v])) {
            const QuoteEnd end = closingQuote(v);
            hide(v + 1, end.at);
            return end.closed ? end.at + 1 : end.at;
        }
        if (const QChar closer = closerOf(t[v]); !closer.isNull()) {
            const QChar opener = t[v];
            const bool spansLines = context.json && (opener == u'{' || opener == u'[');
            int depth = 0;
            qsizetype k = v;
            while (k < n) {
                const QChar c = t[k];
                if (isLineEnd(c) && !spansLines)
                    break;
                if (c == u'"') {
                    // A string inside: its brackets do not count.
                    const QuoteEnd end = closingQuote(k);
                    if (!end.closed)
                        break;
                    k = end.at + 1;
                    continue;
                }
                if (c == opener)
                    ++depth;
                else if (c == closer && --depth == 0)
                    break;
                ++k;
            }
            hide(v + 1, k);
            return k < n && t[k] == closer ? k + 1 : k;
        }
        const qsizetype end = bareValueEnd(v, context);
        const QStringView token = t.chars().mid(v, end - v);
        for (const QStringView literal : {u"null", u"nil", u"none", u"true", u"false"}) {
            if (token.compare(literal, Qt::CaseInsensitive) == 0)
                return end;
        }
        hide(v, end);
        return end;
    }

    // An Authorization value: the scheme stays, its credentials go, whether one opaque token
    // ("Bearer x", "Basic x", "token x") or parameters ("Digest username=\"a\", response=\"b\"").
    qsizetype maskAuthorization(qsizetype v)
    {
        qsizetype p = v;
        const qsizetype end = headerValueEnd(v, &p);
        p = skipBlanks(p);
        qsizetype schemeEnd = p;
        while (schemeEnd < end && (isAsciiAlphanumeric(t[schemeEnd]) || t[schemeEnd] == u'-' || t[schemeEnd] == u'_'
                                   || t[schemeEnd] == u'.'))
            ++schemeEnd;
        if (schemeEnd == end || blankLength(schemeEnd) == 0) {
            // No scheme: the whole value is the credential.
            qsizetype k = p;
            while (k < end && (isToken68Character(t[k]) || t[k] == u'=' || t[k] == u':' || t[k] == u'%'))
                ++k;
            hide(p, k);
            return k;
        }
        qsizetype c = skipBlanks(schemeEnd);
        for (;;) {
            qsizetype name = c;
            while (name < end && (isAsciiAlphanumeric(t[name]) || t[name] == u'-' || t[name] == u'_'))
                ++name;
            qsizetype equals = name;
            while (equals < end && t[equals] == u'=')
                ++equals;
            const bool parameter = name > c && equals == name + 1 && equals < end && !isSpace(t[equals]) && t[equals] != u',';
            if (!parameter) {
                qsizetype k = c;
                while (k < end && (isToken68Character(t[k]) || t[k] == u'%'))
                    ++k;
                while (k < end && t[k] == u'=')
                    ++k;
                hide(c, k);
                return k;
            }
            // A parameter's value: quoted (to its closing quote) or a token.
            qsizetype k = equals;
            if (t[k] == u'"') {
                const QuoteEnd close = closingQuote(k);
                hide(k + 1, std::min(close.at, end));
                k = std::min(close.closed ? close.at + 1 : close.at, end);
            } else {
                while (k < end && !isSpace(t[k]) && t[k] != u',')
                    ++k;
                hide(equals, k);
            }
            while (k < end && isBlank(t[k]))
                ++k;
            if (k >= end || t[k] != u',')
                return k;
            c = k + 1;
            while (c < end && isBlank(t[c]))
                ++c;
        }
    }

    // Keys with a credential name and their values, in every written form.
    void keys()
    {
        qsizetype netrcEnd = -1;   // ".netrc" text ("machine h login u password p") runs to here
        qsizetype i = 0;
        while (i < n) {
            if (!isNameCharacter(t[i]) || (i > 0 && isNameCharacter(t[i - 1]))) {
                ++i;
                continue;
            }
            qsizetype e = i;
            while (e < n && isNameCharacter(t[e]))
                ++e;
            const QChar before = at(i - 1);
            const bool query = before == u'?' || before == u'&' || before == u';';
            const NameWords words = nameWords(t, i, e);
            const NameKind kind = credentialName(words, query);
            // The closing quote of a quoted name: "token": or 'token':
            const bool quotedName = i > 0 && isQuote(before) && at(e) == before && t.depth(e) == t.depth(i - 1);
            const qsizetype j = quotedName ? e + 1 : e;
            qsizetype k = j;
            while (k < n && isBlank(t[k]))
                ++k;
            const bool jsonKey = quotedName && at(k) == u':';
            if (kind == NameKind::other) {
                // ".netrc" entries: "machine" opens one (its "password" may be lines below);
                // "login" on a line of its own kind ("default login u password p").
                if (words.count == 1 && words.lastWord() == "machine")
                    netrcEnd = n;
                else if (words.count == 1 && words.lastWord() == "login")
                    netrcEnd = std::max(netrcEnd, lineEnd(i));
                i = e;
                continue;
            }
            if (before == u'<') {
                // An XML element named for a credential: "<password>…</password>".
                i = std::max(maskElementText(e), e);
                continue;
            }
            if (before == u'/' && !namesCredentialInPath(words)) {
                i = e;
                continue;
            }
            if (before == u'/') {
                // A segment of a path is no key ("…/oauth/token: 400"), but a credential named by
                // one is the next segment ("…/tokens/<token>/…", "…/token=<token>").
                qsizetype next = e;
                if (at(e) == u'/') {
                    next = e + 1;
                    while (next < n && !isSpace(t[next]) && !isQuote(t[next])
                           && !QStringView(u"/?#<>").contains(t[next]))
                        ++next;
                    hide(e + 1, next);
                } else if (at(e) == u'=' && at(e + 1) != u'=') {
                    next = maskValue(e + 1, {.query = true});
                }
                i = std::max(next, e);
                continue;
            }
            qsizetype value = -1;
            if (at(k) == u'=' && at(k + 1) != u'=') {
                value = k + 1 + (at(k + 1) == u'>' ? 1 : 0);
            } else if (at(k) == u':' && at(k + 1) == u'=') {
                value = k + 2;
            } else if (at(k) == u':' && at(k + 1) != u':') {
                value = k + 1;
            } else if (k > j && k < n && !isLineEnd(t[k])
                       && (isQuote(t[k]) || t.chars().mid(i, 2) == u"--"
                           || (i < netrcEnd && kind == NameKind::credential))) {
                // "invalid token \"x\"", a flag and its value ("--api-key x"), a .netrc password.
                value = k;
            }
            if (value < 0) {
                i = e;
                continue;
            }
            while (value < n && isBlank(t[value]))
                ++value;
            if (jsonKey) {
                // Pretty-printed JSON may put the value on the next line.
                while (value < n && isSpace(t[value]))
                    ++value;
            } else if (value > k && (value >= n || isLineEnd(t[value]) || isBlockIndicator(value))) {
                // "key:" or "key=" ending its line, or a YAML block scalar ("key: >-"): the value
                // is the lines below that are indented deeper than the key's own line.
                i = std::max(maskIndentedLines(i, value), e);
                continue;
            }
            if (value >= n || isLineEnd(t[value])) {
                i = e;
                continue;
            }
            qsizetype next = value;
            switch (kind) {
            case NameKind::authorization:
                next = maskAuthorization(value);
                break;
            case NameKind::cookie: {
                qsizetype inner = value;
                next = headerValueEnd(value, &inner);
                hide(inner, next);
                break;
            }
            default:
                next = maskValue(value, {.query = query, .semicolon = before == u';', .json = jsonKey});
                break;
            }
            i = std::max(next, e);
        }
    }

    // A YAML block scalar's indicator at `v` ("|", ">", "|-", ">+2"), alone on the rest of its line.
    bool isBlockIndicator(qsizetype v) const
    {
        if (v >= n || (t[v] != u'|' && t[v] != u'>'))
            return false;
        qsizetype k = v + 1;
        while (k < n && k < v + 3 && (t[k] == u'-' || t[k] == u'+' || isAsciiDigit(t[k])))
            ++k;
        while (k < n && isBlank(t[k]))
            ++k;
        return k >= n || isLineEnd(t[k]);
    }

    // Masks the lines after the one holding `key` (from `from` on, its end) that are indented
    // deeper than that line, blank lines between them included; returns where the first line
    // that is not stands.
    qsizetype maskIndentedLines(qsizetype key, qsizetype from)
    {
        qsizetype lineStart = key;
        while (lineStart > 0 && !isLineEnd(t[lineStart - 1]))
            --lineStart;
        qsizetype keyIndent = 0;
        while (lineStart + keyIndent < key && isBlank(t[lineStart + keyIndent]))
            ++keyIndent;
        qsizetype k = lineEnd(from);
        while (k < n) {
            while (k < n && isLineEnd(t[k]))
                ++k;
            const qsizetype start = k;
            while (k < n && isBlank(t[k]))
                ++k;
            if (k >= n || isLineEnd(t[k]))
                continue;
            if (k - start <= keyIndent)
                return start;
            const qsizetype end = lineEnd(k);
            hide(k, end);
            k = end;
        }
        return n;
    }

    // The text of the element whose start tag's name ends at `e`: from the end of the start tag
    // to the next closing tag (across lines), or to the end of the line when none follows; a
    // start tag that does not end on its line, or closes itself, holds nothing. Returns where
    // the walk goes on.
    qsizetype maskElementText(qsizetype e)
    {
        qsizetype k = e;
        while (k < n && t[k] != u'>' && t[k] != u'<' && !isLineEnd(t[k]))
            ++k;
        if (k >= n || t[k] != u'>' || t[k - 1] == u'/')
            return k;
        const qsizetype from = k + 1;
        if (m_closeTag < from && m_closeTag != kNone)
            m_closeTag = t.chars().indexOf(u"</", from);
        const qsizetype end = m_closeTag == kNone ? lineEnd(from) : m_closeTag;
        hide(from, end);
        return end;
    }

    // "<scheme> <credentials>" wherever it stands: "Bearer <token>"; with `encodedOnly`, only a
    // credential that looks encoded (digits, capitals after its first letter, "+", "/", "="),
    // since "basic" is also a word.
    void schemeTokens(QStringView scheme, bool encodedOnly)
    {
        const QStringView s = t.chars();
        for (qsizetype i = s.indexOf(scheme, 0, Qt::CaseInsensitive); i >= 0;
             i = s.indexOf(scheme, i + 1, Qt::CaseInsensitive)) {
            if (isAsciiAlphanumeric(at(i - 1)) || blankLength(i + scheme.size()) == 0)
                continue;
            qsizetype k = skipBlanks(i + scheme.size());
            const qsizetype start = k;
            bool encoded = false;
            while (k < n && isToken68Character(t[k])) {
                encoded = encoded || isAsciiDigit(t[k]) || t[k] == u'+' || t[k] == u'/' || (k > start && isAsciiUpper(t[k]));
                ++k;
            }
            // "TokenType:Bearer Expiry:…": what follows is the next key, not a token.
            if (at(k) == u':' || (at(k) == u'=' && at(k + 1) != u'=' && !isSpace(at(k + 1)) && !at(k + 1).isNull()))
                continue;
            while (k < n && t[k] == u'=') {
                encoded = true;
                ++k;
            }
            if (encodedOnly && (!encoded || k - start < 8))
                continue;
            hide(start, k);
        }
    }

    static constexpr qsizetype kNone = -1;

    const Reading &t;
    QString &out;
    const qsizetype n;
    qsizetype m_closeTag = -2;   // the next "</" at or after the last element's text; kNone: no more
    qsizetype m_lineFrom = -1;
    qsizetype m_lineEnd = -1;
    QuoteEnd m_quote;
    qsizetype m_quoteFrom = -1;
    QChar m_quoteChar;
    int m_quoteDepth = 0;
    qsizetype m_bracketFrom = -1;
    qsizetype m_bracketEnd = -1;
};

// ---- what may pass ------------------------------------------------------------------

// Characters of a word or token: letters and digits of any script, combining marks, and the
// replacement character that stands for a byte that was not UTF-8.
bool isTokenLetterOrDigit(QChar c)
{
    if (c.unicode() < 0x80)
        return isAsciiAlphanumeric(c);
    return c.isLetterOrNumber() || c.isMark() || c == QChar::ReplacementCharacter;
}

// Punctuation that holds a token together (base64, base64url, token68, percent-encoding, paths,
// escapes): a token is judged whole, across these.
bool isTokenJoiner(QChar c)
{
    switch (c.unicode()) {
    case u'-': case u'_': case u'.': case u'~': case u'+': case u'/': case u'%': case u'\\':
        return true;
    default:
        return false;
    }
}

bool isTokenCharacter(QChar c)
{
    return isTokenLetterOrDigit(c) || isTokenJoiner(c);
}

// What splits a token into its words: its joiners, and the line break of a token wrapped over
// lines.
bool splitsToken(QChar c)
{
    return isTokenJoiner(c) || c == u'\n' || c == u'\r';
}

bool isVowel(QChar c)
{
    switch (c.unicode() | 0x20) {
    case u'a': case u'e': case u'i': case u'o': case u'u': case u'y':
        return true;
    default:
        return c.unicode() >= 0x80;   // letters of other scripts are not judged by sound
    }
}

// Limits of a word that may pass: longer than this is no word ("longer than a word").
constexpr qsizetype kLongestWord = 24;
// A hump of a word this long or longer must have a vowel ("tmp", "src" and "TCP" are shorter).
constexpr qsizetype kVowelledHump = 4;
// Consonants in a row that a word may have ("strengths", "Zeitüberschreitung" have five).
constexpr int kMostConsonants = 5;
// Capitals of an abbreviation inside a word of mixed case ("HTTPServer", "parseURL").
constexpr qsizetype kLongestAbbreviation = 5;
// Letters in a token from which their vowels are counted.
constexpr qsizetype kVowelledToken = 8;
// Hex letters alone this long are a digest, not a word ("deadbeefcafe").
constexpr qsizetype kHexWord = 8;
// A token this long at the end of a line may be wrapped there ("exit status 1" is not).
constexpr qsizetype kWrappedToken = 8;
// Numbers of up to this many digits pass (statuses, small counts, the parts of an address).
constexpr qsizetype kLongestNumber = 3;

// One hump of a word ("access", "Token", "HTTP"): at most kLongestWord letters, a vowel from
// kVowelledHump letters on, no long run of consonants. An abbreviation in capitals inside a
// word of mixed case is short and not judged by sound.
bool humpReads(QStringView hump, bool mixedCase)
{
    if (hump.size() > kLongestWord)
        return false;
    const bool capitals = std::none_of(hump.begin(), hump.end(), [](QChar c) { return c.isLower(); });
    if (capitals && mixedCase)
        return hump.size() <= kLongestAbbreviation;
    if (capitals && hump.size() <= kLongestAbbreviation)
        return true;
    bool vowel = false;
    int consonants = 0;
    for (const QChar c : hump) {
        if (isVowel(c)) {
            vowel = true;
            consonants = 0;
        } else if (++consonants > kMostConsonants) {
            return false;
        }
    }
    return vowel || hump.size() < kVowelledHump;
}

// Whether a run of letters reads as a word as people and programs write them: lower case,
// capitals, a capitalised word, or humps of those ("errorDescription", "HTTPServer", "userId"),
// each hump reading as a word. Letters of random text mix cases without that order ("KqZrXw").
bool wordReads(QStringView word)
{
    if (word.size() >= kHexWord && std::all_of(word.begin(), word.end(), isHexDigit))
        return false;
    const bool mixedCase = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLower(); })
        && std::any_of(word.begin() + 1, word.end(), [](QChar c) { return c.isUpper(); });
    qsizetype start = 0;
    int abbreviations = 0;
    const qsizetype n = word.size();
    for (qsizetype k = 1; k <= n; ++k) {
        const bool boundary = k == n
            || (word[k].isUpper() && (!word[k - 1].isUpper() || (k + 1 < n && !word[k + 1].isUpper())));
        if (!boundary)
            continue;
        const QStringView hump = word.mid(start, k - start);
        // A capital and a single small letter ("Kq") is a hump only at the end ("userId").
        const bool capitalised = hump.size() >= 2 && hump[0].isUpper() && !hump[1].isUpper();
        if (capitalised && hump.size() == 2 && (k < n || !(isVowel(hump[0]) || isVowel(hump[1]))))
            return false;
        // Small letters open a word only at its start.
        if (start > 0 && !hump[0].isUpper())
            return false;
        if (!humpReads(hump, mixedCase))
            return false;
        // One abbreviation to a word ("XMLHttpRequest"); random letters have capitals all over.
        if (mixedCase && !hump[hump.size() - 1].isLower() && ++abbreviations > 1)
            return false;
        start = k;
    }
    return true;
}

// Whether the letters of `token` are spread as in words: few changes between small letters and
// capitals (one or two a hump: "errorDescription", "XMLHttpRequest"; random letters change
// case at every other letter), and from kVowelledToken letters on, a fifth of them vowels or
// more (words have about two fifths, random letters less than a fourth).
bool caseChangesRead(QStringView token)
{
    qsizetype letters = 0;
    qsizetype capitals = 0;
    qsizetype vowels = 0;
    qsizetype changes = 0;
    int previous = 0;   // 1: small letter, 2: capital, 0: none in this word yet
    for (const QChar c : token) {
        const int kind = c.isLower() ? 1 : c.isUpper() ? 2 : 0;
        if (kind == 0) {
            previous = splitsToken(c) ? 0 : previous;   // a new word may start with a capital
            continue;
        }
        ++letters;
        capitals += kind == 2;
        vowels += isVowel(c);
        changes += previous != 0 && previous != kind;
        previous = kind;
    }
    if (changes * 4 > letters + 4)
        return false;
    if (letters < kVowelledToken)
        return true;
    // Capitals are the first letters of humps, or the whole word.
    const bool mixed = capitals > 0 && capitals < letters;
    return vowels * 5 >= letters && (!mixed || capitals * 5 <= letters * 2);
}

// Whether the token `token` (a run of letters, digits and joiners) may pass: words of letters
// and small numbers, joined by punctuation; never letters mixed with digits, nor a byte that
// was not UTF-8.
bool tokenPasses(QStringView token)
{
    bool letters = false;
    bool digits = false;
    for (const QChar c : token) {
        if (c == QChar::ReplacementCharacter)
            return false;
        if (isAsciiDigit(c) || (c.unicode() >= 0x80 && c.isNumber()))
            digits = true;
        else if (!splitsToken(c))
            letters = true;
    }
    if (letters && digits)
        return false;
    if (letters && !caseChangesRead(token))
        return false;
    qsizetype k = 0;
    const qsizetype n = token.size();
    while (k < n) {
        if (splitsToken(token[k])) {
            ++k;
            continue;
        }
        qsizetype end = k;
        while (end < n && !splitsToken(token[end]))
            ++end;
        const QStringView part = token.mid(k, end - k);
        if (digits ? part.size() > kLongestNumber : !wordReads(part))
            return false;
        k = end;
    }
    return true;
}

// Masks the URL whose authority starts at `from` (just after "scheme://") and returns its end:
// the user part up to the authority's last "@" (a password may hold "/", "#" or "@"), then
// everything after the host and port. A host of one label must read as a word.
qsizetype maskUrl(QStringView t, qsizetype from, QChar *chars)
{
    const qsizetype n = t.size();
    const auto hide = [chars](qsizetype a, qsizetype b) {
        for (qsizetype k = a; k < b; ++k)
            chars[k] = maskCharacter;
    };
    qsizetype end = from;
    qsizetype lastAt = -1;
    bool parenthesis = false;
    while (end < n && !isSpace(t[end]) && !isQuote(t[end]) && t[end] != u'<' && t[end] != u'>') {
        if (t[end] == u'@')
            lastAt = end;
        parenthesis = parenthesis || t[end] == u'(';
        ++end;
    }
    // Sentence punctuation after the URL is the sentence's ("…/app: refused", "(x=http://h)").
    while (end > from && (QStringView(u".,:;!?").contains(t[end - 1]) || (t[end - 1] == u')' && !parenthesis)))
        --end;
    qsizetype host = from;
    if (lastAt >= 0) {
        hide(from, lastAt);
        host = lastAt + 1;
    }
    qsizetype hostEnd = host;
    if (host < end && t[host] == u'[') {
        while (hostEnd < end && t[hostEnd] != u']')
            ++hostEnd;
        hostEnd = std::min(hostEnd + 1, end);
    } else {
        while (hostEnd < end
               && (t[hostEnd].unicode() < 0x80 ? isNameCharacter(t[hostEnd]) : t[hostEnd].isLetterOrNumber()))
            ++hostEnd;
        const QStringView name = t.mid(host, hostEnd - host);
        if (!name.contains(u'.') && !tokenPasses(name))
            hide(host, hostEnd);
    }
    qsizetype rest = hostEnd;
    if (rest + 1 < end && t[rest] == u':' && isAsciiDigit(t[rest + 1])) {
        ++rest;
        while (rest < end && isAsciiDigit(t[rest]))
            ++rest;
    }
    hide(rest, end);
    return end;
}

// Where white space or a quote ends a field ("user:password@host" is one field); "=" and
// brackets open a new one.
bool endsField(QChar c)
{
    return isSpace(c) || isQuote(c) || QStringView(u"=([{<>,;").contains(c);
}

// The allow-list masking: every token that may not pass becomes '*' in `out`, and so do every
// URL's user part, path, query and fragment (its scheme, host and port stay) and the user part
// of "user:password@host" without a scheme. One walk; a URL is read once, up to its end.
void maskWhatMayNotPass(QStringView t, QString &out)
{
    QChar *const chars = out.data();
    const qsizetype n = t.size();
    // The line breaks of a token wrapped over lines stay, so the text keeps its lines.
    const auto hide = [chars](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k) {
            if (!isLineEnd(chars[k]))
                chars[k] = maskCharacter;
        }
    };
    qsizetype fieldStart = 0;
    qsizetype fieldColon = -1;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = t[i];
        if (!isTokenCharacter(c)) {
            if (endsField(c)) {
                fieldStart = i + 1;
                fieldColon = -1;
            } else if (c == u':' && fieldColon < 0) {
                fieldColon = i;
            } else if (c == u'@' && fieldColon >= 0) {
                // "user:password@host": the user part goes whole (to the last "@", which a
                // password may hold); what is masked is not read again.
                hide(fieldStart, i);
                fieldStart = i + 1;
            }
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n) {
            const QChar ch = t[i];
            if (ch == u'\\') {
                // A backslash escape stays whole: "\\", "\/" and "\n" are part of a token,
                // while "\"" ends it, so that masking leaves the quotes of a string as they pair.
                if (i + 1 < n && (t[i + 1] == u'\\' || t[i + 1] == u'/'))
                    ++i;
                else if (i + 1 >= n || !isTokenLetterOrDigit(t[i + 1]))
                    break;
            } else if (isLineEnd(ch) && i - start >= kWrappedToken) {
                // A token wrapped at the end of its line goes on at the start of the next one.
                const qsizetype next = i + 1 + (ch == u'\r' && i + 1 < n && t[i + 1] == u'\n' ? 1 : 0);
                if (next >= n || !isTokenCharacter(t[next]))
                    break;
                i = next;
                continue;
            } else if (!isTokenCharacter(ch)) {
                break;
            }
            ++i;
        }
        if (i == start) {
            ++i;
            continue;
        }
        const QStringView token = t.mid(start, i - start);
        if (i + 2 < n && t[i] == u':' && t[i + 1] == u'/' && t[i + 2] == u'/' && isAsciiLetter(token[0])
            && std::all_of(token.begin(), token.end(), [](QChar s) { return isAsciiAlphanumeric(s) || s == u'+' || s == u'-' || s == u'.'; })) {
            i = maskUrl(t, i + 3, chars);
            fieldStart = i;
            fieldColon = -1;
            continue;
        }
        // Base64 padding after a long token: the token was encoded.
        qsizetype padded = i;
        while (padded < n && padded < i + 2 && t[padded] == u'=')
            ++padded;
        const bool padding = padded > i && token.size() >= 12 && (padded >= n || endsField(t[padded]) || t[padded] == u'&');
        if (padding || !tokenPasses(token)) {
            hide(start, padding ? padded : i);
            i = padding ? padded : i;
        }
    }
}

void appendMasked(QString &out, qsizetype count)
{
    out.append(QString(count, OutputPreview::maskCharacter));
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

// The preview window: enough of the output beyond the preview that a credential cut by the
// preview's end is still recognised as a whole.
constexpr qsizetype kPreviewLookAhead = 4096;

} // namespace

bool isWithheld(const QString &subcommand)
{
    return subcommand == QLatin1String("issue-session-token-json");
}

QString of(const QString &subcommand, const QString &output)
{
    if (isWithheld(subcommand))
        return QString(withheld);
    const qsizetype cut = leadingCharacters(output, characterLimit).size();
    return mask(QStringView(output).left(cut + kPreviewLookAhead)).left(cut);
}

QString ofStandardError(const QString &subcommand, const QString &standardError)
{
    if (isWithheld(subcommand))
        return QString(withheld);
    return redact(standardError);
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

QString redact(QStringView text)
{
    QString out = text.toString();
    maskWhatMayNotPass(text, out);
    // Values of credential-named keys go whatever they are (words too), to the end of their
    // structure.
    const Reading original(text);
    Masker(original, out).run();
    // Again with percent-encoding and backslash escapes decoded: names and values written with
    // escapes ("to\u006ben", "%3Ftoken%3D…", JSON inside a JSON string) read as what they say.
    if (const std::optional<Reading> plain = decoded(text))
        Masker(*plain, out).run();
    return out;
}

QString mask(QStringView original)
{
    const QString redacted = redact(original);
    const QStringView text(redacted);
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
            // A key only where JSON has keys: first in an object or after a comma ("Get \"url\": dial"
            // is text whose quoted part is a value).
            qsizetype before = i - 1;
            while (before >= 0 && isSpace(text[before]))
                --before;
            const bool keyPlace = before < 0 || text[before] == u'{' || text[before] == u',';
            const bool isKey = keyPlace && close < n && after < n && text[after] == u':';
            const QStringView content = text.mid(i + 1, close - i - 1);
            out.append(u'"');
            if (isKey)
                out.append(content);
            else
                appendMasked(out, content.size());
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
