#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Path;
class Value;
}

// A person who raised a page.
struct CreatorUser {
    QString email;                     // "email"
    QString name;                      // "name"
    std::optional<QString> avatarURL;  // "avatar_url"

    bool operator==(const CreatorUser &) const = default;
    static CreatorUser fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

// An alert that raised a page; `sourceType` names the monitoring tool.
struct CreatorAlert {
    QString title;                      // "title"
    std::optional<QString> sourceType;  // "source_type"

    bool operator==(const CreatorAlert &) const = default;
    static CreatorAlert fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

// A workflow that raised a page.
struct CreatorWorkflow {
    QString name;  // "name"

    bool operator==(const CreatorWorkflow &) const = default;
    static CreatorWorkflow fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

// Who or what raised a page; any of the three may be missing, all of them too.
struct EscalationCreator {
    std::optional<CreatorAlert> alert;        // "alert"
    std::optional<CreatorUser> user;          // "user"
    std::optional<CreatorWorkflow> workflow;  // "workflow"

    bool operator==(const EscalationCreator &) const = default;
    static EscalationCreator fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
