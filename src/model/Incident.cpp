/*
 * Converts an incident between JSON and its struct, and derives the few texts and the lead person
 * that a display needs. Decoding is all or nothing: a bad member, even deep inside a role
 * assignment, throws and no partly filled Incident gets out. The derived values are worked out
 * afresh on each call from the decoded members, so nothing has to be refreshed when a member
 * changes.
 */
#include "model/Incident.h"

#include "base/Capitalized.h"
#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace quellix {

std::optional<QString> Incident::displaySummary() const
{
    if (metaSummary)
        return metaSummary;
    // A summary document that carries no markdown counts as no summary at all.
    if (summary && summary->markdown)
        return summary->markdown;
    return std::nullopt;
}

QString Incident::subtitleText() const
{
    QStringList parts;
    if (severity)
        parts.append(capitalized(severity->name));
    // Added without a test because decoding requires a status, so the subtitle has at least this
    // one part. With no severity and a type "Security", the result is the status, one bullet and
    // "Security".
    parts.append(capitalized(incidentStatus.name));
    if (incidentType)
        parts.append(incidentType->name);
    return parts.join(u" \u2022 "_s);
}

std::optional<IncidentUser> Incident::leadAssignee() const
{
    if (!incidentRoleAssignments)
        return std::nullopt;
    for (const IncidentRoleAssignment &assignment : *incidentRoleAssignments) {
        // An assignment whose role type is absent compares unequal to "lead" and is passed over. A
        // lead role nobody holds does not end the search, so a later lead with an assignee is
        // still found.
        if (assignment.role.roleType == u"lead"_s && assignment.assignee)
            return assignment.assignee;
    }
    return std::nullopt;
}

// Keys are read in the tool's coding-key order, so the first failure reported is the
// first one in that order.
Incident Incident::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    Incident incident;
    incident.id = r.required<QString>("id"_L1);
    incident.name = r.required<QString>("name"_L1);
    incident.reference = r.required<QString>("reference"_L1);
    incident.summary = r.optional<TextDocument>("summary"_L1);
    incident.visibility = r.required<QString>("visibility"_L1);
    incident.severity = r.optional<Severity>("severity"_L1);
    incident.permalink = r.optional<QString>("permalink"_L1);
    // Must be a JSON number with an integral value: 42 and 42.0 both decode, the string "42"
    // fails.
    incident.externalId = r.required<qint64>("external_id"_L1);
    incident.statusCategory = r.required<QString>("status_category"_L1);
    incident.incidentStatus = r.required<IncidentStatus>("incident_status"_L1);
    incident.incidentType = r.optional<IncidentType>("incident_type"_L1);
    incident.slackChannelURL = r.optional<QString>("slack_channel_url"_L1);
    incident.metaSummary = r.optional<QString>("meta_summary"_L1);
    incident.callURL = r.optional<QString>("call_url"_L1);
    incident.msTeamsChannelURL = r.optional<QString>("ms_teams_channel_url"_L1);
    // A missing or null list stays absent, distinct from an empty one; the two compare unequal
    // although leadAssignee() gives none for both.
    incident.incidentRoleAssignments = r.optional<QList<IncidentRoleAssignment>>("incident_role_assignments"_L1);
    return incident;
}

QJsonObject Incident::toJson() const
{
    // Writes the same keys that fromJson reads, so a key renamed or added in one has to change in
    // the other.
    return json::ObjectWriter()
        .put("id"_L1, id)
        .put("name"_L1, name)
        .put("reference"_L1, reference)
        .put("summary"_L1, summary)
        .put("visibility"_L1, visibility)
        .put("severity"_L1, severity)
        .put("permalink"_L1, permalink)
        .put("external_id"_L1, externalId)
        .put("status_category"_L1, statusCategory)
        .put("incident_status"_L1, incidentStatus)
        .put("incident_type"_L1, incidentType)
        .put("slack_channel_url"_L1, slackChannelURL)
        .put("meta_summary"_L1, metaSummary)
        .put("call_url"_L1, callURL)
        .put("ms_teams_channel_url"_L1, msTeamsChannelURL)
        .put("incident_role_assignments"_L1, incidentRoleAssignments)
        .object();
}

} // namespace quellix
