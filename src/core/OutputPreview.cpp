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

bool isBase64UrlCharacter(QChar c)
{
    return isAsciiAlphanumeric(c) || c == u'-' || c == u'_';
}

bool isBase64Character(QChar c)
{
    return isAsciiAlphanumeric(c) || c == u'+' || c == u'/';
}

// Characters of a word that may be a token with a known prefix ("ghp_…", "xoxb-…").
bool isTokenCharacter(QChar c)
{
    return isAsciiAlphanumeric(c) || c == u'_' || c == u'-';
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

int base64Value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+' || u == '-')
        return 62;
    if (u == '/' || u == '_')
        return 63;
    return -1;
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
    static constexpr std::array<std::string_view, 12> lastPairs{
        "access key", "api key",     "api keys",   "auth code",   "authorization code", "client key",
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
        urlUserParts();
        webTokens();
        pemBlocks();
        prefixedTokens();
        basicCredentials();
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

    // A run of letters and digits that reads as a generated secret rather than a name: long,
    // with letters and digits mixed ("qlx7abcdef123"), or a token with a known prefix.
    bool looksLikeSecret(qsizetype from, qsizetype to) const
    {
        if (prefixedTokenLength(from, to) > 0)
            return true;
        if (to - from < 12)
            return false;
        int digits = 0;
        int letters = 0;
        for (qsizetype k = from; k < to; ++k) {
            const QChar c = t[k];
            if (isAsciiDigit(c))
                ++digits;
            else if (isAsciiLetter(c))
                ++letters;
            else if (c != u'_' && c != u'-')
                return false;
        }
        return digits >= 3 && letters >= 3;
    }

    // Calls `visit(from, to)` for every longest run [from, to) of characters that `inRun`
    // takes; the walk goes on where `visit` says, at `to` or beyond.
    template <typename InRun, typename Visit>
    void forEachRun(InRun inRun, Visit visit)
    {
        qsizetype i = 0;
        while (i < n) {
            if (!inRun(t[i])) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < n && inRun(t[end]))
                ++end;
            i = std::max(visit(i, end), end);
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
                // A generated secret used as a key ("{\"qlx7abcdef123\": …}").
                if (jsonKey && looksLikeSecret(i, e))
                    hide(i, e);
                i = e;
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

    // The password of "scheme://user:password@host" (or the whole user part when it has no
    // password: often a token). The user part ends at the authority's last "@", so a password
    // holding a raw "@" goes whole.
    void urlUserParts()
    {
        const QStringView s = t.chars();
        for (qsizetype i = s.indexOf(u"://"); i >= 0; i = s.indexOf(u"://", i + 3)) {
            if (i < 2 || !isAsciiLetter(t[i - 1]))
                continue;
            const qsizetype from = i + 3;
            qsizetype k = from;
            qsizetype lastAt = -1;
            qsizetype colon = -1;
            while (k < n && !isSpace(t[k]) && !QStringView(u"/?#\"'<>`").contains(t[k])) {
                if (t[k] == u'@')
                    lastAt = k;
                else if (t[k] == u':' && colon < 0)
                    colon = k;
                ++k;
            }
            if (lastAt <= from)
                continue;
            hide(colon >= 0 && colon < lastAt ? colon + 1 : from, lastAt);
        }
    }

    // Up to six bytes at the start of the base64 text [from, to).
    static int decodePrefix(const Reading &text, qsizetype from, qsizetype to, unsigned char *bytes)
    {
        int count = 0;
        quint32 bits = 0;
        int bitCount = 0;
        for (qsizetype k = from; k < to && k < from + 8; ++k) {
            const int value = base64Value(text[k]);
            if (value < 0)
                break;
            bits = (bits << 6) | quint32(value);
            bitCount += 6;
            if (bitCount >= 8) {
                bitCount -= 8;
                bytes[count++] = static_cast<unsigned char>((bits >> bitCount) & 0xff);
            }
        }
        return count;
    }

    // JSON web tokens (and encrypted ones, in five parts) wherever they stand: dot-separated
    // base64url parts whose first decodes to a JSON object ("eyJ…" is "{\"", but "ewog…" is
    // "{\n " as much).
    void webTokens()
    {
        forEachRun(isBase64UrlCharacter, [this](qsizetype from, qsizetype headerEnd) {
            if (headerEnd - from < 10 || at(headerEnd) != u'.' || !startsLikeJsonObject(from, headerEnd))
                return headerEnd;
            qsizetype k = headerEnd;
            int parts = 1;
            while (parts < 5 && at(k) == u'.') {
                qsizetype next = k + 1;
                while (next < n && isBase64UrlCharacter(t[next]))
                    ++next;
                if (next == k + 1 && parts < 2)
                    break;
                k = next;
                ++parts;
            }
            if (parts >= 3)
                hide(from, k);
            return k;
        });
    }

    bool startsLikeJsonObject(qsizetype from, qsizetype to) const
    {
        unsigned char bytes[6];
        const int count = decodePrefix(t, from, to, bytes);
        int b = 0;
        while (b < count && (bytes[b] == ' ' || bytes[b] == '\t' || bytes[b] == '\n' || bytes[b] == '\r'))
            ++b;
        if (b >= count || bytes[b] != '{')
            return false;
        ++b;
        while (b < count && (bytes[b] == ' ' || bytes[b] == '\t' || bytes[b] == '\n' || bytes[b] == '\r'))
            ++b;
        return b >= count || bytes[b] == '"';
    }

    // PEM blocks ("-----BEGIN … PRIVATE KEY-----" … "-----END …-----"): the armour lines stay,
    // everything between goes; a block cut off goes to the end of the text.
    void pemBlocks()
    {
        static constexpr QStringView begin = u"-----BEGIN";
        static constexpr QStringView endMark = u"-----END";
        const QStringView s = t.chars();
        qsizetype from = 0;
        for (qsizetype i = s.indexOf(begin, from); i >= 0; i = s.indexOf(begin, from)) {
            // The armour line's own closing dashes, looked for within a label's length.
            qsizetype body = i + begin.size();
            const qsizetype labelEnd = std::min(body + 80, n);
            for (qsizetype k = body; k + 5 <= labelEnd && !isLineEnd(t[k]); ++k) {
                if (s.mid(k, 5) == u"-----") {
                    body = k + 5;
                    break;
                }
            }
            const qsizetype end = s.indexOf(endMark, body);
            if (end < 0) {
                hide(body, n);
                return;
            }
            hide(body, end);
            from = end + endMark.size();
        }
    }

    // The length of the known prefix of the token [from, to) when it is one of the well-known
    // token formats (with enough characters after the prefix), else 0.
    qsizetype prefixedTokenLength(qsizetype from, qsizetype to) const
    {
        struct Prefix {
            std::u16string_view text;
            int minimumRest;
        };
        static constexpr Prefix prefixes[] = {
            {u"github_pat_", 16}, {u"ghp_", 16},  {u"gho_", 16},     {u"ghu_", 16},     {u"ghs_", 16},
            {u"ghr_", 16},        {u"glpat-", 16}, {u"xoxb-", 10},    {u"xoxp-", 10},    {u"xoxa-", 10},
            {u"xoxr-", 10},       {u"xoxs-", 10}, {u"xapp-", 10},    {u"sk_live_", 10}, {u"sk_test_", 10},
            {u"rk_live_", 10},    {u"rk_test_", 10}, {u"whsec_", 10}, {u"sk-", 20},      {u"npm_", 20},
            {u"pypi-", 20},       {u"AIza", 30},  {u"hf_", 20},      {u"shpat_", 16},   {u"glsa_", 16},
        };
        const QStringView word = t.chars().mid(from, to - from);
        for (const Prefix &prefix : prefixes) {
            const QStringView p(prefix.text.data(), qsizetype(prefix.text.size()));
            if (word.size() >= p.size() + prefix.minimumRest && word.startsWith(p))
                return p.size();
        }
        // The service's own credentials: "qlx" followed by "_" or a digit.
        if (word.size() >= 8 && word.startsWith(u"qlx") && (word[3] == u'_' || isAsciiDigit(word[3])))
            return 3;
        // Cloud access key ids: four capitals and sixteen capitals or digits.
        if (word.size() == 20 && (word.startsWith(u"AKIA") || word.startsWith(u"ASIA"))
            && std::all_of(word.begin(), word.end(), [](QChar c) { return isAsciiUpper(c) || isAsciiDigit(c); }))
            return 4;
        return 0;
    }

    // Tokens of well-known formats wherever they stand, whole.
    void prefixedTokens()
    {
        forEachRun(isTokenCharacter, [this](qsizetype from, qsizetype to) {
            if (prefixedTokenLength(from, to) > 0)
                hide(from, to);
            return to;
        });
    }

    // Basic credentials under any name: a base64 word that decodes to printable "user:password".
    void basicCredentials()
    {
        const auto inWord = [](QChar c) { return isBase64Character(c) || c == u'-' || c == u'_'; };
        forEachRun(isBase64Character, [&](qsizetype from, qsizetype to) {
            qsizetype padded = to;
            while (padded < n && padded - to < 2 && t[padded] == u'=')
                ++padded;
            const bool whole = (from == 0 || !inWord(t[from - 1])) && (padded >= n || !(inWord(t[padded]) || t[padded] == u'='));
            if (whole && padded - from >= 8 && isBasicCredential(from, to))
                hide(from, padded);
            return padded;
        });
    }

    bool isBasicCredential(qsizetype from, qsizetype to) const
    {
        if ((to - from) % 4 == 1)
            return false;
        quint32 bits = 0;
        int bitCount = 0;
        qsizetype decodedLength = 0;
        qsizetype colon = -1;
        for (qsizetype k = from; k < to; ++k) {
            bits = (bits << 6) | quint32(base64Value(t[k]));
            bitCount += 6;
            if (bitCount < 8)
                continue;
            bitCount -= 8;
            const unsigned byte = (bits >> bitCount) & 0xff;
            if (byte < 0x21 || byte > 0x7e)
                return false;
            if (byte == ':' && colon < 0)
                colon = decodedLength;
            ++decodedLength;
        }
        return colon > 0 && colon < decodedLength - 1;
    }

    const Reading &t;
    QString &out;
    const qsizetype n;
    qsizetype m_lineFrom = -1;
    qsizetype m_lineEnd = -1;
    QuoteEnd m_quote;
    qsizetype m_quoteFrom = -1;
    QChar m_quoteChar;
    int m_quoteDepth = 0;
    qsizetype m_bracketFrom = -1;
    qsizetype m_bracketEnd = -1;
};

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

// A JSON key the shape may show: a name, not a generated secret ("qlx7abcdef123") nor an id.
bool isShowableKey(QStringView key)
{
    if (key.size() < 12)
        return true;
    int digits = 0;
    int letters = 0;
    for (const QChar c : key) {
        if (isAsciiDigit(c))
            ++digits;
        else if (isAsciiLetter(c))
            ++letters;
    }
    return digits < 3 || letters < 3;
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
    return maskCredentials(standardError);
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

QString maskCredentials(QStringView text)
{
    QString out = text.toString();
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
    const QString credentialsMasked = maskCredentials(original);
    const QStringView text(credentialsMasked);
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
            if (isKey && isShowableKey(content))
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
