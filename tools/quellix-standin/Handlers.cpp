#include "Handlers.h"

namespace quellix::standin {

namespace {

// Small, valid answers so that the app runs against the stand-in without a scenario.

Behaviour pulse(const Invocation &)
{
    return {};
}

Behaviour identitySelf(const Invocation &)
{
    return Behaviour::printing(R"({"identity":{"user_id":"standin-user","organisation_id":"standin-org",)"
                               R"("organisation_slug":"standin","user_email":"on-call@example.com","user_state":"on_call"}})"
                               "\n");
}

Behaviour appState(const Invocation &)
{
    return Behaviour::printing(R"({"escalations":[],"has_content":false,"events":[],"notices":[]})"
                               "\n");
}

Behaviour checkAppState(const Invocation &)
{
    return Behaviour::printing(R"({"state":"no_events"})"
                               "\n");
}

Behaviour userState(const Invocation &)
{
    return Behaviour::printing(R"({"user":{"user_state":"on_call"}})"
                               "\n");
}

Behaviour featureAccess(const Invocation &)
{
    return Behaviour::printing("null\n");
}

Behaviour mcpProxy(const Invocation &)
{
    return Behaviour::printing(R"({"enabled":false})"
                               "\n");
}

Behaviour mcpOnboarded(const Invocation &)
{
    return Behaviour::printing(R"({"onboarded":false})"
                               "\n");
}

} // namespace

const QHash<QString, Handler> &builtinHandlers()
{
    static const QHash<QString, Handler> table = {
        {QStringLiteral("pulse"), &pulse},
        {QStringLiteral("identity-self-json"), &identitySelf},
        {QStringLiteral("app-state-json"), &appState},
        {QStringLiteral("check-app-state-json"), &checkAppState},
        {QStringLiteral("user-state-json"), &userState},
        {QStringLiteral("feature-access-json"), &featureAccess},
        {QStringLiteral("mcp-proxy-json"), &mcpProxy},
        {QStringLiteral("mcp-onboarded-json"), &mcpOnboarded},
    };
    return table;
}

} // namespace quellix::standin
