#include "model/JsonDecode.h"

#include <gtest/gtest.h>

using namespace quellix;

namespace {
struct Sample {
    QString id;
    std::optional<QString> note;
    QList<qint64> counts;
    bool flag = false;

    static Sample fromJson(const QJsonValue &v, const QString &path)
    {
        json::ObjectReader r(v, path);
        return {r.required<QString>(QStringLiteral("id")), r.optional<QString>(QStringLiteral("note")),
                r.required<QList<qint64>>(QStringLiteral("counts")),
                r.defaulted<bool>(QStringLiteral("flag"), false)};
    }
};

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
    EXPECT_EQ(json::decodeOptionalDocument<QString>("null"), std::nullopt);
    EXPECT_EQ(json::decodeOptionalDocument<QString>(" \"x\" \n"), std::optional<QString>(QStringLiteral("x")));
    EXPECT_THROW(json::decodeDocument<QString>("null"), DecodeError);
    EXPECT_THROW(json::decodeDocument<QString>(""), DecodeError);
}
