#pragma once

#include "core/IncidentTeamFilter.h"

#include <QString>
#include <optional>

namespace quellix {

// The words of the incident list's loading and empty states.
namespace ListStateTexts {

inline const QString loading = QStringLiteral("Checking for incidents...");
inline const QString viewAll = QStringLiteral("View all incidents");

// Worded by the search first, then by the filter (and the team's name when known).
QString emptyText(const IncidentTeamFilter &filter, const std::optional<QString> &teamName,
                  const std::optional<QString> &query);

// The "View all incidents" link: only for a filter other than "all", and never during a search.
bool showsViewAll(const IncidentTeamFilter &filter, const std::optional<QString> &query);

} // namespace ListStateTexts

} // namespace quellix
