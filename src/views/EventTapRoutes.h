#pragma once

#include "model/Event.h"
#include "model/Incident.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace quellix {

// How the island's expanded event and hypothesis cards draw their badge and answer a click,
// as data: the widgets only carry these decisions out.
namespace EventTapRoutes {

enum class BadgeKind { avatar, callProvider, fullColourIcon, tile };

// The first that applies: the actor's avatar, a call provider's logo, the type's full-colour
// icon, else the type's icon on a tile.
BadgeKind badgeKind(const Event &event);

// The asset of a call provider (exact, case-sensitive), else none.
std::optional<QString> callProviderAsset(const QString &provider);
// The asset the call-provider badge draws: the provider's, else "call-provider-fallback".
QString callProviderBadgeAsset(const QString &provider);

struct Route {
    enum class Kind { openSlackChannel, openWeb, showDetail };
    Kind kind = Kind::showDetail;
    QUrl url;  // for the two openers

    bool operator==(const Route &) const = default;
};

// The expanded event: the event's own link (Slack channel opener for a Slack channel link, the
// web opener otherwise), else the incident's detail.
Route eventRoute(const Event &event, const Incident &incident);

// The hypothesis card: the incident's Slack channel, then its page, then its detail; a link
// that does not parse falls through to the next.
Route hypothesisRoute(const Incident &incident);

} // namespace EventTapRoutes

} // namespace quellix
