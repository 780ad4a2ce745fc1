/*
 * Tests the JSON parser underneath the decoders: what it accepts, the reason and byte offset it
 * gives on refusal, and how parsed values are read back. Qt's own parse of the fixtures serves as
 * the reference for good input, and tables of literal text cover the edges. Other tests cut or
 * damage whole records, then follow numbers, strings and repeated keys up into ObjectReader,
 * AnyCodable and the model types. The helpers at the top turn a value into Qt's classes, or a
 * failure into text that can be compared.
 */
#include "model/AnyCodable.h"
#include "model/Escalation.h"
#include "model/Incident.h"
#include "model/JsonDecode.h"
#include "model/JsonValue.h"

#include "support/JsonFixtures.h"
#include "support/QtPrinters.h"

#include <QDirIterator>
#include <functional>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace {

// The parsed value rebuilt with Qt's classes, to compare with Qt's own parse.
QJsonValue toQt(const json::Value &v)
{
    // There is no default label, so a compiler that checks switches over enums can point out a
    // kind added later.
    switch (v.kind()) {
    case json::Value::Kind::null: return QJsonValue(QJsonValue::Null);
    case json::Value::Kind::boolean: return v.toBool();
    case json::Value::Kind::integer: return v.toInteger();
    case json::Value::Kind::number: return v.toDouble();
    case json::Value::Kind::string: return v.toString();
    case json::Value::Kind::array: {
        QJsonArray out;
        for (const json::Value e : json::Elements(v))
            out.append(toQt(e));
        return out;
    }
    case json::Value::Kind::object: {
        QJsonObject out;
        // Inserting replaces an earlier entry, so the last of two equal keys stays.
        for (const auto &m : json::Members(v))
            out.insert(QString::fromUtf8(m.key), toQt(m.value));
        return out;
    }
    case json::Value::Kind::undefined: break;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QString parseFailure(const QByteArray &json)
{
    // Constructing the document is enough to parse it. Syntax errors belong to no member, so their
    // path is the root.
    try {
        json::Document document(json);
    } catch (const DecodeError &e) {
        EXPECT_EQ(e.path(), u"$"_s);
        return e.reason();
    }
    return u"<parsed>"_s;
}

QString stringOf(const QByteArray &json)
{
    const json::Document document(json);
    // A fatal assertion needs a function that returns void, so this records the failure and
    // carries on.
    EXPECT_TRUE(document.root().isString()) << json.constData();
    return document.root().toString();
}

} // namespace

TEST(JsonValueTest, EveryFixtureReadsAsQtReadsIt)
{
    // Counting guards against a wrong or empty directory, where the loop would run zero times and
    // the test would pass without checking anything.
    int files = 0;
    QDirIterator it(QString::fromUtf8(QUELLIX_FIXTURES_DIR), {u"*.json"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The iterator gives paths that begin with the fixture directory, while readFixture is
        // called with paths relative to it.
        const QByteArray bytes = test::readFixture(QDir(QString::fromUtf8(QUELLIX_FIXTURES_DIR)).relativeFilePath(path));
        const json::Document document(bytes);
        EXPECT_EQ(toQt(document.root()), test::parseJson(bytes)) << path.toStdString();
        ++files;
    }
    EXPECT_GE(files, 8);
}

TEST(JsonValueTest, MalformedTextFailsWithTheReasonAndOffset)
{
    struct Case {
        QByteArray json;
        const char *reason;
    };
    // One bracket more than the depth limit. The 1025th bracket is at offset 1024, where the
    // parser gives up; 1024 levels are accepted further down.
    const QByteArray tooDeep = QByteArray(1025, '[') + QByteArray(1025, ']');
    // Offsets count bytes from zero and point to where the parser could not go on. "01" reads as a
    // complete 0 followed by garbage at 1. A bad escape letter is reported at its backslash, but
    // bad hex digits at the first digit. Broken UTF-8 is reported at the start of its sequence,
    // including overlong forms, encoded surrogates and values above U+10FFFF. A second byte order
    // mark is already content, hence offset 3.
    const Case cases[] = {
        {"", "expected a value at offset 0"},
        {"  ", "expected a value at offset 2"},
        {"{", "expected a key at offset 1"},
        {"[1,]", "illegal value at offset 3"},
        {"[1 2]", "expected ',' or ']' in an array at offset 3"},
        {R"({"a" 1})", "expected ':' after a key at offset 5"},
        {R"({"a":1,})", "expected a key at offset 7"},
        {"{1:2}", "expected a key at offset 1"},
        {R"({"a":1)", "unterminated object at offset 6"},
        {"01", "garbage at the end of the document at offset 1"},
        {"-", "invalid number at offset 1"},
        {"1.", "invalid number at offset 2"},
        {".5", "illegal value at offset 0"},
        {"1e", "invalid number at offset 2"},
        {"+1", "illegal value at offset 0"},
        {"NaN", "illegal value at offset 0"},
        {"tru", "illegal value at offset 0"},
        {"nulll", "garbage at the end of the document at offset 4"},
        {"\"abc", "unterminated string at offset 4"},
        {R"("a\x")", "invalid escape sequence at offset 2"},
        {R"("\u12G4")", "invalid escape sequence at offset 3"},
        {"\"\xC3\"", "invalid UTF-8 at offset 1"},
        {"\"\xC0\xAF\"", "invalid UTF-8 at offset 1"},
        {"\"\xED\xA0\x80\"", "invalid UTF-8 at offset 1"},
        {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 at offset 1"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "illegal value at offset 3"},
        {"[\"\xFF\"]", "invalid UTF-8 at offset 2"},
        {"{} x", "garbage at the end of the document at offset 3"},
        {tooDeep, "too deeply nested at offset 1024"},
    };
    // The message is cut to 40 bytes because the deep nesting row is 2050 bytes long.
    for (const Case &c : cases)
        EXPECT_EQ(parseFailure(c.json), u"malformed JSON (%1)"_s.arg(QLatin1StringView(c.reason))) << c.json.left(40).constData();
    EXPECT_EQ(parseFailure(QByteArray(1024, '[') + QByteArray(1024, ']')), u"<parsed>"_s);
    // As Qt's reader does: one leading byte order mark, and control characters left unescaped.
    EXPECT_EQ(parseFailure("\xEF\xBB\xBF[1]"), u"<parsed>"_s);
    EXPECT_EQ(stringOf("\"tab\there\""), u"tab\there"_s);
}

// Output cut short anywhere, or with any one byte changed, fails with a DecodeError or decodes;
// it never crashes or reads past the text (the sanitizer build checks the second).
TEST(JsonValueTest, CutOrDamagedRecordsFailCleanly)
{
    // Success and DecodeError are both fine here. Any other exception escapes and fails the test.
    const auto decodesOrFailsCleanly = [](const QByteArray &bytes, const auto &decode) {
        try {
            decode(bytes);
        } catch (const DecodeError &) {
        }
    };
    const auto incident = [](const QByteArray &b) { json::decodeDocument<Incident>(b); };
    const auto escalation = [](const QByteArray &b) { json::decodeDocument<Escalation>(b); };
    // Trimming matters: with a newline at the end, the longest cut would remove only that newline,
    // leave a complete record and not throw.
    const QByteArray incidentBytes = test::readFixture(u"incidents/incident-full.json"_s).trimmed();
    const QByteArray escalationBytes = test::readFixture(u"escalations/escalation-full.json"_s).trimmed();
    // The lengths run from 0 to one byte short of the whole, so the outer object is never closed
    // and each cut has to throw.
    for (qsizetype n = 0; n < incidentBytes.size(); ++n) {
        EXPECT_THROW(json::decodeDocument<Incident>(incidentBytes.left(n)), DecodeError) << n;
        QByteArray damaged = incidentBytes;
        // The mask is not zero, so the byte is sure to change, and it flips the top bit, turning
        // ASCII into a byte above 127: '{' is 0x7B and becomes 0xDE.
        damaged[n] = char(uchar(damaged[n]) ^ 0xA5);
        decodesOrFailsCleanly(damaged, incident);
    }
    for (qsizetype n = 0; n < escalationBytes.size(); ++n) {
        EXPECT_THROW(json::decodeDocument<Escalation>(escalationBytes.left(n)), DecodeError) << n;
        QByteArray damaged = escalationBytes;
        // A stray quote moves the points where strings begin and end. Where the byte is a quote
        // already, the record stays intact, so no failure is demanded.
        damaged[n] = '"';
        decodesOrFailsCleanly(damaged, escalation);
    }
}

TEST(JsonValueTest, NumbersKeepIntegersApartFromNumbersWithAFraction)
{
    struct Case {
        const char *json;
        bool integer;
        double value;
        std::optional<qint64> asInteger;
    };
    // A number is an integer when it is written without fraction or exponent and fits a qint64.
    // 9223372036854775808 is one too large and becomes a plain number. readInteger also takes
    // plain numbers with a whole value in range, so 1.0 gives 1 and 2.5E+3 gives 2500, while 1.5
    // gives nothing. 1e-400 is too small for a double and reads as 0.
    const Case cases[] = {
        {"9223372036854775807", true, 9223372036854775807.0, 9223372036854775807LL},
        {"-9223372036854775808", true, -9223372036854775808.0, std::numeric_limits<qint64>::min()},
        {"9007199254740993", true, 9007199254740992.0, 9007199254740993LL},
        {"-0", true, 0, 0},
        {"9223372036854775808", false, 9223372036854775808.0, std::nullopt},
        {"1.0", false, 1.0, 1},
        {"1.5", false, 1.5, std::nullopt},
        {"2.5E+3", false, 2500, 2500},
        {"1e-400", false, 0, 0},
        {"-1.7976931348623157e308", false, -1.7976931348623157e308, std::nullopt},
    };
    for (const Case &c : cases) {
        const json::Document document(c.json);
        const json::Value v = document.root();
        // True for both kinds of number, so callers that must tell them apart need isInteger().
        EXPECT_TRUE(v.isDouble()) << c.json;
        EXPECT_EQ(v.isInteger(), c.integer) << c.json;
        EXPECT_EQ(v.toDouble(), c.value) << c.json;
        EXPECT_EQ(json::readInteger(v), c.asInteger) << c.json;
    }
}

TEST(JsonValueTest, StringsUnescapeAndKeepTheirUtf8)
{
    EXPECT_EQ(stringOf(R"("\"\\\/\b\f\n\r\t")"), u"\"\\/\b\f\n\r\t"_s);
    EXPECT_EQ(stringOf(R"("caf\u00e9 \u00E9")"), u"café é"_s);
    // The two escapes are one character: 0x3D * 0x400 + 0x200 + 0x10000 is 0x1F600.
    EXPECT_EQ(stringOf(R"("\ud83d\ude00!")"), u"\U0001F600!"_s);
    EXPECT_EQ(stringOf("\"caf\xC3\xA9 \xF0\x9F\x98\x80\""), u"café \U0001F600"_s);
    // Raw UTF-8 on both sides of an escape checks that the text before and after it is copied
    // whole.
    EXPECT_EQ(stringOf("\"\xC3\xA9\\n\xC3\xA9\""), u"é\né"_s);
    EXPECT_EQ(stringOf(R"("")"), QString());
    // A surrogate without its pair has no UTF-8 form and reads as U+FFFD.
    EXPECT_EQ(stringOf(R"("\ud83d")"), u"\uFFFD"_s);
    EXPECT_EQ(stringOf(R"("\ude00x")"), u"\uFFFDx"_s);
    // The escape after the unpaired surrogate is not swallowed with it: one replacement character
    // comes out, then the A.
    EXPECT_EQ(stringOf(R"("\ud83d\u0041")"), u"\uFFFDA"_s);
}

TEST(JsonValueTest, ALeadingU_FEFFInAStringOrKeyIsText)
{
    // A byte order mark before the document is skipped; inside a string or a key it is a character.
    EXPECT_EQ(stringOf("\"\xEF\xBB\xBFINC\""), u"\uFEFFINC"_s);
    EXPECT_EQ(stringOf(R"("\ufeff\ufeffINC")"), u"\uFEFF\uFEFFINC"_s);
    // Of the two marks, the first stands before the opening quote and is skipped, the second is
    // inside the string and stays.
    EXPECT_EQ(stringOf("\xEF\xBB\xBF\"\xEF\xBB\xBFx\""), u"\uFEFFx"_s);

    // The keys differ only in the leading U+FEFF. Dropping it would merge them and lose one of the
    // two numbers.
    const json::Document keys("{\"\xEF\xBB\xBFid\":1,\"id\":2}");
    const AnyCodable freeForm = AnyCodable::fromJson(keys.root());
    ASSERT_TRUE(freeForm.dictionaryValue());
    EXPECT_EQ(freeForm.dictionaryValue()->keys(), (QStringList{u"id"_s, u"\uFEFFid"_s}));
    const auto map = json::decodeValue<QMap<QString, qint64>>(keys.root());
    EXPECT_EQ(map.value(u"\uFEFFid"_s), 1);
    EXPECT_EQ(map.value(u"id"_s), 2);
}

TEST(JsonValueTest, ANumberBeyondADoubleIsNullWhenFreeAndFailsWhereANumberIsRequired)
{
    // The first two numbers are too large for a double and the third too small. Only the large
    // ones turn into null; the small one stays a number, 0.0.
    const json::Document document(R"({"big":1e400,"small":-1E+999,"tiny":1e-400,"text":"x"})");
    const AnyCodable freeForm = AnyCodable::fromJson(document.root());
    ASSERT_TRUE(freeForm.dictionaryValue());
    const AnyCodableMap &map = *freeForm.dictionaryValue();
    EXPECT_TRUE(map.value(u"big"_s).isNull());
    EXPECT_TRUE(map.value(u"small"_s).isNull());
    ASSERT_TRUE(map.value(u"tiny"_s).doubleValue());
    EXPECT_EQ(*map.value(u"tiny"_s).doubleValue(), 0.0);
    EXPECT_EQ(map.value(u"text"_s), AnyCodable::fromString(u"x"_s));

    const json::ObjectReader reader(document.root(), u"$"_s);
    // Wrapping the calls in std::function lets lambdas of different types share one loop. The
    // third call shows that an optional member out of range is an error and does not count as
    // absent.
    for (const auto &decode : std::initializer_list<std::function<void()>>{
             [&] { reader.required<double>(u"big"_s); }, [&] { reader.required<qint64>(u"big"_s); },
             [&] { reader.optional<double>(u"small"_s); }}) {
        try {
            decode();
            ADD_FAILURE() << "decoded a number beyond a double";
        } catch (const DecodeError &error) {
            EXPECT_TRUE(error.reason().contains(u"beyond the range of a double"_s)) << error.reason().toStdString();
        }
    }
}

TEST(JsonValueTest, MembersAndElementsStepOverNestedValues)
{
    const json::Document document(R"([{"a":[1,{"b":[]}],"k\u0065y":"v","c":3},4,[]])");
    const json::Value root = document.root();
    ASSERT_TRUE(root.isArray());
    // Counts direct elements only; what lies inside the first object does not add to it.
    EXPECT_EQ(root.size(), 3);
    QList<json::Value> elements;
    for (const json::Value e : json::Elements(root))
        elements.append(e);
    ASSERT_EQ(elements.size(), 3);
    EXPECT_EQ(elements[1].toInteger(), 4);
    EXPECT_TRUE(elements[2].isArray());
    EXPECT_EQ(elements[2].size(), 0);

    QStringList keys;
    for (const auto &m : json::Members(elements[0]))
        keys.append(QString::fromUtf8(m.key));
    EXPECT_EQ(keys, (QStringList{u"a"_s, u"key"_s, u"c"_s}));

    const json::ObjectReader r(elements[0], u"$[0]"_s);
    EXPECT_EQ(r.required<QString>("key"_L1), u"v"_s);
    EXPECT_EQ(r.required<qint64>("c"_L1), 3);
    EXPECT_EQ(r.raw("a"_L1).size(), 2);
    // A value of another kind has no members or elements.
    EXPECT_FALSE(json::Members(elements[1]).begin() != json::Members(elements[1]).end());
    EXPECT_FALSE(json::Elements(elements[0]).begin() != json::Elements(elements[0]).end());
}

TEST(JsonValueTest, TheLastOfTwoEqualKeysCounts)
{
    const json::Document document(R"({"a":1,"b":true,"a":2})");
    // The reader and the map decoder find members in different ways but must agree on 2, the later
    // value. The unrelated "b" between the two checks that the repeated keys need not be
    // neighbours.
    const json::ObjectReader r(document.root(), u"$"_s);
    EXPECT_EQ(r.required<qint64>("a"_L1), 2);
    EXPECT_EQ((json::decodeDocument<QMap<QString, qint64>>(R"({"a":1,"a":2})")), (QMap<QString, qint64>{{u"a"_s, 2}}));
}

TEST(JsonValueTest, QtValuesConvertWithTheirKinds)
{
    EXPECT_TRUE(json::Document::fromQt(QJsonValue(QJsonValue::Null)).root().isNull());
    EXPECT_EQ(json::Document::fromQt(QJsonValue(u"a\"b"_s)).root().toString(), u"a\"b"_s);
    // The qint64 constructor keeps the number an integer in Qt, and the conversion must not pass
    // it through a double, which would end in 992.
    EXPECT_TRUE(json::Document::fromQt(QJsonValue(qint64(9007199254740993LL))).root().isInteger());
    EXPECT_EQ(json::Document::fromQt(QJsonValue(qint64(9007199254740993LL))).root().toInteger(), 9007199254740993LL);
    EXPECT_FALSE(json::Document::fromQt(QJsonValue(2.5)).root().isInteger());
    EXPECT_TRUE(json::Document::fromQt(QJsonValue(false)).root().isBool());
    EXPECT_EQ(json::Document::fromQt(QJsonObject{{u"x"_s, 1}}).root().size(), 1);
}

// Every scalar keeps the text it was written with, so a writer can put it back unchanged.
TEST(JsonValueTest, ScalarsGiveTheirTextAsWritten)
{
    const QByteArray text =
        R"({"big": 12345678901234567890, "neg0": -0, "huge": 1e400, "frac": 1.50, "exp": 2E+3,)"
        R"( "s": "a\"b\\c\u00e9\ud800", "t": true, "f": false, "n": null, "arr": [ -7 ,"x"]})";
    const json::Document document(text);
    QStringList texts;
    for (const auto &m : json::Members(document.root())) {
        // The name gives the key as it stands in the text, with quotes and escapes, unlike m.key,
        // which is unescaped.
        texts.append(QString::fromUtf8(m.name.sourceText().toByteArray()));
        if (m.value.isArray()) {
            // Source text exists for scalars only. An array gives an empty one, so a writer has to
            // walk its elements.
            EXPECT_TRUE(m.value.sourceText().isEmpty());
            for (const json::Value e : json::Elements(m.value))
                texts.append(QString::fromUtf8(e.sourceText().toByteArray()));
        } else {
            texts.append(QString::fromUtf8(m.value.sourceText().toByteArray()));
        }
    }
    EXPECT_EQ(texts, (QStringList{u"\"big\""_s, u"12345678901234567890"_s, u"\"neg0\""_s, u"-0"_s, u"\"huge\""_s,
                                  u"1e400"_s, u"\"frac\""_s, u"1.50"_s, u"\"exp\""_s, u"2E+3"_s, u"\"s\""_s,
                                  uR"("a\"b\\c\u00e9\ud800")"_s, u"\"t\""_s, u"true"_s, u"\"f\""_s, u"false"_s,
                                  u"\"n\""_s, u"null"_s, u"\"arr\""_s, u"-7"_s, u"\"x\""_s}));
    // A bare scalar, after a byte order mark.
    EXPECT_EQ(json::Document("\xEF\xBB\xBF 42 ").root().sourceText(), QByteArrayView("42"));
}

TEST(JsonValueTest, TheStrictSyntaxRefusesControlCharactersInStrings)
{
    for (const QByteArray &text : {QByteArray("\"tab\there\""), QByteArray("{\"k\\n\x01\":1}"), QByteArray("[\"a\\u0041\n\"]")}) {
        EXPECT_NO_THROW(json::Document(text, json::Document::Syntax::lenient)) << text.constData();
        EXPECT_THROW(json::Document(text, json::Document::Syntax::strict), DecodeError) << text.constData();
    }
    // Strict syntax still allows a leading byte order mark, and a tab when it is written as an
    // escape.
    EXPECT_NO_THROW(json::Document("\xEF\xBB\xBF{\"a\":\"\\t\"}", json::Document::Syntax::strict));
}
