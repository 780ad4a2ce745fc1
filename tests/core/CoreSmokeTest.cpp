/*
 * Checks that the path in QUELLIX_STANDIN_PATH names an executable file.
 */
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(StandinTest, IsBuiltWhereTheAppLooksForItsTool)
{
    EXPECT_TRUE(QFileInfo(QStringLiteral(QUELLIX_STANDIN_PATH)).isExecutable());
}
