// The stand-in as the app finds it: where the tool goes, answering without a scenario.
#include "core/SubprocessCLIClient.h"
#include "support/AwaitTask.h"
#include "support/StandinScenario.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace quellix;

TEST(StandinTest, IsBuiltWhereTheAppLooksForItsTool)
{
    // The tool sits in lib/quellix-desktop, so going up two levels and into bin gives the folder
    // an installed app would run from. The lookup has to lead from there back to this same file.
    const QFileInfo tool(test::StandinScenario::executable());
    EXPECT_TRUE(tool.isExecutable());
    // build/bin/../lib/quellix-desktop/quellix, as in the installed layout.
    EXPECT_EQ(SubprocessCLIClient::binaryURLBeside(tool.absolutePath() + QStringLiteral("/../../bin")),
              tool.absoluteFilePath());
}

TEST(StandinTest, AnswersWithoutAScenarioAndRejectsUnknownSubcommands)
{
    // The variable belongs to the whole test process and is inherited by its children. Left set by
    // an earlier test, it would hand this run a scenario and the default answers would go
    // unchecked.
    qunsetenv("QUELLIX_STANDIN_SCENARIO");
    auto client = std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable());
    const auto identity = test::awaitTask(client->run(QStringLiteral("identity-self-json"), {}));
    ASSERT_TRUE(identity.ok()) << identity.errorDescription();
    EXPECT_TRUE(QJsonDocument::fromJson(identity.value->toUtf8()).object().contains(QStringLiteral("identity")));

    const auto unknown = test::awaitTask(client->run(QStringLiteral("no-such-subcommand"), {}));
    const auto error = unknown.errorAs<CLIClientError>();
    ASSERT_TRUE(error) << unknown.errorDescription();
    EXPECT_EQ(error->status(), 2);
    EXPECT_TRUE(error->stderr().contains(QStringLiteral("unknown command")));
}
