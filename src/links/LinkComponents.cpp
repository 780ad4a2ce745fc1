/*
 * Splits link text into scheme, host, path and query, and puts such parts together again. parse()
 * refuses malformed text first, then cuts off fragment and query before it looks for scheme and
 * host. Percent sequences are decoded only after splitting, so an encoded "&" or "/" cannot act as
 * a separator. The query is stored as written and decoded item by item when it is read.
 */
#include "links/LinkComponents.h"

#include <QByteArray>
#include <QUrl>

namespace quellix {

namespace {

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Characters that may appear in a URL as written (RFC 3986 unreserved, reserved and "%").
bool isUrlCharacter(QChar c)
{
    // Leaves 0x21 to 0x7e, so the text parse() goes on to decode is plain ASCII and toLatin1()
    // loses nothing.
    if (c.unicode() > 0x7e || c.unicode() <= 0x20)
        return false;
    static constexpr QStringView excluded = u"\"<>\\^`{|}";
    return !excluded.contains(c);
}

bool wellFormed(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isUrlCharacter(c))
            return false;
        // A "%" needs two hex digits after it: "%41" passes, while "%4" at the end of the text is
        // refused.
        if (c == u'%' && (i + 2 >= text.size() || !isHex(text.at(i + 1)) || !isHex(text.at(i + 2))))
            return false;
    }
    return true;
}

QString decoded(QStringView text)
{
    return QUrl::fromPercentEncoding(text.toLatin1());
}

bool validScheme(QStringView scheme)
{
    if (scheme.isEmpty() || !scheme.front().isLetter())
        return false;
    for (const QChar c : scheme) {
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

} // namespace

std::optional<LinkComponents> LinkComponents::parse(const QString &text)
{
    if (!wellFormed(text))
        return std::nullopt;
    LinkComponents parts;
    QStringView rest(text);
    // The fragment goes first, since a "?" after "#" belongs to it and starts no query.
    if (const auto hash = rest.indexOf(u'#'); hash >= 0)
        rest = rest.left(hash);
    if (const auto question = rest.indexOf(u'?'); question >= 0) {
        parts.query = rest.mid(question + 1).toString();
        rest = rest.left(question);
    }
    const auto colon = rest.indexOf(u':');
    const auto slash = rest.indexOf(u'/');
    // A colon after the first slash is part of the path, so "a/b:c" has no scheme. "1a:x" does
    // have its colon in front, but fails as a scheme and the whole text is refused.
    if (colon > 0 && (slash < 0 || colon < slash)) {
        if (!validScheme(rest.left(colon)))
            return std::nullopt;
        parts.scheme = rest.left(colon).toString();
        rest = rest.mid(colon + 1);
    }
    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        const auto end = rest.indexOf(u'/');
        QStringView authority = end < 0 ? rest : rest.left(end);
        rest = end < 0 ? QStringView() : rest.mid(end);
        // User information and port are dropped: "user@host:80" leaves "host". An authority that
        // starts with "[" is not cut at a colon, because colons occur inside the brackets.
        if (const auto at = authority.lastIndexOf(u'@'); at >= 0)
            authority = authority.mid(at + 1);
        if (!authority.startsWith(u'[')) {
            if (const auto port = authority.indexOf(u':'); port >= 0)
                authority = authority.left(port);
        }
        // An empty authority leaves the host unset, which differs from an empty host.
        if (!authority.isEmpty())
            parts.host = decoded(authority);
    }
    parts.rawPath = rest.toString();
    parts.path = decoded(rest);
    return parts;
}

QList<LinkComponents::QueryItem> LinkComponents::queryItems() const
{
    QList<QueryItem> items;
    if (!query || query->isEmpty())
        return items;
    for (const QStringView item : QStringView(*query).split(u'&')) {
        // Splits at the first "=", so "a=b=c" gives the value "b=c". An item without "=" has no
        // value at all, and a "+" stays a plus sign.
        const auto equals = item.indexOf(u'=');
        if (equals < 0)
            items.append({decoded(item), std::nullopt});
        else
            items.append({decoded(item.left(equals)), decoded(item.mid(equals + 1))});
    }
    return items;
}

std::optional<QString> LinkComponents::queryValue(const QString &name) const
{
    // The first item of that name decides, even when it has no value: "inc&inc=5" gives nothing.
    for (const auto &item : queryItems()) {
        if (item.name == name)
            return item.value;
    }
    return std::nullopt;
}

// Host and path are encoded afresh from their decoded form, while the query is added as stored,
// since encoding it again would turn "%" into "%25". What parse() dropped (user information, port,
// fragment) does not come back.
QString LinkComponents::toString() const
{
    QString text;
    if (!scheme.isEmpty())
        text += scheme + u':';
    if (host)
        text += QStringLiteral("//") + QString::fromLatin1(QUrl::toPercentEncoding(*host, "-._~!$&'()*+,;="));
    text += QString::fromLatin1(QUrl::toPercentEncoding(path, "/-._~!$&'()*+,;=:@"));
    if (query)
        text += u'?' + *query;
    return text;
}

} // namespace quellix
