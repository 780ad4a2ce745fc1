#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace quellix {

// The incident list's filter: a team, the incidents a user participates in, those a user
// leads (holds a role in), or all.
class IncidentTeamFilter {
public:
    struct Team {
        QString id;
        bool operator==(const Team &) const = default;
    };
    struct Participant {
        QString userID;
        bool operator==(const Participant &) const = default;
    };
    struct Lead {
        QString roleID;
        QString userID;
        bool operator==(const Lead &) const = default;
    };
    struct None {
        bool operator==(const None &) const = default;
    };

    IncidentTeamFilter() : m_value(None{}) {}
    static IncidentTeamFilter team(QString id) { return IncidentTeamFilter(Team{std::move(id)}); }
    static IncidentTeamFilter participant(QString userID) { return IncidentTeamFilter(Participant{std::move(userID)}); }
    static IncidentTeamFilter lead(QString roleID, QString userID)
    {
        return IncidentTeamFilter(Lead{std::move(roleID), std::move(userID)});
    }
    static IncidentTeamFilter none() { return IncidentTeamFilter(); }

    const std::variant<Team, Participant, Lead, None> &value() const { return m_value; }

    // "team", "participating", "leading" or "all".
    QString kind() const;
    // The team id of the team case, none otherwise.
    std::optional<QString> teamID() const;
    // The flags this filter adds to a list request.
    QStringList arguments() const;

    bool operator==(const IncidentTeamFilter &) const = default;

private:
    template <typename T>
    explicit IncidentTeamFilter(T v) : m_value(std::move(v)) {}
    std::variant<Team, Participant, Lead, None> m_value;
};

} // namespace quellix
