// Shared main of every test executable: the offscreen platform unless one is set, a
// throw-away home, config and data folder for the whole process (so nothing reaches the
// real home, settings or agents' files), the build tree's process guardian, then gtest and
// the QApplication.
#include "core/ProcessLauncher.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    quellix::test::ProcessSandbox sandbox;
    quellix::ProcessLauncher::setGuardianProgram(QStringLiteral(QUELLIX_GUARDIAN_PATH));
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
