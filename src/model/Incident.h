#pragma once

#include "model/IncidentRoleAssignment.h"
#include "model/IncidentStatus.h"
#include "model/IncidentType.h"
#include "model/IncidentUser.h"
#include "model/Severity.h"
#include "model/TextDocument.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Path;
class Value;
}

// One incident as the tool reports it. Identified by `id`; equality covers every member.
// Links stay text: they are never parsed or checked here.
struct Incident {
    QString id;                                    // "id"
    qint64 externalId = 0;                         // "external_id"
    QString name;                                  // "name", the title
    QString reference;                             // "reference", short display reference
    std::optional<TextDocument> summary;           // "summary"
    QString visibility;                            // "visibility", carried as received
    QString statusCategory;                        // "status_category"
    std::optional<Severity> severity;              // "severity"
    IncidentStatus incidentStatus;                 // "incident_status", the current status
    std::optional<IncidentType> incidentType;      // "incident_type"
    std::optional<QString> slackChannelURL;        // "slack_channel_url"
    std::optional<QString> metaSummary;            // "meta_summary", plain text, preferred for display
    std::optional<QString> permalink;              // "permalink"
    std::optional<QString> callURL;                // "call_url"
    std::optional<QString> msTeamsChannelURL;      // "ms_teams_channel_url"
    std::optional<QList<IncidentRoleAssignment>> incidentRoleAssignments;  // "incident_role_assignments"

    // `metaSummary` when present (even empty), else the summary's markdown, else absent.
    std::optional<QString> displaySummary() const;
    // "<Severity> • <Status> • <Type>": severity and status names capitalised, the type's name
    // unchanged; absent severity or type leave out their part, empty names keep theirs.
    QString subtitleText() const;
    // The assignee of the first "lead" role that has one.
    std::optional<IncidentUser> leadAssignee() const;

    bool operator==(const Incident &) const = default;

    static Incident fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
