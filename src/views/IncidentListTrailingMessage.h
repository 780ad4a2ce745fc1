#pragma once

#include "core/IncidentTeamFilter.h"

#include <QString>
#include <functional>
#include <optional>

namespace quellix {

// The message drawn below the incident list's sections: "loading", or the empty-state text
// worded by the filter, team and search (exactly the inputs of IncidentEmptyState).
struct IncidentListTrailingMessage {
    enum class Kind { empty, loading };
    Kind kind = Kind::loading;
    IncidentTeamFilter filter;
    std::optional<QString> teamName;
    std::optional<QString> query;
    std::function<void()> onViewAll;

    static IncidentListTrailingMessage loading() { return {}; }
    static IncidentListTrailingMessage empty(IncidentTeamFilter filter, std::optional<QString> teamName,
                                             std::optional<QString> query, std::function<void()> onViewAll)
    {
        return {Kind::empty, std::move(filter), std::move(teamName), std::move(query), std::move(onViewAll)};
    }

    // Same drawn message (the action is not compared).
    bool sameMessage(const IncidentListTrailingMessage &other) const
    {
        return kind == other.kind && filter == other.filter && teamName == other.teamName && query == other.query &&
               static_cast<bool>(onViewAll) == static_cast<bool>(other.onViewAll);
    }
};

} // namespace quellix
