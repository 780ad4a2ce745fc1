#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Value;
} // namespace json

// The signed-in user as the tool reports it.
struct Identity {
    QString userId;                     // "user_id"
    QString organisationId;             // "organisation_id"
    QString organisationSlug;           // "organisation_slug"
    std::optional<QString> userEmail;   // "user_email"
    std::optional<QString> userState;   // "user_state", the seat type

    bool operator==(const Identity &) const = default;
    static Identity fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
