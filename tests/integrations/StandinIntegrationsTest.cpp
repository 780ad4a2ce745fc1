// The stand-in's integration subcommands hold the app to the tool's argument contract and
// give the answers the app's callers tell apart.
#include "IntegrationsTestSupport.h"
#include "support/AwaitTask.h"

namespace quellix {
namespace {

using test::IntegrationsTest;

// Adds one helper to the shared fixture, so a test can compare a run's exit status and output as a
// plain pair.
class StandinIntegrationsTest : public IntegrationsTest {
protected:
    // The exit status of a run (0 when it succeeded) and what it printed.
    std::pair<int, QString> run(const QString &subcommand, const QStringList &args)
    {
        const auto outcome = test::awaitTask(GoCommandRunner::run(subcommand, args));
        // On success the second member is the run's output. On failure it is the error text, so a
        // test that reads only the second member sees whichever applies.
        if (outcome.ok())
            return {0, *outcome.value};
        // A failure that is not a CLIClientError becomes -1. No case expects that status, so such
        // a failure cannot pass for an exit status.
        const auto error = outcome.errorAs<CLIClientError>();
        return {error ? error->status() : -1, error ? error->stderr() : QString()};
    }
};

TEST_F(StandinIntegrationsTest, RejectsArgumentsOutsideTheContract)
{
    // Option order is part of the contract: install with --channel before --harness gives 0, while
    // the same kind of options the other way round give 2. The event integration_installed needs
    // its --meta pair, and app_launched is accepted without one.
    const struct {
        const char *subcommand;
        QStringList args;
        int status;
    } cases[] = {
        {"integrations-json", {"reconcile", "--channel", "public"}, 0},
        {"integrations-json", {"install", "--channel", "internal", "--harness", "codex"}, 0},
        {"integrations-json", {"reconcile", "--channel", "beta"}, 2},
        {"integrations-json", {"install", "--harness", "codex", "--channel", "public"}, 2},
        {"integrations-json", {"install", "--channel", "public", "--harness", "cursor"}, 2},
        {"mcp-proxy-json", {}, 0},
        {"mcp-proxy-json", {"yes"}, 2},
        {"skill", {"--format", "md"}, 2},
        {"pulse", {"integration_installed", "--meta", "integration=cursor"}, 0},
        {"pulse", {"integration_installed", "--meta", "integration=claude"}, 2},
        {"pulse", {"integration_installed"}, 2},
        {"pulse", {"app_launched"}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(QString::fromLatin1(c.subcommand), c.args).first, c.status) << c.subcommand << " " << c.args.join(' ').toStdString();
}

TEST_F(StandinIntegrationsTest, SwitchesSelectTheAnswer)
{
    // Each call sets the whole selection: the later call with an empty map brings back the default
    // answers, onboarded false and a skill text.
    setSwitches({{"skill", "auth_expired"}, {"mcp-onboarded-json", "onboarded"}});
    const auto [skillStatus, skillError] = run(QStringLiteral("skill"), {});
    EXPECT_EQ(skillStatus, 1);
    EXPECT_TRUE(skillError.contains(QStringLiteral("AUTH_EXPIRED")));
    // The answer is parsed before comparing, so spacing in the JSON does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(run(QStringLiteral("mcp-onboarded-json"), {}).second.toUtf8()).object(),
              (QJsonObject{{"onboarded", true}}));
    setSwitches({});
    EXPECT_EQ(QJsonDocument::fromJson(run(QStringLiteral("mcp-onboarded-json"), {}).second.toUtf8()).object(),
              (QJsonObject{{"onboarded", false}}));
    EXPECT_TRUE(run(QStringLiteral("skill"), {}).second.startsWith(QStringLiteral("---\nname: quellix\n")));
}

} // namespace
} // namespace quellix
