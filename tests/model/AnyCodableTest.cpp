/*
 * Checks that JSON text read through fromJson becomes a typed AnyCodable with the right kind and
 * payload, that such values compare by both, and that they turn back into the same JSON.
 */
#include "support/JsonFixtures.h"
#include "model/AnyCodable.h"
#include "model/JsonDecode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>

using namespace quellix;

namespace {
AnyCodable read(const char *json)
{
    return AnyCodable::fromJson(test::parseJson(json));
}
} // namespace

TEST(AnyCodableTest, ReadsEachJsonKindAsItsAlternative)
{
    using K = AnyCodable::Kind;
    struct Case {
        const char *json;
        K kind;
    };
    // A whole number stays an integer while it fits in 64 signed bits: 9223372036854775807 is
    // 2^63-1 and reads as int_, but 18446744073709551616 is 2^64 and falls back to double_.
    const Case cases[] = {
        {"3", K::int_}, {"3.5", K::double_}, {"1e30", K::double_}, {"\"3\"", K::string},
        {"true", K::bool_}, {"null", K::null}, {"[1,\"a\",null]", K::array}, {"{\"a\":{}}", K::dictionary},
        {"9223372036854775807", K::int_}, {"18446744073709551616", K::double_},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read(c.json).kind(), c.kind) << c.json;

    EXPECT_EQ(*read("3").intValue(), 3);
    const auto arr = read("[1,\"a\",null]");
    EXPECT_EQ(*arr.arrayValue(), (AnyCodable::Array{AnyCodable::fromInt(1), AnyCodable::fromString("a"), AnyCodable::null()}));
    const auto dict = read("{\"a\":{}}");
    EXPECT_EQ(dict.dictionaryValue()->value("a"), AnyCodable::fromDictionary({}));
}

TEST(AnyCodableTest, EqualityIsByAlternativeAndPayload)
{
    EXPECT_NE(AnyCodable::fromInt(1), AnyCodable::fromDouble(1.0));
    EXPECT_EQ(AnyCodable::null(), AnyCodable::null());
    // NaN is unequal even to itself, and the wrapper keeps that rule for its double payload.
    EXPECT_NE(AnyCodable::fromDouble(std::nan("")), AnyCodable::fromDouble(std::nan("")));
    EXPECT_EQ(read("{\"a\":1,\"b\":[true]}"), read("{\"b\":[true],\"a\":1}"));
    EXPECT_NE(read("[1,2]"), read("[2,1]"));
}

TEST(AnyCodableTest, ValueOfNullSerialisesAsJsonNull)
{
    // The null inside the list has to become a QVariant that Qt writes as null; if it were
    // dropped, the text would be [] and not [null].
    const QVariant v = AnyCodable::fromArray({AnyCodable::null()}).value();
    const QJsonDocument doc(QJsonArray::fromVariantList(v.toList()));
    EXPECT_EQ(doc.toJson(QJsonDocument::Compact), QByteArray("[null]"));
    EXPECT_EQ(read("[1,{\"x\":2.5}]").toJson(), test::parseJson("[1,{\"x\":2.5}]"));
}
