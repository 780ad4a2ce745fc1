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

// An incident's severity.
struct Severity {
    QString id;                                // "id"
    QString name;                              // "name", display name
    std::optional<TextDocument> description;   // "description"
    qint64 rank = 0;                           // "rank", the service's ordering value
    std::optional<qint64> bucketedRank;        // "bucketed_rank", 1 low .. 4 critical

    // The severity icon's image name, chosen by `bucketedRank` alone.
    QString iconName() const;

    bool operator==(const Severity &) const = default;

    static Severity fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
