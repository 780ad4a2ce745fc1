/*
 * Answers questions about a filter by looking at which alternative its variant holds: a name for
 * it, the team id if there is one, and the tool arguments that apply it.
 */
#include "core/IncidentTeamFilter.h"

namespace quellix {

namespace {
// Merges several lambdas into one visitor; with no catch-all among them, an alternative added to
// the variant without a matching lambda stops the build.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
} // namespace

QString IncidentTeamFilter::kind() const
{
    return std::visit(Overloaded{
                          [](const Team &) { return QStringLiteral("team"); },
                          [](const Participant &) { return QStringLiteral("participating"); },
                          [](const Lead &) { return QStringLiteral("leading"); },
                          [](const None &) { return QStringLiteral("all"); },
                      },
                      m_value);
}

std::optional<QString> IncidentTeamFilter::teamID() const
{
    if (auto *t = std::get_if<Team>(&m_value))
        return t->id;
    return std::nullopt;
}

QStringList IncidentTeamFilter::arguments() const
{
    // Flag and value are separate list elements: a Lead with role r1 and user u1 gives --role-id,
    // r1, --role-user-id, u1. None gives an empty list, so no restriction is passed.
    return std::visit(Overloaded{
                          [](const Team &t) { return QStringList{QStringLiteral("--team-id"), t.id}; },
                          [](const Participant &p) {
                              return QStringList{QStringLiteral("--participant-user-id"), p.userID};
                          },
                          [](const Lead &l) {
                              return QStringList{QStringLiteral("--role-id"), l.roleID, QStringLiteral("--role-user-id"),
                                                 l.userID};
                          },
                          [](const None &) { return QStringList{}; },
                      },
                      m_value);
}

} // namespace quellix
