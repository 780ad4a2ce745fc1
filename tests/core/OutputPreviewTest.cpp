#include "core/OutputPreview.h"

#include <gtest/gtest.h>

using namespace quellix;

TEST(OutputPreviewTest, MasksCredentialValuesInWholeBrokenAndEmbeddedJson)
{
    struct Case {
        const char *name;
        QString raw;
        QString masked;
    };
    const Case cases[] = {
        {"every credential key",
         QStringLiteral(R"({"token":"a","api_key":"b","secret":"c","password":"d","code_verifier":"e","refresh_token":"f","client_secret":"g"})"),
         QStringLiteral(R"({"token":"<redacted>","api_key":"<redacted>","secret":"<redacted>","password":"<redacted>","code_verifier":"<redacted>","refresh_token":"<redacted>","client_secret":"<redacted>"})")},
        {"other keys and values stay",
         QStringLiteral(R"({"name":"token","tokens":"x","token_count":3,"id":"secret"})"),
         QStringLiteral(R"({"name":"token","tokens":"x","token_count":3,"id":"secret"})")},
        {"letter case and spacing", QStringLiteral("{ \"Access_Token\" :\n \"abc\" }"),
         QStringLiteral("{ \"Access_Token\" :\n \"<redacted>\" }")},
        {"escaped quotes inside the value", QStringLiteral(R"({"password":"a\"b\\","next":"shown"})"),
         QStringLiteral(R"({"password":"<redacted>","next":"shown"})")},
        {"cut off inside the value", QStringLiteral(R"({"user":{"session_token":"abc12)"),
         QStringLiteral(R"({"user":{"session_token":"<redacted>)")},
        {"cut off before the value", QStringLiteral(R"({"token": )"), QStringLiteral(R"({"token": )")},
        {"broken elsewhere", QStringLiteral(R"(oops {"secret":"s1"}} trailing "token":"s2)"),
         QStringLiteral(R"(oops {"secret":"<redacted>"}} trailing "token":"<redacted>)")},
        {"JSON embedded in a string", QStringLiteral(R"({"payload":"{\"api_key\":\"k-1\",\"n\":\"v\"}"})"),
         QStringLiteral(R"({"payload":"{\"api_key\":\"<redacted>\",\"n\":\"v\"}"})")},
        {"non-string values are not strings to mask", QStringLiteral(R"({"token":null,"secret":12})"),
         QStringLiteral(R"({"token":null,"secret":12})")},
        {"already masked", QStringLiteral(R"({"token":"<redacted>"})"), QStringLiteral(R"({"token":"<redacted>"})")},
        {"empty", QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OutputPreview::maskCredentialValues(c.raw), c.masked) << c.name;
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
