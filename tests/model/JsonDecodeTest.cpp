/*
 * Exercises the generic decoder on a small struct, on plain scalars and on maps of nested lists.
 * The main concern is the path in a DecodeError, which is built up from the root through keys and
 * indexes. The remaining tests pin down how missing, null and unknown members are treated, and
 * that lookups do not depend on the size of the object.
 */
#include "model/JsonDecode.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace quellix;

namespace {
struct Sample {
    QString id;
    std::optional<QString> note;
    QList<qint64> counts;
    bool flag = false;

    static Sample fromJson(const json::Value &v, const QString &path)
    {
        json::ObjectReader r(v, path);
        // The elements of a braced list are evaluated from left to right, so members are read in
        // the order id, note, counts, flag, and the first bad one in that order throws.
        return {r.required<QString>(QStringLiteral("id")), r.optional<QString>(QStringLiteral("note")),
                r.required<QList<qint64>>(QStringLiteral("counts")),
                r.defaulted<bool>(QStringLiteral("flag"), false)};
    }
};

// Decodes a list, so the path of a failing member starts with the index of its element. Success
// gives a marker that no path can equal, as paths start with $.
QString failurePath(const QByteArray &json)
{
    try {
        json::decodeDocument<QList<Sample>>(json);
    } catch (const DecodeError &e) {
        return e.path();
    }
    return QStringLiteral("<decoded>");
}
} // namespace

TEST(JsonDecodeTest, FailuresNameTheKeyPath)
{
    struct Case {
        const char *json;
        const char *path;
    };
    // A missing, a null and a mistyped id give the same path. The fourth row fails in the second
    // sample at its second count, hence $[1].counts[1]. An object in place of the list, and a list
    // that is never closed, fail at the root $.
    const Case cases[] = {
        {R"([{"counts":[1]}])", "$[0].id"},
        {R"([{"id":null,"counts":[1]}])", "$[0].id"},
        {R"([{"id":5,"counts":[1]}])", "$[0].id"},
        {R"([{"id":"a","counts":[1]},{"id":"b","counts":[1,"x"]}])", "$[1].counts[1]"},
        {R"([{"id":"a","note":7,"counts":[]}])", "$[0].note"},
        {R"([{"id":"a","counts":[],"flag":"true"}])", "$[0].flag"},
        {R"([{"id":"a","counts":[1.5]}])", "$[0].counts[0]"},
        {R"({"id":"a"})", "$"},
        {R"([{"id":"a","counts":[]})", "$"},
        {R"([{"id":"a","counts":[]}])", "<decoded>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failurePath(c.json), QString::fromLatin1(c.path)) << c.json;
}

TEST(JsonDecodeTest, OptionalAbsentOrNullAndUnknownKeysIgnored)
{
    const auto list = json::decodeDocument<QList<Sample>>(
        R"([{"counts":[9007199254740993],"extra":{"x":1},"id":"a","note":null}])");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].note, std::nullopt);
    EXPECT_EQ(list[0].counts[0], 9007199254740993LL); // beyond 2^53 stays exact
    EXPECT_FALSE(list[0].flag);
}

TEST(JsonDecodeTest, BareNullDocumentIsNone)
{
    // Only the optional form accepts null as an answer. Empty text is not taken for null and is an
    // error, and white space around a value is allowed.
    EXPECT_EQ(json::decodeOptionalDocument<QString>("null"), std::nullopt);
    EXPECT_EQ(json::decodeOptionalDocument<QString>(" \"x\" \n"), std::optional<QString>(QStringLiteral("x")));
    EXPECT_THROW(json::decodeDocument<QString>("null"), DecodeError);
    EXPECT_THROW(json::decodeDocument<QString>(""), DecodeError);
}

// Small objects are searched, mid-sized ones indexed once, large ones searched again: every
// size must read present, null and missing members alike, whatever the key type.
TEST(JsonDecodeTest, ReaderGivesTheSameAnswersForEveryObjectSize)
{
    using namespace Qt::StringLiterals;
    // Together with id and note, the objects have 2, 3, 7, 33 and 42 members.
    for (const int extraKeys : {0, 1, 5, 31, 40}) {
        QJsonObject object{{u"id"_s, u"a"_s}, {u"note"_s, QJsonValue::Null}};
        for (int i = 0; i < extraKeys; ++i)
            object.insert(u"extra_%1"_s.arg(i), i);
        const json::Document document = json::Document::fromQt(object);
        const json::ObjectReader r(document.root(), u"$"_s);
        EXPECT_EQ(r.required<QString>("id"_L1), u"a"_s) << extraKeys;
        EXPECT_EQ(r.required<QString>(u"id"_s), u"a"_s) << extraKeys;
        EXPECT_EQ(r.optional<QString>("note"_L1), std::nullopt) << extraKeys;
        // Neither "i" nor "idx" is a member, but one is a prefix of "id" and the other extends it,
        // so a lookup that compares only part of a key would be caught.
        EXPECT_EQ(r.optional<QString>("i"_L1), std::nullopt) << extraKeys;
        EXPECT_EQ(r.optional<QString>("idx"_L1), std::nullopt) << extraKeys;
        // has() counts a null member as not there, while raw() keeps the two apart: null for the
        // present key, undefined for the absent one.
        EXPECT_FALSE(r.has("note"_L1)) << extraKeys;
        EXPECT_TRUE(r.raw("note"_L1).isNull()) << extraKeys;
        EXPECT_TRUE(r.raw("absent"_L1).isUndefined()) << extraKeys;
        if (extraKeys > 0)
            EXPECT_EQ(r.required<qint64>(u"extra_%1"_s.arg(extraKeys - 1)), extraKeys - 1);
        try {
            r.required<QString>("note"_L1);
            ADD_FAILURE() << "null accepted " << extraKeys;
        } catch (const DecodeError &e) {
            EXPECT_EQ(e.path(), u"$.note"_s);
            EXPECT_EQ(e.reason(), u"required value is null"_s);
        }
    }
}

TEST(JsonDecodeTest, MapAndNestedListFailuresNameTheirKeys)
{
    using namespace Qt::StringLiterals;
    const auto failure = [](const QByteArray &json) -> QString {
        try {
            json::decodeDocument<QMap<QString, QList<QList<qint64>>>>(json);
        } catch (const DecodeError &e) {
            return e.path();
        }
        return u"<decoded>"_s;
    };
    // Map keys enter the path unquoted, spaces included. The bad "x" is the second item of the
    // second inner list under "b c", hence [1][1].
    EXPECT_EQ(failure(R"({"a":[[1]],"b c":[[1],[2,"x"]]})"), u"$.b c[1][1]"_s);
    EXPECT_EQ(failure(R"({"a":[[1]],"b":[3]})"), u"$.b[0]"_s);
    EXPECT_EQ(failure(R"(  {"a":[[1]]} )"), u"<decoded>"_s);
    EXPECT_EQ(failure(R"({"a":[[1]])"), u"$"_s);
    // The largest qint64 survives as a bare document, which it would not do by way of a double.
    EXPECT_EQ(json::decodeDocument<qint64>(" 9223372036854775807 "), 9223372036854775807LL);
}
