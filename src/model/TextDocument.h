#pragma once

#include "model/TextNode.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Path;
class Value;
}

// Rich text carried twice: as a node tree and as markdown. Only the markdown is ever shown.
struct TextDocument {
    std::optional<TextNode> textNode;  // "text_node"
    std::optional<QString> markdown;   // "markdown"

    bool operator==(const TextDocument &) const = default;

    static TextDocument fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
