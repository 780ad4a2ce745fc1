/*
 * Answers the coding-agent subcommands as the scenario's switches.json directs, so that a test can
 * choose success or a kind of failure without scripting the whole reply. The handlers that check
 * their arguments do so first and fail with status 2; the switch is read next, and commonFailure
 * ends the run early for the modes it knows. What is left is the successful answer, or for
 * integrationsJson one that may report trouble per agent. Only the proxy setting is stored between
 * runs; pulseWithMilestones looks at its arguments alone.
 */
#include "IntegrationHandlers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quellix::standin {

namespace {

// The scenario's switches: a JSON object, empty when there is none.
QJsonObject switches(const Invocation &call)
{
    // Without this the path would become /switches.json, at the root of the file system.
    if (call.scenarioDir.isEmpty())
        return {};
    QFile file(call.scenarioDir + QStringLiteral("/switches.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that is not valid JSON, or not an object, gives an empty object here, so every switch
    // then takes its default.
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Only a JSON string counts as a setting. With {"skill": true} the caller gets its fallback, just
// as if the switch were absent.
QString switchValue(const Invocation &call, const char *name, const char *fallback)
{
    const QJsonValue value = switches(call).value(QLatin1String(name));
    return value.isString() ? value.toString() : QString::fromLatin1(fallback);
}

// The failures every switch knows: "auth_expired" and "failed".
std::optional<Behaviour> commonFailure(const QString &mode, const char *command)
{
    // The command's name leads the message: for skill the text is "skill: AUTH_EXPIRED session
    // expired", with status 1. An empty result tells the caller to go on with its own modes.
    if (mode == QLatin1String("auth_expired"))
        return Behaviour::failing(1, QByteArray(command) + ": AUTH_EXPIRED session expired\n");
    if (mode == QLatin1String("failed"))
        return Behaviour::failing(1, QByteArray(command) + ": internal error\n");
    return std::nullopt;
}

// One agent's entry for an outcome switch: "kept", "kept_with_error", "cli_too_old" or
// anything else (a failure with the reason code "other").
QJsonObject agentEntry(const QString &harness, const QString &outcome, const QString &action)
{
    // These are the starting values for every outcome. A later insert with the same key replaces
    // the value, so a branch sets only what differs.
    QJsonObject entry{{QStringLiteral("harness"), harness},
                      {QStringLiteral("cli_version"), QStringLiteral("0.9.0-standin")},
                      {QStringLiteral("failing_plugin_id"), QString()},
                      {QStringLiteral("changed"), false}};
    if (outcome == QLatin1String("kept") || outcome == QLatin1String("kept_with_error")) {
        entry.insert(QStringLiteral("source"), QStringLiteral("marketplace"));
        // Both outcomes leave the plugin in place, hence the shared "marketplace" source. The one
        // with an error fills in the reason and reports no change.
        const bool error = outcome == QLatin1String("kept_with_error");
        entry.insert(QStringLiteral("outcome"), error ? QStringLiteral("error") : action + QStringLiteral("ed"));
        entry.insert(QStringLiteral("reason_code"), error ? QStringLiteral("other") : QString());
        entry.insert(QStringLiteral("reason"), error ? QStringLiteral("update check failed") : QString());
        entry.insert(QStringLiteral("changed"), !error);
    } else if (outcome == QLatin1String("cli_too_old")) {
        entry.insert(QStringLiteral("source"), QStringLiteral("none"));
        entry.insert(QStringLiteral("outcome"), QStringLiteral("error"));
        entry.insert(QStringLiteral("reason_code"), QStringLiteral("cli_too_old"));
        entry.insert(QStringLiteral("reason"), QStringLiteral("the agent is too old for plugins"));
    } else {
        // An outcome that is misspelt in the switches also ends here, as a failed install and not
        // as "kept". This is the only branch that names a failing plugin.
        entry.insert(QStringLiteral("source"), QStringLiteral("none"));
        entry.insert(QStringLiteral("outcome"), QStringLiteral("error"));
        entry.insert(QStringLiteral("reason_code"), QStringLiteral("other"));
        entry.insert(QStringLiteral("reason"), QStringLiteral("plugin install failed"));
        entry.insert(QStringLiteral("failing_plugin_id"), QStringLiteral("quellix"));
    }
    return entry;
}

} // namespace

Behaviour skill(const Invocation &call)
{
    if (!call.arguments.isEmpty())
        return Behaviour::failing(2, "skill: takes no arguments\n");
    // Any mode other than the two common failures gives the normal text, not just "ok".
    const QString mode = switchValue(call, "skill", "ok");
    if (const std::optional<Behaviour> failure = commonFailure(mode, "skill"))
        return *failure;
    return Behaviour::printing("---\nname: quellix\ndescription: Investigate and respond to Quellix incidents.\n---\n\n"
                               "# Quellix\n\nUse the `quellix` MCP tools to read incidents, timelines and alerts.\n");
}

// integrations-json <install|uninstall|reconcile> --channel <public|internal> [--harness <claude_code|codex>]
Behaviour integrationsJson(const Invocation &call)
{
    static const QStringList actions{QStringLiteral("install"), QStringLiteral("uninstall"), QStringLiteral("reconcile")};
    static const QStringList channels{QStringLiteral("public"), QStringLiteral("internal")};
    static const QStringList harnesses{QStringLiteral("claude_code"), QStringLiteral("codex")};
    const QStringList &a = call.arguments;
    // The size test comes first and guards each at(): indexes 3 and 4 are read only when there are
    // five arguments. Positions are fixed, so --harness before --channel is refused.
    const bool shapeOk = (a.size() == 3 || a.size() == 5) && actions.contains(a.at(0))
        && a.at(1) == QLatin1String("--channel") && channels.contains(a.at(2))
        && (a.size() == 3 || (a.at(3) == QLatin1String("--harness") && harnesses.contains(a.at(4))));
    if (!shapeOk)
        return Behaviour::failing(2, "integrations-json: expected <action> --channel <channel> [--harness <harness>]\n");

    // The switch: one string for every agent, or an object of one string per harness.
    // Whole-answer modes: "error", "skipped", "no_agents", "auth_expired", "failed".
    const QJsonValue setting = switches(call).value(QStringLiteral("integrations-json"));
    // An object or a missing switch counts as "kept" here, so the whole-answer modes can be chosen
    // only by a plain string.
    const QString whole = setting.isString() ? setting.toString() : QStringLiteral("kept");
    if (const std::optional<Behaviour> failure = commonFailure(whole, "integrations-json"))
        return *failure;
    // This answer has no "agents" key at all, unlike the one built below.
    if (whole == QLatin1String("no_agents"))
        return Behaviour::printing(R"({"changed":false})" "\n");

    // Without --harness the answer covers every known harness, in the order of the list above.
    const QStringList scope = a.size() == 5 ? QStringList{a.at(4)} : harnesses;
    QJsonArray agents;
    bool changed = false;
    for (const QString &harness : scope) {
        QString outcome = whole;
        // A harness that the object leaves out, or gives a value that is not a string, is "kept".
        // With {"codex":"cli_too_old"} and no --harness, claude_code is kept, codex fails, and the
        // overall "changed" is true because of claude_code.
        if (setting.isObject())
            outcome = setting.toObject().value(harness).toString(QStringLiteral("kept"));
        // These two modes describe the answer as a whole. Passed on as they are, they would land
        // in agentEntry's last branch and make each agent look like a failed install.
        if (whole == QLatin1String("error") || whole == QLatin1String("skipped"))
            outcome = QStringLiteral("kept");
        const QJsonObject entry = agentEntry(harness, outcome, a.at(0));
        changed = changed || entry.value(QStringLiteral("changed")).toBool();
        agents.append(entry);
    }
    QJsonObject answer{{QStringLiteral("changed"), changed}, {QStringLiteral("agents"), agents}};
    // The message is added beside the agents' entries and does not replace them, and the run still
    // ends as a printed answer.
    if (whole == QLatin1String("error"))
        answer.insert(QStringLiteral("error"), QStringLiteral("plugin marketplace unreachable"));
    if (whole == QLatin1String("skipped"))
        answer.insert(QStringLiteral("skipped"), QStringLiteral("agent not installed"));
    return Behaviour::printing(jsonLine(answer));
}

// mcp-proxy-json [true|false]: reads or sets the proxy setting, kept in the state folder
// (initially the "mcp-proxy-initial" switch, else false).
Behaviour mcpProxyJson(const Invocation &call)
{
    if (call.arguments.size() > 1
        || (call.arguments.size() == 1 && call.arguments.first() != QLatin1String("true")
            && call.arguments.first() != QLatin1String("false")))
        return Behaviour::failing(2, "mcp-proxy-json: expected no argument, \"true\" or \"false\"\n");
    // Comes before the state file is touched, so a run that is told to fail leaves the stored
    // setting as it was.
    if (const std::optional<Behaviour> failure = commonFailure(switchValue(call, "mcp-proxy-json", "ok"), "mcp-proxy-json"))
        return *failure;
    const QString path = statePath(call, "mcp-proxy");
    // Needs a JSON boolean: the string "true" counts as false. It matters only for a read that
    // finds no stored setting.
    bool enabled = switches(call).value(QStringLiteral("mcp-proxy-initial")).toBool(false);
    if (call.arguments.size() == 1) {
        enabled = call.arguments.first() == QLatin1String("true");
        // Without a scenario the answer still echoes the value asked for, but the next read
        // reports false again.
        if (!path.isEmpty()) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(enabled ? "true" : "false");
        }
    } else if (!path.isEmpty()) {
        QFile file(path);
        // A stored setting wins over the initial switch, so changing that switch has no effect
        // until the state file is removed. The comparison is exact, and the file is written
        // without a newline: one added by hand would read as false.
        if (file.open(QIODevice::ReadOnly))
            enabled = file.readAll() == "true";
    }
    return Behaviour::printing(jsonLine({{QStringLiteral("enabled"), enabled}}));
}

// mcp-onboarded-json: the "mcp-onboarded-json" switch is "onboarded", "not_onboarded"
// (the default), "auth_expired" or "failed".
Behaviour mcpOnboardedJson(const Invocation &call)
{
    const QString mode = switchValue(call, "mcp-onboarded-json", "not_onboarded");
    if (const std::optional<Behaviour> failure = commonFailure(mode, "mcp-onboarded-json"))
        return *failure;
    // Any mode that gets this far and is not exactly "onboarded" reports false.
    return Behaviour::printing(jsonLine({{QStringLiteral("onboarded"), mode == QLatin1String("onboarded")}}));
}

Behaviour pulseWithMilestones(const Invocation &call)
{
    if (call.arguments.isEmpty())
        return Behaviour::failing(2, "pulse: expected a milestone\n");
    // Other milestones succeed whatever arguments follow them, with the same default Behaviour
    // that a well-formed integration_installed gets.
    if (call.arguments.first() != QLatin1String("integration_installed"))
        return {};
    const QStringList &a = call.arguments;
    // The pair "integration=codex" must be one argument. The names accepted here are not those of
    // integrationsJson, which knows claude_code and codex.
    if (a.size() != 3 || a.at(1) != QLatin1String("--meta")
        || (a.at(2) != QLatin1String("integration=codex") && a.at(2) != QLatin1String("integration=cursor")))
        return Behaviour::failing(2, "pulse: integration_installed needs --meta integration=<codex|cursor>\n");
    return {};
}

} // namespace quellix::standin
