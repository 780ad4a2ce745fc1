#pragma once

#include "model/EscalationCreator.h"
#include "model/EscalationPriority.h"
#include "model/Incident.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace quellix {

namespace json {
class Path;
class Value;
}

// One page addressed to the signed-in user. Two escalations are equal exactly when their ids
// are: a refreshed copy of the same page compares equal to the old one. Timestamps stay text.
struct Escalation {
    QString id;                                          // "id"
    QString title;                                       // "title"
    QString status;                                      // "status"
    QString createdAt;                                   // "created_at"
    QString updatedAt;                                   // "updated_at"
    EscalationCreator creator;                           // "creator"
    std::optional<QString> sourceType;                   // "source_type"
    std::optional<QString> description;                  // "description"
    std::optional<EscalationPriority> priority;          // "priority"
    std::optional<QStringList> currentlyPaging;          // "currently_paging"
    std::optional<QString> escalationPathName;           // "escalation_path_name"
    std::optional<QString> latestActionDescription;      // "latest_action_description"
    std::optional<QString> latestActionAt;               // "latest_action_at"
    std::optional<EscalationCreator> latestActionActor;  // "latest_action_actor"
    std::optional<bool> canAcknowledge;                  // "can_acknowledge"; only an explicit true counts
    QString urgency;                                     // "urgency"
    std::optional<QString> incidentId;                   // "incident_id"
    std::optional<Incident> incident;                    // "incident", the linked incident
    std::optional<QString> permalink;                    // "permalink"

    // The linked incident's reference, else the escalation's own title.
    QString displayTitle() const;
    // The linked incident's name, else absent.
    std::optional<QString> displaySubtitle() const;
    // True exactly when the incident record is present (an id alone does not count).
    bool isIncidentLinked() const;
    // `incidentId`, else the linked incident's id, else absent.
    std::optional<QString> effectiveIncidentId() const;
    // `permalink` parsed as a URL; absent when missing, empty or not a valid URL.
    std::optional<QUrl> permalinkURL() const;
    // Whether the badge row shows: a priority, a path name, or at least two people paged.
    bool hasAnyBadge() const;
    // The sentence naming who paged the user.
    QString creatorText() const;

    bool operator==(const Escalation &other) const { return id == other.id; }

    static Escalation fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
