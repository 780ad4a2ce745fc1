#pragma once

#include "model/AnyCodable.h"
#include "model/Team.h"

#include <QList>
#include <optional>

namespace quellix {

// What "list-teams-json" prints.
struct ListTeamsResponse {
    QList<Team> teams;                            // "teams", required
    std::optional<AnyCodableMap> paginationMeta;  // "pagination_meta"; nothing reads it

    bool operator==(const ListTeamsResponse &) const = default;
    static ListTeamsResponse fromJson(const QJsonValue &v, const QString &path);
};

} // namespace quellix
