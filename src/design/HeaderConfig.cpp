/*
 * Derives a header title's reference text, animation identity and flame mark from its kind alone,
 * and packs an incident's links for the header.
 */
#include "design/HeaderConfig.h"

namespace quellix {

IncidentHeaderActions IncidentHeaderActions::fromIncident(const Incident &incident)
{
    // Filled in declaration order; both links share one type, so swapping those fields would still
    // compile.
    return {incident.id, incident.slackChannelURL, incident.msTeamsChannelURL, incident};
}

std::optional<QString> HeaderConfig::TitleStyle::incidentRefText() const
{
    if (kind == Kind::incidentReference || kind == Kind::copyableReference)
        return value;
    return std::nullopt;
}

QString HeaderConfig::animationIdentity() const
{
    switch (title.kind) {
    case TitleStyle::Kind::incidentReference:
    case TitleStyle::Kind::copyableReference: return QStringLiteral("incidentRef");
    case TitleStyle::Kind::flameWithText: return QStringLiteral("flameText");
    // A changed text gives a new identity, while a changed reference keeps its own.
    case TitleStyle::Kind::text: return QStringLiteral("text-") + title.value;
    case TitleStyle::Kind::none: return QStringLiteral("none");
    }
    return QStringLiteral("none");
}

bool HeaderConfig::hasFlame() const
{
    return title.kind == TitleStyle::Kind::incidentReference || title.kind == TitleStyle::Kind::copyableReference
        || title.kind == TitleStyle::Kind::flameWithText;
}

} // namespace quellix
