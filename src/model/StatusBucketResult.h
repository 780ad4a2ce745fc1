#pragma once

#include "model/AnyCodable.h"
#include "model/Incident.h"

#include <QList>
#include <optional>

namespace quellix {

namespace json {
class Value;
} // namespace json

// One status's first page of incidents in "list-incidents-by-status-json".
struct StatusBucketResult {
    QList<Incident> incidents;                   // "incidents", required
    std::optional<AnyCodableMap> paginationMeta; // "pagination_meta", free-form paging data

    bool operator==(const StatusBucketResult &) const = default;
    static StatusBucketResult fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
