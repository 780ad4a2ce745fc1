/*
 * Builds the statuses, incidents and events that view tests start from, with defaults for what a
 * test does not care about. Statuses and incidents are filled in directly, while an event is put
 * together as JSON and decoded.
 */
#pragma once

#include "model/Event.h"
#include "model/Incident.h"
#include "model/JsonDecode.h"
#include "support/JsonFixtures.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quellix::test {

inline IncidentStatus makeStatus(const QString &id, const QString &name, const QString &category = QStringLiteral("active"))
{
    IncidentStatus status;
    status.id = id;
    status.name = name;
    status.category = category;
    return status;
}

// An empty name is replaced by one made from the id: "i1" gives reference "INC-i1" and name
// "Incident i1".
inline Incident makeIncident(const QString &id, const IncidentStatus &status, const QString &name = {},
                             std::optional<qint64> bucketedRank = std::nullopt)
{
    Incident incident;
    incident.id = id;
    incident.reference = QStringLiteral("INC-") + id;
    incident.name = name.isEmpty() ? QStringLiteral("Incident ") + id : name;
    incident.incidentStatus = status;
    // Without a rank the incident has no severity at all. Rank 2 gives "sev 2", while the severity
    // id is the same for all ranks.
    if (bucketedRank) {
        Severity severity;
        severity.id = QStringLiteral("sev");
        severity.name = QStringLiteral("sev %1").arg(*bucketedRank);
        severity.bucketedRank = bucketedRank;
        incident.severity = severity;
    }
    return incident;
}

// An event decoded from the tool's JSON form; id and timestamps filled in when missing.
inline Event makeEvent(const QString &type, const QJsonObject &content = {}, const QString &id = QStringLiteral("E1"))
{
    QJsonObject object{{"id", id}, {"type", type}, {"occurred_at", "2024-05-01T10:00:00Z"},
                       {"associated_users", QJsonObject()}, {"content", content}};
    return json::decodeValue<Event>(object);
}

} // namespace quellix::test
