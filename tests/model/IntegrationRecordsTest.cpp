/*
 * Decodes small answer records from literal JSON and checks which keys may be missing and which
 * must be there with the right kind. A good answer is read member by member, then broken variants
 * must end in a DecodeError.
 */
#include "model/IntegrationConfigResponse.h"
#include "model/JsonDecode.h"
#include "model/MCPOnboardedResponse.h"
#include "model/MCPProxyResponse.h"

#include <gtest/gtest.h>

using namespace quellix;

TEST(IntegrationRecordsTest, IntegrationsAnswerDecodesWithEveryAgentKeyRequired)
{
    // Holds all eight agent keys, and is spliced into the answer below as its only agent.
    const QByteArray agent = R"({"harness":"codex","source":"none","outcome":"error","reason_code":"cli_too_old",
        "reason":"upgrade","cli_version":"1.2.3","failing_plugin_id":"p","changed":false})";
    const auto response = json::decodeDocument<IntegrationConfigResponse>(
        R"({"changed":true,"skipped_source_error":"no network","agents":[)" + agent + "]}");
    EXPECT_TRUE(response.changed);
    // The text has neither of these two keys, and leaving them out is no error.
    EXPECT_FALSE(response.skipped);
    EXPECT_FALSE(response.error);
    EXPECT_EQ(response.skippedSourceError, "no network");
    ASSERT_EQ(response.agents.size(), 1);
    EXPECT_EQ(response.agents[0].harness, "codex");
    EXPECT_EQ(response.agents[0].reasonCode, "cli_too_old");
    EXPECT_EQ(response.agents[0].cliVersion, "1.2.3");
    EXPECT_EQ(response.agents[0].failingPluginId, "p");

    // Each row has one fault. The third keeps seven agent keys and drops reason_code, so a single
    // gap inside an agent rejects the whole answer.
    const struct {
        const char *name;
        QByteArray json;
    } failures[] = {
        {"no agents", R"({"changed":true})"},
        {"no changed", R"({"agents":[]})"},
        {"agent without reason_code",
         R"({"changed":true,"agents":[{"harness":"codex","source":"none","outcome":"error","reason":"r",
            "cli_version":"1","failing_plugin_id":"p","changed":false}]})"},
        {"error of another kind", R"({"changed":true,"agents":[],"error":3})"},
    };
    for (const auto &f : failures)
        EXPECT_THROW(json::decodeDocument<IntegrationConfigResponse>(f.json), DecodeError) << f.name;
}

TEST(IntegrationRecordsTest, ProxyAndOnboardedAnswersNeedTheirBoolean)
{
    EXPECT_FALSE(json::decodeDocument<MCPProxyResponse>(R"({"enabled":false})").enabled);
    EXPECT_TRUE(json::decodeDocument<MCPOnboardedResponse>(R"({"onboarded":true})").onboarded);
    // Kinds are not converted: the string "true" and null are refused as a boolean here, and so is
    // the number 1 below.
    for (const char *bad : {"{}", R"({"enabled":"true"})", R"({"enabled":null})"})
        EXPECT_THROW(json::decodeDocument<MCPProxyResponse>(bad), DecodeError) << bad;
    for (const char *bad : {"{}", R"({"onboarded":1})"})
        EXPECT_THROW(json::decodeDocument<MCPOnboardedResponse>(bad), DecodeError) << bad;
}
