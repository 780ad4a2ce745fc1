#pragma once

#include <QJsonObject>
#include <QString>

namespace quellix {

namespace json {
class Path;
class Value;
}

// An escalation's priority, kept by name: the app knows no fixed set of priorities.
struct EscalationPriority {
    QString name;  // "name"

    bool operator==(const EscalationPriority &) const = default;
    static EscalationPriority fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
