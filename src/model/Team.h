#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

namespace quellix {

namespace json {
class Path;
class Value;
}

// A team from the list of teams; serves the incident filter. Identified by `id`.
struct Team {
    QString id;    // "id"
    QString name;  // "name"

    bool operator==(const Team &) const = default;

    static Team fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

// Feeds `id`, then `name`: equal teams hash equally.
inline size_t qHash(const Team &team, size_t seed = 0) noexcept
{
    return qHashMulti(seed, team.id, team.name);
}

} // namespace quellix
