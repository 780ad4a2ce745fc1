#pragma once

#include "model/IncidentStatus.h"
#include "model/StatusBucketResult.h"

#include <QList>
#include <QMap>
#include <optional>

namespace quellix {

namespace json {
class Value;
} // namespace json

// What "list-incidents-by-status-json" prints: one bucket per requested status, keyed by the
// status id, and the statuses offered for listing.
struct ListIncidentsByStatusResponse {
    std::optional<QList<IncidentStatus>> availableStatuses;  // "available_statuses"
    QMap<QString, StatusBucketResult> results;                // "results", required

    bool operator==(const ListIncidentsByStatusResponse &) const = default;
    static ListIncidentsByStatusResponse fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
