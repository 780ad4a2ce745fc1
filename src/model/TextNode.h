#pragma once

#include "model/AnyCodable.h"
#include "model/TextMark.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Path;
class Value;
}

// One node of a rich-text tree, recursive through `content`. Every member is optional, so a
// node of any kind (even {}) decodes. The app keeps and compares the tree but never walks it.
struct TextNode {
    std::optional<QString> type;             // "type"
    std::optional<AnyCodableMap> attrs;      // "attrs"
    std::optional<QList<TextMark>> marks;    // "marks"
    std::optional<QList<TextNode>> content;  // "content", child nodes in document order
    std::optional<QString> text;             // "text"

    bool operator==(const TextNode &other) const;

    static TextNode fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
