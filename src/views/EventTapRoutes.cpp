/*
 * Turns events and incidents into plain values, namely a badge kind, an asset name or a route,
 * without touching a widget. Where several answers could apply, the checks run in order of
 * preference and the first match returns, so reordering them changes what the cards show and open.
 */
#include "views/EventTapRoutes.h"

namespace quellix::EventTapRoutes {

BadgeKind badgeKind(const Event &event)
{
    // An event that uses an avatar and also names a call provider gets the avatar.
    if (event.usesAvatar())
        return BadgeKind::avatar;
    if (event.callProvider())
        return BadgeKind::callProvider;
    if (event.type.metadata().iconIsFullColour)
        return BadgeKind::fullColourIcon;
    return BadgeKind::tile;
}

std::optional<QString> callProviderAsset(const QString &provider)
{
    if (provider == QLatin1String("google_meet"))
        return QStringLiteral("call-provider-google-meet");
    if (provider == QLatin1String("zoom"))
        return QStringLiteral("call-provider-zoom");
    if (provider == QLatin1String("microsoft_teams_online_meetings"))
        return QStringLiteral("call-provider-microsoft-teams");
    if (provider == QLatin1String("webex"))
        return QStringLiteral("call-provider-webex");
    return std::nullopt;
}

QString callProviderBadgeAsset(const QString &provider)
{
    // For example, "zoom" gives its own logo, while "Zoom" matches nothing above and gives the
    // fallback.
    return callProviderAsset(provider).value_or(QStringLiteral("call-provider-fallback"));
}

Route eventRoute(const Event &event, const Incident &incident)
{
    const auto link = event.resourceLink(incident);
    // A default Route is showDetail with an empty URL.
    if (!link)
        return {};
    return {link->isSlack ? Route::Kind::openSlackChannel : Route::Kind::openWeb, link->url};
}

namespace {
std::optional<QUrl> parsed(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // Strict mode rejects malformed text, such as a raw space in the path, where the tolerant
    // default would repair it. A rejected link lets the caller try its next choice.
    QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}
} // namespace

Route hypothesisRoute(const Incident &incident)
{
    if (auto slack = parsed(incident.slackChannelURL))
        return {Route::Kind::openSlackChannel, *slack};
    if (auto page = parsed(incident.permalink))
        return {Route::Kind::openWeb, *page};
    return {};
}

} // namespace quellix::EventTapRoutes
