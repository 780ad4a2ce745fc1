/*
 * Maps a web link of the service onto a link of the app's own scheme. The text overload parses and
 * hands the parts to the other one, which checks the host, the path prefix and then the action.
 */
#include "links/UniversalLinks.h"

#include "base/Constants.h"

#include <QUrl>

namespace quellix {

const QStringList &UniversalLinks::pathPrefixes()
{
    static const QStringList prefixes{QStringLiteral("/app_link/"), QStringLiteral("/desktop/action/")};
    return prefixes;
}

const QStringList &UniversalLinks::allowedHosts()
{
    static const QStringList hosts{QStringLiteral("pin"), QStringLiteral("show")};
    return hosts;
}

bool UniversalLinks::isServiceHost(const QString &host)
{
    // An empty service host matches nothing; otherwise a link with an empty authority would
    // compare equal to it.
    const QString service = QUrl(Constants::URL::apiEndpoint()).host();
    return !service.isEmpty() && host.compare(service, Qt::CaseInsensitive) == 0;
}

std::optional<LinkComponents> UniversalLinks::schemeURL(const LinkComponents &link)
{
    if (!link.host || !isServiceHost(*link.host))
        return std::nullopt;
    for (const QString &prefix : pathPrefixes()) {
        if (!link.rawPath.startsWith(prefix))
            continue;
        // Only the first segment after the prefix counts: "/app_link/open/x" gives "open/x", then
        // "open", which becomes "pin" below.
        QString action = link.rawPath.mid(prefix.size()).section(u'/', 0, 0);
        if (action.isEmpty())
            return std::nullopt;
        if (action == u"open")
            action = QStringLiteral("pin");
        if (!allowedHosts().contains(action))
            return std::nullopt;
        LinkComponents app;
        app.scheme = QStringLiteral("quellix");
        app.host = action;
        app.query = link.query;
        return app;
    }
    return std::nullopt;
}

std::optional<LinkComponents> UniversalLinks::schemeURL(const QString &link)
{
    const auto parts = LinkComponents::parse(link);
    if (!parts)
        return std::nullopt;
    return schemeURL(*parts);
}

} // namespace quellix
