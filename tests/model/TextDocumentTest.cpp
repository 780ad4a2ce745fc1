/*
 * Checks how rich text, given as markdown, as a node tree or both, decodes from JSON and compares.
 * Small inline documents cover absent members and equality, while the full incident fixture covers
 * a real tree and the paths reported for faults inside it.
 */
#include "model/Incident.h"
#include "model/JsonDecode.h"
#include "model/TextDocument.h"
#include "support/JsonFixtures.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;

TEST(TextDocumentTest, EveryMemberIsOptional)
{
    const TextNode empty = json::decodeDocument<TextNode>("{}");
    EXPECT_EQ(empty, TextNode{});
    // Each member must be unset, not merely empty, since equality tells the two apart.
    EXPECT_FALSE(empty.type || empty.attrs || empty.marks || empty.content || empty.text);

    EXPECT_EQ(json::decodeDocument<TextDocument>("{}"), TextDocument{});
    const auto markdownOnly = json::decodeDocument<TextDocument>(R"({"markdown":"*hi*"})");
    EXPECT_EQ(markdownOnly.markdown, u"*hi*"_s);
    EXPECT_FALSE(markdownOnly.textNode);
    // The empty object inside content still counts as a child node, hence the size of 1 below.
    const auto treeOnly = json::decodeDocument<TextDocument>(R"({"text_node":{"type":"doc","content":[{}]}})");
    EXPECT_FALSE(treeOnly.markdown);
    ASSERT_TRUE(treeOnly.textNode && treeOnly.textNode->content);
    EXPECT_EQ(treeOnly.textNode->content->size(), 1);
}

TEST(TextDocumentTest, TreeIsCarriedWithAttributesAndMarks)
{
    // The references below point into this incident, so it has to stay alive for the whole test.
    const Incident incident = json::decodeValue<Incident>(test::fixtureJson(u"incidents/incident-full.json"_s));
    ASSERT_TRUE(incident.summary && incident.summary->textNode);
    const TextNode &paragraph = incident.summary->textNode->content->at(0);
    EXPECT_EQ(paragraph.attrs->value(u"indent"_s), AnyCodable::fromInt(0));
    EXPECT_EQ(paragraph.attrs->value(u"align"_s), AnyCodable::null());
    const TextNode &run = paragraph.content->at(1);
    EXPECT_EQ(run.text, u"502"_s);
    ASSERT_EQ(run.marks->size(), 2);
    // A mark without attributes has them unset, while the link target of the next mark sits in its
    // attrs.
    EXPECT_EQ(run.marks->at(0), (TextMark{u"bold"_s, std::nullopt}));
    EXPECT_EQ(run.marks->at(1).attrs->value(u"href"_s), AnyCodable::fromString(u"https://status.example.com"_s));
}

// A fault inside the tree fails the document, and with it the incident, status or severity
// that holds it, although the document itself is optional there.
TEST(TextDocumentTest, FaultInsideTheTreeFailsTheOwner)
{
    const QJsonValue incident = test::fixtureJson(u"incidents/incident-full.json"_s);
    // The text run with two marks that the previous test reads; the mark cases below index into
    // it, so they depend on the fixture keeping this shape.
    const QString run = u"summary/text_node/content/0/content/1"_s;
    // One change to the fixture and its expected outcome. The path uses slashes and bare indexes,
    // the failure uses the decoder's notation: marks/0/type under the run is reported as
    // marks[0].type. An unset value differs from QJsonValue::Null, which puts a JSON null in
    // place, and "<decoded>" stands for no failure.
    struct Case {
        QString path;
        std::optional<QJsonValue> value;
        QString failure;
    };
    // A member of the wrong kind is reported at its own path, so text in place of content ends in
    // .content; a mark without its type is reported at the absent .type.
    const Case cases[] = {
        {run + u"/marks/0/type"_s, std::nullopt, u"$.summary.text_node.content[0].content[1].marks[0].type"_s},
        {run + u"/marks/1/type"_s, QJsonValue::Null, u"$.summary.text_node.content[0].content[1].marks[1].type"_s},
        {run + u"/content"_s, u"text"_s, u"$.summary.text_node.content[0].content[1].content"_s},
        {run + u"/attrs"_s, QJsonArray{1}, u"$.summary.text_node.content[0].content[1].attrs"_s},
        {run + u"/text"_s, 502, u"$.summary.text_node.content[0].content[1].text"_s},
        {u"summary/markdown"_s, true, u"$.summary.markdown"_s},
        {u"summary"_s, u"text"_s, u"$.summary"_s},
        {u"severity/description/text_node"_s, QJsonObject{{u"marks"_s, QJsonArray{QJsonObject{}}}},
         u"$.severity.description.text_node.marks[0].type"_s},
        {u"incident_status/description/text_node"_s, QJsonArray{}, u"$.incident_status.description.text_node"_s},
        // Null inside the tree means absent, and an attribute may hold any value.
        {run + u"/marks"_s, QJsonValue::Null, u"<decoded>"_s},
        {run + u"/attrs"_s, QJsonObject{{u"x"_s, QJsonArray{QJsonValue::Null, 1.5}}}, u"<decoded>"_s},
    };
    // The fixture is const and every case starts from it, so no change carries over to the next
    // one.
    for (const Case &c : cases)
        EXPECT_EQ(test::failurePathOf<Incident>(test::withValueAt(incident, c.path, c.value)), c.failure) << c.path.toStdString();
}

TEST(TextDocumentTest, EqualityIsMemberWiseAndOrdered)
{
    const auto node = [](const char *json) { return json::decodeDocument<TextNode>(json); };
    // The order of keys in the JSON text makes no difference.
    EXPECT_EQ(node(R"({"type":"text","marks":[{"type":"bold"},{"type":"italic"}]})"),
              node(R"({"marks":[{"type":"bold"},{"type":"italic"}],"type":"text"})"));
    // Marks are a list, so the same two in another order make a different node.
    EXPECT_NE(node(R"({"marks":[{"type":"bold"},{"type":"italic"}]})"),
              node(R"({"marks":[{"type":"italic"},{"type":"bold"}]})"));
    // An empty content list is present, and so is not equal to an absent one.
    EXPECT_NE(node(R"({"content":[]})"), node("{}"));
    EXPECT_NE(node(R"({"text":"A"})"), node(R"({"text":"a"})"));
    EXPECT_EQ(node(R"({"attrs":{"a":1,"b":"x"}})"), node(R"({"attrs":{"b":"x","a":1}})"));
    // Attribute values compare with their type: the number 1 is not the string "1".
    EXPECT_NE(node(R"({"attrs":{"a":1}})"), node(R"({"attrs":{"a":"1"}})"));
    // The only difference is two levels down, so this fails if the comparison stops at the first
    // level of children.
    EXPECT_NE(node(R"({"content":[{"content":[{"text":"a"}]}]})"), node(R"({"content":[{"content":[{"text":"b"}]}]})"));
    // An empty text_node object still sets the member, which makes the documents differ although
    // their markdown is the same.
    EXPECT_NE(json::decodeDocument<TextDocument>(R"({"markdown":"a"})"),
              json::decodeDocument<TextDocument>(R"({"markdown":"a","text_node":{}})"));
}
