#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quellix {

// A person as the service reports them inside incidents (role assignees).
struct IncidentUser {
    QString id;                        // "id"
    QString name;                      // "name", display name
    std::optional<QString> email;      // "email"
    std::optional<QString> avatarURL;  // "avatar_url"

    bool operator==(const IncidentUser &) const = default;

    static IncidentUser fromJson(const QJsonValue &v, const QString &path);
    QJsonObject toJson() const;
};

} // namespace quellix
