#pragma once

#include "model/AnyCodable.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Path;
class Value;
}

// Formatting applied to a run of rich text. Carried and compared, never interpreted.
struct TextMark {
    QString type;                        // "type", required: the one required key of a rich-text tree
    std::optional<AnyCodableMap> attrs;  // "attrs"

    bool operator==(const TextMark &) const = default;

    static TextMark fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
