/*
 * Gives access to the data a page carries and derives its size and footer from the kind alone.
 * Kind and payload are set together by the factories, so an accessor must match the kind the
 * content was built with.
 */
#include "island/ContentType.h"

namespace quellix {

IncidentHeaderInfo::IncidentHeaderInfo(const Incident &from)
    : id(from.id)
    , reference(from.reference)
    , slackChannelURL(from.slackChannelURL)
    , msTeamsChannelURL(from.msTeamsChannelURL)
    , permalink(from.permalink)
    , incident(from)
{
}

IncidentHeaderActions IncidentHeaderInfo::headerActions() const
{
    return IncidentHeaderActions{id, slackChannelURL, msTeamsChannelURL, incident};
}

// Event pages hold the incident beside the event, detail pages inside the header info, and pinning
// directly. For other kinds the last std::get throws std::bad_variant_access.
const Incident &ContentType::incident() const
{
    if (const auto *payload = std::get_if<EventPayload>(&m_payload))
        return payload->incident;
    if (const auto *info = std::get_if<IncidentHeaderInfo>(&m_payload))
        return info->incident;
    return std::get<Incident>(m_payload);
}

QSizeF ContentType::preferredSize() const
{
    switch (m_kind) {
    case Kind::incidentDetail:
    case Kind::incidentDetailExpanded: return {562, 400};
    case Kind::escalationPrompt: return {562, 380};
    case Kind::testNotification:
    case Kind::eventExpanded: return {562, 240};
    case Kind::pinning: return {440, 60};
    case Kind::incidents: return {562, 340};
    case Kind::menu: return {562, 320};
    case Kind::terminalSettings: return {562, 440};
    case Kind::displaySelection: return {562, 200};
    case Kind::mcpHelp: return {562, 320};
    case Kind::updateSettings: return {562, 160};
    case Kind::welcome: return {562, 200};
    }
    // A kind without a case above would get the invalid default size, -1 by -1.
    return {};
}

bool ContentType::hasFooter() const
{
    return m_kind == Kind::escalationPrompt || m_kind == Kind::eventExpanded || m_kind == Kind::terminalSettings;
}

} // namespace quellix
