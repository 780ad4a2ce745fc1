#include "base/DebugInIntegration.h"

#include <gtest/gtest.h>

using namespace quellix;

TEST(DebugInIntegrationTest, RawValuesRoundTripExactly)
{
    const struct {
        DebugInIntegration integration;
        const char *raw;
    } cases[] = {
        {DebugInIntegration::claudeCode, "Claude Code"},
        {DebugInIntegration::claudeDesktop, "Claude Desktop"},
        {DebugInIntegration::codex, "Codex"},
        {DebugInIntegration::cursor, "Cursor"},
    };
    QList<DebugInIntegration> inOrder;
    for (const auto &c : cases) {
        EXPECT_EQ(DebugInIntegrations::rawValue(c.integration), c.raw);
        EXPECT_EQ(DebugInIntegrations::fromRawValue(c.raw), c.integration) << c.raw;
        inOrder.append(c.integration);
    }
    EXPECT_EQ(DebugInIntegrations::allCases(), inOrder);

    for (const char *raw : {"", "claude code", "Claude Code ", "claudeCode", "Windsurf"})
        EXPECT_FALSE(DebugInIntegrations::fromRawValue(raw)) << raw;
}

TEST(DebugInIntegrationTest, OrderFollowsTheRawValues)
{
    const QList<DebugInIntegration> all = DebugInIntegrations::allCases();
    for (qsizetype i = 1; i < all.size(); ++i) {
        EXPECT_LT(all[i - 1], all[i]);
        EXPECT_LT(DebugInIntegrations::rawValue(all[i - 1]), DebugInIntegrations::rawValue(all[i]));
    }
}
