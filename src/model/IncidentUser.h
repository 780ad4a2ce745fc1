#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Path;
class Value;
}

// A person as the service reports them inside incidents (role assignees).
struct IncidentUser {
    QString id;                        // "id"
    QString name;                      // "name", display name
    std::optional<QString> email;      // "email"
    std::optional<QString> avatarURL;  // "avatar_url"

    bool operator==(const IncidentUser &) const = default;

    static IncidentUser fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
