#pragma once

#include "model/IncidentRole.h"
#include "model/IncidentUser.h"

#include <QJsonObject>
#include <optional>

namespace quellix {

namespace json {
class Path;
class Value;
}

// Who holds one role of an incident; `assignee` is absent while nobody does.
struct IncidentRoleAssignment {
    IncidentRole role;                     // "role"
    std::optional<IncidentUser> assignee;  // "assignee"

    bool operator==(const IncidentRoleAssignment &) const = default;

    static IncidentRoleAssignment fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
