#include "core/OutputPreview.h"

#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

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

// ---- credentials in any text ------------------------------------------------

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiUpper(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

// Characters of a key name as tools write them: "access_token", "X-Api-Key", "auth.token".
bool isNameCharacter(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'-' || c == u'.';
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Characters of an opaque credential after an authentication scheme (RFC 7235 token68).
bool isToken68Character(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~' || c == u'+'
        || c == u'/';
}

bool isBase64UrlCharacter(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'-' || c == u'_';
}

// The lower-case words of a key name: split at "_", "-", "." and camel-case humps
// ("accessToken", "APIKey").
QStringList nameWords(QStringView name)
{
    QStringList words;
    QString word;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == u'_' || c == u'-' || c == u'.') {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
            continue;
        }
        const bool hump = isAsciiUpper(c) && i > 0
            && (!isAsciiUpper(name[i - 1]) || (i + 1 < name.size() && name[i + 1] >= u'a' && name[i + 1] <= u'z'));
        if (hump && !word.isEmpty() && isAsciiLetter(name[i - 1]))
            words.append(std::exchange(word, QString()));
        word.append(c.toLower());
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

enum class NameKind { other, credential, authorization, cookie };

// What a key name says about its value. The last word decides ("refresh_token" is one,
// "token_type" and "session_token_expires_at" are not), or the last two ("api_key",
// "session_id"); a few short names count only as a URL's query parameters.
NameKind credentialName(QStringView name, bool queryParameter)
{
    static const QSet<QString> lastWords{
        u"token"_s,       u"tokens"_s,     u"secret"_s,    u"secrets"_s,     u"password"_s,  u"passwords"_s,
        u"passwd"_s,      u"pwd"_s,        u"passphrase"_s, u"apikey"_s,     u"apikeys"_s,   u"credential"_s,
        u"credentials"_s, u"creds"_s,      u"jwt"_s,       u"signature"_s,   u"sid"_s,       u"auth"_s,
        u"session"_s,     u"sessionid"_s,  u"bearer"_s,    u"verifier"_s,    u"otp"_s,       u"privatekey"_s,
    };
    static const QSet<QString> lastPairs{
        u"api key"_s,     u"api keys"_s,      u"private key"_s, u"secret key"_s, u"access key"_s,
        u"signing key"_s, u"encryption key"_s, u"master key"_s, u"session id"_s, u"auth code"_s,
        u"authorization code"_s, u"client key"_s,
    };
    static const QSet<QString> queryNames{u"code"_s, u"key"_s, u"pass"_s, u"sig"_s};
    const QStringList words = nameWords(name);
    if (words.isEmpty())
        return NameKind::other;
    const QString &last = words.last();
    if (last == u"authorization")
        return NameKind::authorization;
    if (last == u"cookie" || last == u"cookies")
        return NameKind::cookie;
    if (lastWords.contains(last))
        return NameKind::credential;
    if (words.size() >= 2 && lastPairs.contains(words.at(words.size() - 2) + u' ' + last))
        return NameKind::credential;
    if (queryParameter && words.size() == 1 && queryNames.contains(last))
        return NameKind::credential;
    return NameKind::other;
}

// Marks credentials in a copy of the text; every pass reads the original and writes '*' into
// the copy, so passes may overlap.
class CredentialMasker {
public:
    explicit CredentialMasker(QStringView text) : s(text), out(text.toString()) {}

    QString run()
    {
        keys();
        bearerTokens();
        urlPasswords();
        webTokens();
        return out;
    }

private:
    qsizetype n() const { return s.size(); }
    QChar at(qsizetype i) const { return i >= 0 && i < s.size() ? s[i] : QChar(); }

    void hide(qsizetype from, qsizetype to)
    {
        for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, n()); ++i)
            out[i] = OutputPreview::maskCharacter;
    }

    // A quote at `i`: ", ' or ` (length 1), or one escaped inside a string, \" (length 2).
    qsizetype quoteAt(qsizetype i, QChar *quote = nullptr) const
    {
        const QChar c = at(i);
        if (c == u'"' || c == u'\'' || c == u'`') {
            if (quote)
                *quote = c;
            return 1;
        }
        if (c == u'\\' && (at(i + 1) == u'"' || at(i + 1) == u'\'')) {
            if (quote)
                *quote = at(i + 1);
            return 2;
        }
        return 0;
    }

    // Where the quoted text opened at `i` (quote of length `length`) closes: the index of the
    // closing quote, or the end of the line when it does not close on it.
    qsizetype closingQuote(qsizetype i, qsizetype length, QChar quote) const
    {
        qsizetype k = i + length;
        while (k < n() && !isLineEnd(s[k])) {
            if (length == 2) {
                if (s[k] == u'\\' && at(k + 1) == quote)
                    return k;
            } else {
                if (s[k] == u'\\' && quote == u'"') {
                    k += 2;
                    continue;
                }
                if (s[k] == quote)
                    return k;
            }
            ++k;
        }
        return std::min(k, n());
    }

    static QChar closerOf(QChar c)
    {
        switch (c.unicode()) {
        case u'(': return u')';
        case u'[': return u']';
        case u'{': return u'}';
        case u'<': return u'>';
        default: return {};
        }
    }

    // Where a value that is not quoted or bracketed ends.
    bool endsBareValue(qsizetype k) const
    {
        static constexpr QStringView stops = u"&,;\"'`)]}>#";
        const QChar c = s[k];
        if (c.isSpace() || stops.contains(c))
            return true;
        // A colon that ends a clause ("--api-key x: denied"), not one inside the value.
        if (c == u':' && (k + 1 >= n() || s[k + 1].isSpace()))
            return true;
        if (c == u'%' && (s.mid(k, 3).compare(u"%26", Qt::CaseInsensitive) == 0 || s.mid(k, 3) == u"%20"))
            return true;
        return c == u'\\' && (at(k + 1) == u'"' || at(k + 1) == u'u');
    }

    // Masks the value that starts at `v`: quoted, bracketed or bare; returns where it ends.
    qsizetype maskValue(qsizetype v)
    {
        QChar quote;
        if (const qsizetype q = quoteAt(v, &quote)) {
            const qsizetype close = closingQuote(v, q, quote);
            hide(v + q, close);
            return close < n() && !isLineEnd(s[close]) ? close + q : close;
        }
        if (const QChar closer = closerOf(at(v)); !closer.isNull()) {
            int depth = 0;
            qsizetype k = v;
            for (; k < n() && !isLineEnd(s[k]); ++k) {
                if (s[k] == s[v])
                    ++depth;
                else if (s[k] == closer && --depth == 0)
                    break;
            }
            hide(v + 1, k);
            return k < n() && s[k] == closer ? k + 1 : k;
        }
        qsizetype k = v;
        while (k < n() && !endsBareValue(k))
            ++k;
        const QStringView token = s.mid(v, k - v);
        for (const QStringView literal : {u"null", u"nil", u"none", u"true", u"false"}) {
            if (token.compare(literal, Qt::CaseInsensitive) == 0)
                return k;
        }
        hide(v, k);
        return k;
    }

    // The end of a header's value that starts at `v`: its closing quote or bracket when it opens
    // with one, else the end of the line. `inner` is where the value's text starts.
    qsizetype headerValueEnd(qsizetype v, qsizetype *inner) const
    {
        QChar quote;
        if (const qsizetype q = quoteAt(v, &quote)) {
            *inner = v + q;
            return closingQuote(v, q, quote);
        }
        qsizetype k = v;
        if (at(v) == u'[') {
            *inner = v + 1;
            while (k < n() && !isLineEnd(s[k]) && s[k] != u']')
                ++k;
            return k;
        }
        *inner = v;
        while (k < n() && !isLineEnd(s[k]))
            ++k;
        return k;
    }

    // An Authorization value: the scheme stays, its credentials go, whether one opaque token
    // ("Bearer x", "Basic x", "token x") or parameters ("Digest username=\"a\", response=\"b\"").
    qsizetype maskAuthorization(qsizetype v)
    {
        qsizetype p = v;
        const qsizetype end = headerValueEnd(v, &p);
        while (p < end && isBlank(s[p]))
            ++p;
        qsizetype schemeEnd = p;
        while (schemeEnd < end && (isAsciiLetter(s[schemeEnd]) || isAsciiDigit(s[schemeEnd]) || s[schemeEnd] == u'-'
                                   || s[schemeEnd] == u'_' || s[schemeEnd] == u'.'))
            ++schemeEnd;
        if (schemeEnd == end || !isBlank(s[schemeEnd])) {
            // No scheme: the whole value is the credential.
            qsizetype t = p;
            while (t < end && (isToken68Character(s[t]) || s[t] == u'=' || s[t] == u':'))
                ++t;
            hide(p, t);
            return t;
        }
        qsizetype c = schemeEnd;
        while (c < end && isBlank(s[c]))
            ++c;
        for (;;) {
            qsizetype name = c;
            while (name < end && (isAsciiLetter(s[name]) || isAsciiDigit(s[name]) || s[name] == u'-' || s[name] == u'_'))
                ++name;
            qsizetype equals = name;
            while (equals < end && s[equals] == u'=')
                ++equals;
            const bool parameter = name > c && equals == name + 1 && equals < end && !s[equals].isSpace()
                && s[equals] != u',';
            if (!parameter) {
                qsizetype t = c;
                while (t < end && isToken68Character(s[t]))
                    ++t;
                while (t < end && s[t] == u'=')
                    ++t;
                hide(c, t);
                return t;
            }
            // A parameter's value: quoted (to its closing quote) or a token.
            qsizetype k = equals;
            if (s[k] == u'"') {
                const qsizetype close = closingQuote(k, 1, u'"');
                hide(k + 1, std::min(close, end));
                k = std::min(close + 1, end);
            } else {
                while (k < end && !s[k].isSpace() && s[k] != u',')
                    ++k;
                hide(equals, k);
            }
            while (k < end && isBlank(s[k]))
                ++k;
            if (k >= end || s[k] != u',')
                return k;
            c = k + 1;
            while (c < end && isBlank(s[c]))
                ++c;
        }
    }

    // Keys with a credential name and their values, in every written form.
    void keys()
    {
        qsizetype i = 0;
        while (i < n()) {
            if (!isNameCharacter(s[i]) || (i > 0 && isNameCharacter(s[i - 1]))) {
                ++i;
                continue;
            }
            qsizetype e = i;
            while (e < n() && isNameCharacter(s[e]))
                ++e;
            const bool query = i > 0 && (s[i - 1] == u'?' || s[i - 1] == u'&' || s[i - 1] == u';');
            // A segment of a path (".../oauth/token: 400") or a URL's host or user part is no key.
            const bool inAddress = i > 0 && s[i - 1] == u'/';
            const NameKind kind = inAddress ? NameKind::other : credentialName(s.mid(i, e - i), query);
            if (kind == NameKind::other) {
                i = e;
                continue;
            }
            qsizetype j = e;
            // The closing quote of a quoted name: "token": or \"token\": or 'token':
            QChar quote;
            for (const qsizetype back : {qsizetype(2), qsizetype(1)}) {
                if (i >= back && quoteAt(i - back, &quote) == back && quoteAt(j) == back && at(j + back - 1) == quote) {
                    j += back;
                    break;
                }
            }
            qsizetype k = j;
            while (k < n() && isBlank(s[k]))
                ++k;
            qsizetype value = -1;
            if (at(k) == u'=' && at(k + 1) != u'=') {
                value = k + 1 + (at(k + 1) == u'>' ? 1 : 0);
            } else if (at(k) == u':' && at(k + 1) == u'=') {
                value = k + 2;
            } else if (at(k) == u':' && at(k + 1) != u':') {
                value = k + 1;
            } else if (s.mid(k, 3).compare(u"%3D", Qt::CaseInsensitive) == 0) {
                value = k + 3;
            } else if (k > j && (quoteAt(k) || s.mid(i, 2) == u"--")) {
                // "invalid token \"x\"", a flag and its value: "--api-key x".
                value = k;
            }
            if (value < 0) {
                i = e;
                continue;
            }
            while (value < n() && isBlank(s[value]))
                ++value;
            if (value >= n()) {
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
                next = maskValue(value);
                break;
            }
            i = std::max(next, e);
        }
    }

    // "Bearer <token>" wherever it stands.
    void bearerTokens()
    {
        static constexpr QStringView bearer = u"bearer";
        for (qsizetype i = s.indexOf(bearer, 0, Qt::CaseInsensitive); i >= 0;
             i = s.indexOf(bearer, i + 1, Qt::CaseInsensitive)) {
            if ((i > 0 && (isAsciiLetter(s[i - 1]) || isAsciiDigit(s[i - 1]))) || !isBlank(at(i + bearer.size())))
                continue;
            qsizetype t = i + bearer.size();
            while (t < n() && isBlank(s[t]))
                ++t;
            const qsizetype start = t;
            while (t < n() && isToken68Character(s[t]))
                ++t;
            // "TokenType:Bearer Expiry:…": what follows is the next key, not a token.
            if (at(t) == u':' || (at(t) == u'=' && at(t + 1) != u'=' && !at(t + 1).isSpace() && at(t + 1) != QChar()))
                continue;
            while (t < n() && s[t] == u'=')
                ++t;
            hide(start, t);
        }
    }

    // The password of "scheme://user:password@host" (or the whole user part when it has no
    // password: often a token).
    void urlPasswords()
    {
        for (qsizetype i = s.indexOf(u"://"); i >= 0; i = s.indexOf(u"://", i + 3)) {
            if (i < 2 || !isAsciiLetter(s[i - 1]))
                continue;
            qsizetype k = i + 3;
            while (k < n() && !s[k].isSpace() && !QStringView(u"/?#@\"'<>").contains(s[k]))
                ++k;
            if (k >= n() || s[k] != u'@' || k == i + 3)
                continue;
            const qsizetype colon = s.mid(i + 3, k - i - 3).indexOf(u':');
            hide(colon >= 0 ? i + 3 + colon + 1 : i + 3, k);
        }
    }

    // JSON web tokens ("eyJ…" in three dot-separated parts) wherever they stand.
    void webTokens()
    {
        for (qsizetype i = s.indexOf(u"eyJ"); i >= 0; i = s.indexOf(u"eyJ", i + 1)) {
            if (i > 0 && isBase64UrlCharacter(s[i - 1]))
                continue;
            qsizetype k = i;
            int parts = 0;
            qsizetype firstLength = 0;
            for (; parts < 3; ++parts) {
                const qsizetype start = k;
                while (k < n() && isBase64UrlCharacter(s[k]))
                    ++k;
                if (parts == 0)
                    firstLength = k - start;
                if (parts < 2 && (k >= n() || s[k] != u'.'))
                    break;
                if (parts < 2)
                    ++k;
            }
            if (parts == 3 && firstLength >= 10)
                hide(i, k);
        }
    }

    QStringView s;
    QString out;
};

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
    return CredentialMasker(text).run();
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
