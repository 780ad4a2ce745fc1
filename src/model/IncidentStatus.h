#pragma once

#include "model/TextDocument.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Path;
class Value;
}

// An incident status. `category` is an open vocabulary: any string decodes, and the derived
// values give their fallback for one they do not recognise. Recognised, in the app's order:
// "triage", "active", "post-incident", "closed", "merged", "declined", "canceled", "paused".
struct IncidentStatus {
    QString id;                               // "id"
    QString name;                             // "name", display name
    std::optional<TextDocument> description;  // "description"
    QString category;                         // "category"
    std::optional<qint64> rank;               // "rank", order within a category; absent sorts last

    // The status icon's image name, chosen by `category` (exact comparison).
    QString iconName() const;
    // Sort position of the status's section, by `category`: 1..8 in the order above, else 99.
    int categorySortKey() const;

    bool operator==(const IncidentStatus &) const = default;

    static IncidentStatus fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
