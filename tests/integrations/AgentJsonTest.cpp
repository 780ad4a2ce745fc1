/*
 * Checks a JSON document type that keeps each value's source text, mostly by parsing bytes,
 * writing them back and comparing the result byte for byte. One group of inputs is held against
 * Qt's own writer, another against literal text where Qt would lose something. The rest cover
 * refused input, edits by name and equality.
 */
#include "integrations/AgentJson.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace quellix {
namespace {

// Parses and writes back in one step. A parse failure is recorded with EXPECT, since ASSERT cannot
// be used in a function that returns a value, and the empty result lets the caller's loop go on.
QByteArray rewritten(const QByteArray &bytes)
{
    QString error;
    const std::optional<AgentJson> document = AgentJson::parse(bytes, &error);
    EXPECT_TRUE(document) << bytes.constData() << ": " << error.toStdString();
    return document ? document->serialised() : QByteArray();
}

// For what Qt reads without loss, the written form is Qt's own indented form.
TEST(AgentJson, WritesSortedIndentedLikeQt)
{
    const QByteArray cases[] = {
        R"({"b":{"z":1,"a":2},"a":[3]})",
        R"({"e":{},"a":[],"n":[{}],"s":"x\u0001y\n\"q\"/é","t":true,"z":null,"Z":false,"ü":1})",
        "{}",
    };
    for (const QByteArray &json : cases)
        EXPECT_EQ(rewritten(json), QJsonDocument::fromJson(json).toJson(QJsonDocument::Indented)) << json.constData();
    // Spells the layout out once, so that four spaces per level, sorted names and the final
    // newline are checked without relying on Qt's output.
    EXPECT_EQ(rewritten(R"({"b":{"z":1,"a":2},"a":[3]})"),
              QByteArray("{\n    \"a\": [\n        3\n    ],\n    \"b\": {\n        \"a\": 2,\n        \"z\": 1\n    }\n}\n"));
}

// What Qt's classes would change keeps its text: numbers, escapes, repeated names, the mark.
TEST(AgentJson, EveryValueKeepsItsText)
{
    const struct {
        const char *name;
        QByteArray json;
        QByteArray expected;
    } cases[] = {
        {"numbers as written", R"({"a":12345678901234567890,"b":-0,"c":1e400,"d":1.50,"e":2E+3,"f":-0.0})",
         "{\n    \"a\": 12345678901234567890,\n    \"b\": -0,\n    \"c\": 1e400,\n    \"d\": 1.50,\n    \"e\": 2E+3,\n"
         "    \"f\": -0.0\n}\n"},
        {"strings as written", R"({"k\u0065y":"caf\u00e9 \ud800"})", "{\n    \"k\\u0065y\": \"caf\\u00e9 \\ud800\"\n}\n"},
        {"repeated names stay, in their order", R"({"b":1,"a":2,"b":3})", "{\n    \"a\": 2,\n    \"b\": 1,\n    \"b\": 3\n}\n"},
        {"byte order mark", "\xEF\xBB\xBF{\"a\":1}", "\xEF\xBB\xBF{\n    \"a\": 1\n}\n"},
        {"top-level array", "[1,[]]", "[\n    1,\n    [\n    ]\n]\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rewritten(c.json), c.expected) << c.name;
}

// Text that is not JSON by the strict rules is refused (the file is then never written).
TEST(AgentJson, RefusesWhatIsNotJson)
{
    // The \t here is a real tab byte inside the string, which JSON allows only in escaped form.
    for (const QByteArray &json : {QByteArray(R"({"x":.5})"), QByteArray("{\"x\":\"a\tb\"}"), QByteArray("{\"x\":1,}"),
                                   QByteArray("{"), QByteArray(""), QByteArray("{\"x\":NaN}"), QByteArray("{'x':1}")}) {
        QString error;
        EXPECT_FALSE(AgentJson::parse(json, &error)) << json.constData();
        EXPECT_FALSE(error.isEmpty()) << json.constData();
    }
}

// The steps share one document, so their order matters: the final text holds only what set and
// remove left.
TEST(AgentJson, EditsByName)
{
    std::optional<AgentJson> document = AgentJson::parse(R"({"a":1,"b":{"x":"1"},"a":2})", nullptr);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->count(QStringLiteral("a")), 2);
    EXPECT_EQ(document->unique(QStringLiteral("a")), nullptr) << "a repeated name has no single value";
    ASSERT_NE(document->unique(QStringLiteral("b")), nullptr);
    EXPECT_EQ(document->unique(QStringLiteral("b"))->unique(QStringLiteral("x"))->toString(), QStringLiteral("1"));

    // Setting a repeated name leaves a single member, so the count drops from 2 to 1.
    document->set(QStringLiteral("a"), AgentJson::string(QStringLiteral("tab\there \"q\" \\")));
    EXPECT_EQ(document->count(QStringLiteral("a")), 1);
    EXPECT_EQ(document->unique(QStringLiteral("a"))->toString(), QStringLiteral("tab\there \"q\" \\"));
    EXPECT_TRUE(document->remove(QStringLiteral("b")));
    EXPECT_FALSE(document->remove(QStringLiteral("b")));
    EXPECT_EQ(document->serialised(), QByteArray("{\n    \"a\": \"tab\\there \\\"q\\\" \\\\\"\n}\n"));

    // Equal values: the same text, or strings that read the same; member order does not count.
    EXPECT_EQ(*AgentJson::parse(R"({"a":"\u0041","b":[1]})", nullptr), *AgentJson::parse(R"({"b":[1],"a":"A"})", nullptr));
    // Numbers compare by their text, so 1.0 and 1 differ.
    EXPECT_FALSE(*AgentJson::parse(R"({"a":1.0})", nullptr) == *AgentJson::parse(R"({"a":1})", nullptr));
    // Between members of the same name, order does count.
    EXPECT_FALSE(*AgentJson::parse(R"({"a":1,"a":2})", nullptr) == *AgentJson::parse(R"({"a":2,"a":1})", nullptr));
}

} // namespace
} // namespace quellix
