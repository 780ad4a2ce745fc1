#include "core/OutputPreview.h"

#include <gtest/gtest.h>

using namespace quellix;

TEST(OutputPreviewTest, KeepsTheShapeAndMasksEveryValue)
{
    struct Case {
        const char *name;
        QString raw;
        QString masked;
    };
    const Case cases[] = {
        {"keys, structure and lengths stay; strings and numbers go",
         QStringLiteral(R"({"name":"ab","n":[12,3.5e-2],"ok":true,"none":null,"nested":{"k":"v"}})"),
         QStringLiteral(R"({"name":"**","n":[**,******],"ok":true,"none":null,"nested":{"k":"*"}})")},
        {"credentials under any key", QStringLiteral(R"({"accessToken":"s3cr3t","jwt":"eyJ.x.y","otp":123456})"),
         QStringLiteral(R"({"accessToken":"******","jwt":"*******","otp":******})")},
        {"a bearer value", QStringLiteral(R"({"authorization": "Bearer abc.def"})"),
         QStringLiteral(R"({"authorization": "**************"})")},
        {"white space and letter case kept", QStringLiteral("{ \"Access_Token\" :\n \"abc\" }"),
         QStringLiteral("{ \"Access_Token\" :\n \"***\" }")},
        {"escaped quotes inside a value", QStringLiteral(R"({"password":"a\"b\\","next":"x"})"),
         QStringLiteral(R"({"password":"******","next":"*"})")},
        {"JSON embedded in a string is masked whole", QStringLiteral(R"({"payload":"{\"api_key\":\"k-1\"}"})"),
         QStringLiteral(R"({"payload":"*********************"})")},
        {"cut off inside a value", QStringLiteral(R"({"user":{"session_token":"abc12)"),
         QStringLiteral(R"({"user":{"session_token":"*****)")},
        {"cut off before a value", QStringLiteral(R"({"token": )"), QStringLiteral(R"({"token": )")},
        {"text: after = and :", QStringLiteral("GET /v1/x?token=abc&page=2 failed: denied"),
         QStringLiteral("GET /v*/x?token=***&page=* failed: ******")},
        {"text: a bearer header", QStringLiteral("Authorization: Bearer eyJhbGc.e30.sig"),
         QStringLiteral("Authorization: Bearer ***************")},
        {"text: bearer without a colon", QStringLiteral("sent bearer eyJhbGc.e30.sig twice"),
         QStringLiteral("sent bearer *************** twice")},
        {"text: numbers", QStringLiteral("code 482913 expired"), QStringLiteral("code ****** expired")},
        {"text without values stays", QStringLiteral("RATE_LIMITED UNAVAILABLE"), QStringLiteral("RATE_LIMITED UNAVAILABLE")},
        {"empty", QString(), QString()},
    };
    for (const Case &c : cases) {
        const QString masked = OutputPreview::mask(c.raw);
        EXPECT_EQ(masked, c.masked) << c.name;
        EXPECT_EQ(masked.size(), c.raw.size()) << c.name;
    }
}

TEST(OutputPreviewTest, TakesWholeUserPerceivedCharacters)
{
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");   // one flag: two regional indicators, four code units
    struct Case {
        const char *name;
        QString text;
        int count;
        QString expected;
    };
    const Case cases[] = {
        {"shorter text whole", QStringLiteral("abc"), 5, QStringLiteral("abc")},
        {"plain cut", QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
        {"surrogate pair kept", QStringLiteral("ab\U0001F600cd"), 3, QStringLiteral("ab\U0001F600")},
        {"combining mark kept", QStringLiteral("abe\u0301z"), 3, QStringLiteral("abe\u0301")},
        {"flag kept", QStringLiteral("a") + flag + QStringLiteral("b"), 2, QStringLiteral("a") + flag},
        {"beyond the first window", QString(3000, u'a') + flag, 3001, QString(3000, u'a') + flag},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OutputPreview::leadingCharacters(c.text, c.count), c.expected) << c.name;
}
