#pragma once

#include "model/AnyCodable.h"
#include "model/Team.h"

#include <QList>
#include <optional>

namespace quellix {

namespace json {
class Value;
} // namespace json

// What "list-teams-json" prints.
struct ListTeamsResponse {
    QList<Team> teams;                            // "teams", required
    std::optional<AnyCodableMap> paginationMeta;  // "pagination_meta"; nothing reads it

    bool operator==(const ListTeamsResponse &) const = default;
    static ListTeamsResponse fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
