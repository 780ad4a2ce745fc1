#pragma once

#include "model/AnyCodable.h"
#include "model/Incident.h"
#include "model/IncidentStatus.h"

#include <QList>
#include <optional>

namespace quellix {

namespace json {
class Value;
} // namespace json

// What "list-incidents-json" prints: one page of incidents.
struct ListIncidentsResponse {
    QList<Incident> incidents;                               // "incidents", required
    std::optional<QList<IncidentStatus>> availableStatuses;  // "available_statuses"
    std::optional<AnyCodableMap> paginationMeta;             // "pagination_meta"

    bool operator==(const ListIncidentsResponse &) const = default;
    static ListIncidentsResponse fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
