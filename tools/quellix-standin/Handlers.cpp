/*
 * Answers subcommands with fixed or lightly stateful replies, and holds the table that leads from
 * a subcommand's name to its function. main.cpp turns to this table last, after the scenario's own
 * file and the demo, then carries out the Behaviour that the chosen handler returned. Two handlers
 * here, pinIncident and escalationAction, remember things in files reached through statePath; an
 * empty path means that there is no scenario, so they answer as usual but store nothing.
 */
#include "Handlers.h"
#include "KeychainProfile.h"

#include "IntegrationHandlers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace quellix::standin {

// Makes the folder on reads as well as writes, so callers only have to open the file. They must
// test the result for empty before using it.
QString statePath(const Invocation &call, const char *name)
{
    if (call.stateDir.isEmpty())
        return QString();
    QDir().mkpath(call.stateDir);
    return call.stateDir + QLatin1Char('/') + QLatin1String(name);
}

QByteArray jsonLine(const QJsonObject &object)
{
    // Compact output has no line breaks and JSON escapes those inside strings, so the added
    // newline is the only one. The .jsonl file relies on that to hold one record per line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

namespace {

// Small, valid answers so that the app runs against the stand-in without a scenario.

Behaviour identitySelf(const Invocation &)
{
    // The newline stands in an ordinary literal after the raw ones, because inside a raw string it
    // would be a backslash and an "n". The "on_call" state is repeated in userState, so change
    // both together.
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
    // Agrees with appState, whose list of events is empty.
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
    // The reply is the bare JSON value null, not an object, so jsonLine cannot build it.
    return Behaviour::printing("null\n");
}

// With no argument reports the pin, with "--unset" clears it, with an id pins it. The pin is
// kept in the scenario's state folder; without a scenario nothing is pinned.
Behaviour pinIncident(const Invocation &call)
{
    const QString path = statePath(call, "pinned-incident");
    QJsonObject answer;
    if (call.arguments.isEmpty()) {
        QFile file(path);
        // A file that does not exist fails to open and leaves the answer as {}, which is how
        // "nothing pinned" is reported. The whole content is the id: after pinning inc-7 the
        // answer is {"incident_id":"inc-7"}.
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
            answer.insert(QStringLiteral("incident_id"), QString::fromUtf8(file.readAll()));
        return Behaviour::printing(jsonLine(answer));
    }
    if (call.arguments.size() != 1)
        return Behaviour::failing(2, "pin-incident-json: expected one argument\n");
    // Must come before the test for a leading dash, which would refuse "--unset" as an unknown
    // flag.
    if (call.arguments.first() == QLatin1String("--unset")) {
        // The result is not looked at, so clearing a pin that was never set also answers {}.
        if (!path.isEmpty())
            QFile::remove(path);
        return Behaviour::printing(jsonLine(answer));
    }
    if (call.arguments.first().startsWith(QLatin1Char('-')))
        return Behaviour::failing(2, "pin-incident-json: unknown flag\n");
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(call.arguments.first().toUtf8());
    }
    // Taken from the argument and not read back from the file, so the answer is the same without a
    // scenario.
    answer.insert(QStringLiteral("incident_id"), call.arguments.first());
    return Behaviour::printing(jsonLine(answer));
}

// escalation-action <escalation id> <incident id or ""> <action>: appends the action to the
// state folder's escalation-actions.jsonl and reports success.
Behaviour escalationAction(const Invocation &call)
{
    static const QStringList actions{QStringLiteral("pin"), QStringLiteral("dismiss"), QStringLiteral("timeout"),
                                     QStringLiteral("ack"), QStringLiteral("nack")};
    // The size is tested first, which keeps at(2) in range. An empty incident id still counts as
    // an argument, so e1 "" ack passes with three.
    if (call.arguments.size() != 3 || !actions.contains(call.arguments.at(2)))
        return Behaviour::failing(2, "escalation-action: expected <escalation-id> <incident-id> <action>\n");
    const QJsonObject record{{QStringLiteral("escalation_id"), call.arguments.at(0)},
                             {QStringLiteral("incident_id"), call.arguments.at(1)},
                             {QStringLiteral("action"), call.arguments.at(2)}};
    const QString path = statePath(call, "escalation-actions.jsonl");
    if (!path.isEmpty()) {
        QFile file(path);
        // Append keeps the records of earlier runs, in the order in which they were written.
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(jsonLine(record));
    }
    // Copied after the record is written, so a stored line has three fields and only the printed
    // answer carries "success".
    QJsonObject answer = record;
    answer.insert(QStringLiteral("success"), true);
    return Behaviour::printing(jsonLine(answer));
}

Behaviour listTeams(const Invocation &)
{
    return Behaviour::printing(R"({"teams":[{"id":"team-standin","name":"Stand-in team"}]})"
                               "\n");
}

Behaviour listIncidentRoles(const Invocation &)
{
    return Behaviour::printing(R"({"incident_roles":[{"id":"role-lead","name":"Incident lead","role_type":"lead"}]})"
                               "\n");
}

Behaviour listIncidents(const Invocation &)
{
    return Behaviour::printing(R"({"incidents":[],"available_statuses":[]})"
                               "\n");
}

Behaviour listIncidentsByStatus(const Invocation &)
{
    return Behaviour::printing(R"({"results":{},"available_statuses":[]})"
                               "\n");
}

} // namespace

// Returns a reference to one table, built on the first call. The lookup in main.cpp compares
// iterators from separate calls, which is valid only because both belong to the same object.
const QHash<QString, Handler> &builtinHandlers()
{
    static const QHash<QString, Handler> table = {
        {QStringLiteral("pulse"), &pulseWithMilestones},
        {QStringLiteral("identity-self-json"), &identitySelf},
        {QStringLiteral("app-state-json"), &appState},
        {QStringLiteral("check-app-state-json"), &checkAppState},
        {QStringLiteral("user-state-json"), &userState},
        {QStringLiteral("feature-access-json"), &featureAccess},
        {QStringLiteral("mcp-proxy-json"), &mcpProxyJson},
        {QStringLiteral("mcp-onboarded-json"), &mcpOnboardedJson},
        {QStringLiteral("skill"), &skill},
        {QStringLiteral("integrations-json"), &integrationsJson},
        {QStringLiteral("pin-incident-json"), &pinIncident},
        {QStringLiteral("escalation-action"), &escalationAction},
        {QStringLiteral("list-teams-json"), &listTeams},
        {QStringLiteral("list-incident-roles-json"), &listIncidentRoles},
        {QStringLiteral("list-incidents-json"), &listIncidents},
        {QStringLiteral("list-incidents-by-status-json"), &listIncidentsByStatus},
        {QStringLiteral("issue-session-token-json"), &issueSessionToken},
    };
    return table;
}

} // namespace quellix::standin
