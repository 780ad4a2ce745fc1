/*
 * Feeds a table of candidate identifiers to OutsideIdentifier::refusalReason and checks only
 * whether a reason comes back, so the wording of a reason can change freely.
 */
#include "core/OutsideIdentifier.h"

#include <gtest/gtest.h>

using namespace quellix;

TEST(OutsideIdentifierTest, RefusesWhatTheToolCouldMisreadAndAcceptsPlainIds)
{
    struct Case {
        QString value;
        bool refused;
    };
    // The length limit is inclusive: 256 characters pass, 257 are refused. A dash is refused only
    // in front, where a command line could take it for an option, so "a-" passes while "-" and
    // "--unset" do not.
    const Case cases[] = {
        {QStringLiteral("01HZX3K9QW"), false},
        {QStringLiteral("inc_123-abc.def"), false},
        {QString(256, QLatin1Char('a')), false},
        {QString(257, QLatin1Char('a')), true},
        {QString(), true},
        {QStringLiteral("-"), true},
        {QStringLiteral("--unset"), true},
        {QStringLiteral("abc def"), true},
        {QStringLiteral("abc\tdef"), true},
        {QStringLiteral("abc\n"), true},
        {QStringLiteral("abc") + QChar(0x00a0) + QStringLiteral("d"), true}, // no-break space
        {QStringLiteral("abc") + QChar(0x2028), true},                       // line separator
        {QStringLiteral("abc") + QChar(0x0000), true},
        {QStringLiteral("abc") + QChar(0x001b) + QStringLiteral("[31m"), true},
        {QStringLiteral("abc") + QChar(0x007f), true},
        {QStringLiteral("a-"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OutsideIdentifier::refusalReason(c.value).has_value(), c.refused) << c.value.toStdString();
}
