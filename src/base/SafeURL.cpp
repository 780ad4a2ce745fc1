/*
 * Checks a URL against the rule for its kind and only then passes it to the desktop's opener. The
 * functions for particular apps do not open anything themselves: they choose between openAppScheme
 * and openWeb, which apply their own checks again. A link meant for an app can therefore fall back
 * to the web without skipping the https rule. Refusals are logged and, except in openAppScheme,
 * not reported to the caller.
 */
#include "base/SafeURL.h"

#include "base/LoggerFactory.h"
#include "base/LoopbackHost.h"
#include "platform/UrlOpener.h"

#include <QUrlQuery>


namespace quellix {

namespace {

const OLogger &safeUrlLog()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("url-safety"));
    return logger;
}

// Log lines get the scheme alone, so hosts, paths and query values, which may hold private data,
// stay out of the log. A URL without a scheme shows as "nil".
QString schemeForLog(const QUrl &url)
{
    return url.scheme().isEmpty() ? QStringLiteral("nil") : url.scheme();
}

// The first value of the named query item; none when the item is missing or empty.
std::optional<QString> firstValue(const QUrlQuery &query, const QString &name)
{
    // Values come back decoded, so a caller that builds a new link must encode them again. The
    // first item with the name decides: "team=&team=T1" gives none, not "T1".
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        if (item.first == name)
            return item.second.isEmpty() ? std::nullopt : std::optional<QString>(item.second);
    }
    return std::nullopt;
}

// Hands the URL to the desktop; says so when the desktop has no handler for it.
bool openThroughDesktop(const QUrl &url)
{
    // A true result means only that the opener accepted the URL.
    if (platform::UrlOpener::instance().open(url))
        return true;
    safeUrlLog().info(QStringLiteral("No handler on this desktop for URL scheme: ") + schemeForLog(url));
    return false;
}

} // namespace

const QSet<QString> &SafeURL::allowedAppSchemes()
{
    static const QSet<QString> schemes{QStringLiteral("slack"), QStringLiteral("cursor"), QStringLiteral("claude"),
                                       QStringLiteral("msteams"), QStringLiteral("x-apple.systempreferences")};
    return schemes;
}

void SafeURL::openWeb(const QUrl &url)
{
    if (url.scheme().toLower() != QLatin1String("https")) {
        safeUrlLog().info(QStringLiteral("Blocked web URL with non-https scheme: ") + schemeForLog(url));
        return;
    }
    if (!url.isValid()) {
        safeUrlLog().info(QStringLiteral("Blocked invalid web URL"));
        return;
    }
    openThroughDesktop(url);
}

void SafeURL::openLocalService(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    // All three conditions must hold. Plain http is acceptable here because the host has to be a
    // loopback one, so the request stays on this machine.
    if (!url.isValid() || !isLoopbackHost(host) || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        safeUrlLog().info(QStringLiteral("Blocked local service URL: ") + schemeForLog(url));
        return;
    }
    openThroughDesktop(url);
}

bool SafeURL::openAppScheme(const QUrl &url)
{
    // The list holds lower-case schemes, so the scheme is lowered before the lookup. A new app
    // link needs its scheme added to that list, or it ends in the refusal below.
    if (allowedAppSchemes().contains(url.scheme().toLower()))
        return openThroughDesktop(url);
    safeUrlLog().info(QStringLiteral("Blocked app URL with disallowed scheme: ") + schemeForLog(url));
    return false;
}

void SafeURL::openSlackChannel(const QUrl &url)
{
    // An invalid URL still goes to openWeb, which refuses it and writes the log line.
    if (!url.isValid()) {
        openWeb(url);
        return;
    }
    const QUrlQuery query(url);
    const auto team = firstValue(query, QStringLiteral("team"));
    const auto channel = firstValue(query, QStringLiteral("channel"));
    if (!team || !channel) {
        openWeb(url);
        return;
    }
    // Encoded, so that a value cannot add or change parameters of the app link.
    const QString text = QStringLiteral("slack://channel?team=") + QString::fromLatin1(QUrl::toPercentEncoding(*team))
        + QStringLiteral("&id=") + QString::fromLatin1(QUrl::toPercentEncoding(*channel));
    const QUrl appLink(text, QUrl::StrictMode);
    // The handler is looked up before the app link is tried, because openAppScheme has no web
    // fallback: without this test, a desktop without the app would open nothing.
    if (!appLink.isValid() || !platform::UrlOpener::instance().hasHandler(QStringLiteral("slack"))) {
        openWeb(url);
        return;
    }
    openAppScheme(appLink);
}

void SafeURL::openTeamsChannel(const QUrl &url)
{
    if (url.scheme().toLower() == QLatin1String("msteams"))
        openAppScheme(url);
    else
        openWeb(url);
}

void SafeURL::openCursorDeepLink(const QUrl &deepLink, const QUrl &webFallback)
{
    // Both the scheme and an installed handler are needed for the app link. Otherwise the fallback
    // is used, and it must itself be https to open.
    if (deepLink.scheme().toLower() == QLatin1String("cursor")
        && platform::UrlOpener::instance().hasHandler(QStringLiteral("cursor"))) {
        openAppScheme(deepLink);
        return;
    }
    openWeb(webFallback);
}

void SafeURL::openSystemSettingsNotifications()
{
    openAppScheme(QUrl(QStringLiteral("x-apple.systempreferences:com.apple.Notifications-Settings.extension")));
}

} // namespace quellix
