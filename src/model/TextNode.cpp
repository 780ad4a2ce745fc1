/*
 * Converts a tree node to and from JSON, children included: `content` holds further nodes of this
 * same type, so the depth of the work follows the depth of the tree.
 */
#include "model/TextNode.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

// Member-wise in declaration order; defined here because the type is recursive.
bool TextNode::operator==(const TextNode &other) const = default;

TextNode TextNode::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    TextNode node;
    node.type = r.optional<QString>("type"_L1);
    node.attrs = r.optional<AnyCodableMap>("attrs"_L1);
    // Absent and empty stay distinct here and for `content`: a node without marks compares unequal
    // to one whose marks are an empty list.
    node.marks = r.optional<QList<TextMark>>("marks"_L1);
    node.content = r.optional<QList<TextNode>>("content"_L1);
    node.text = r.optional<QString>("text"_L1);
    return node;
}

QJsonObject TextNode::toJson() const
{
    return json::ObjectWriter()
        .put("type"_L1, type)
        .put("attrs"_L1, attrs)
        .put("marks"_L1, marks)
        .put("content"_L1, content)
        .put("text"_L1, text)
        .object();
}

} // namespace quellix
