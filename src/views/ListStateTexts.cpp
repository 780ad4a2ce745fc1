/*
 * Picks the wording of the empty list and decides whether the "View all incidents" link belongs to
 * it. Both functions share one test for a running search, which takes precedence over the filter.
 */
#include "views/ListStateTexts.h"

namespace quellix::ListStateTexts {

namespace {
bool hasQuery(const std::optional<QString> &query)
{
    // An empty string counts as no search, the same as a missing one.
    return query && !query->isEmpty();
}
} // namespace

QString emptyText(const IncidentTeamFilter &filter, const std::optional<QString> &teamName,
                  const std::optional<QString> &query)
{
    if (hasQuery(query))
        return QStringLiteral("No matches for \u2018%1\u2019").arg(*query);
    struct Wording {
        // Holding a reference is fine because the visitor lives only for the std::visit call
        // below.
        const std::optional<QString> &teamName;
        QString operator()(const IncidentTeamFilter::Team &) const
        {
            return teamName ? QStringLiteral("No active incidents for the \u2018%1\u2019 team").arg(*teamName)
                            : QStringLiteral("No active incidents for this team");
        }
        QString operator()(const IncidentTeamFilter::Participant &) const
        {
            return QStringLiteral("You're not a part of any active incidents");
        }
        QString operator()(const IncidentTeamFilter::Lead &) const
        {
            return QStringLiteral("You're not leading any active incidents");
        }
        QString operator()(const IncidentTeamFilter::None &) const
        {
            return QStringLiteral("There are no active incidents");
        }
    };
    // The visitor needs an overload for each filter alternative; adding one without wording fails
    // to compile.
    return std::visit(Wording{teamName}, filter.value());
}

bool showsViewAll(const IncidentTeamFilter &filter, const std::optional<QString> &query)
{
    return !std::holds_alternative<IncidentTeamFilter::None>(filter.value()) && !hasQuery(query);
}

} // namespace quellix::ListStateTexts
