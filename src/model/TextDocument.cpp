/*
 * Converts a two-part document to and from JSON. The parts are read independently, so either may
 * be missing, and neither is derived from or checked against the other.
 */
#include "model/TextDocument.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

TextDocument TextDocument::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    TextDocument doc;
    doc.textNode = r.optional<TextNode>("text_node"_L1);
    doc.markdown = r.optional<QString>("markdown"_L1);
    return doc;
}

QJsonObject TextDocument::toJson() const
{
    return json::ObjectWriter().put("text_node"_L1, textNode).put("markdown"_L1, markdown).object();
}

} // namespace quellix
