/*
 * Turns each usage event into the two things an analytics sink takes: a name and a map of
 * properties. A constructor moves the caller's values into the record's fields, name() returns a
 * fixed string, and properties() builds a new map from the fields each time it is called. Required
 * fields go straight into the map, while optional ones pass through one shared helper that can
 * leave their key out. Nothing here sends, checks or remembers anything, so the strings in these
 * bodies are the format that receivers of the data see.
 */
#include "base/AnalyticsEvents.h"

namespace quellix {

namespace {
// Adds one key to a map that is still being built, or leaves the map as it was. It exists because
// a braced map literal cannot skip an entry, so each event with an optional field starts a named
// map and calls this once per such field.
void insertIfPresent(QVariantMap &map, const QString &key, const std::optional<QString> &value)
{
    // The test asks whether the optional holds a value, not whether the text is empty. With
    // std::nullopt the key is missing from the map; with an optional holding "" the key is present
    // with an empty string. The test must also come before *value, since reading an empty optional
    // that way is undefined behaviour.
    if (value)
        map.insert(key, *value);
}
} // namespace

// Parameters share their names with the fields. In the initialiser list the name outside the
// parentheses is the field and the one inside is the parameter, so the moves go from argument to
// field. Inside the body the plain name would mean the parameter, which has been moved from by
// then.
AppLaunched::AppLaunched(QString uiMode, QString version) : uiMode(std::move(uiMode)), version(std::move(version))
{
}

QString AppLaunched::name() const
{
    // QStringLiteral builds the string data at compile time, so returning the name by value copies
    // no characters. The text is the event's identity for whoever reads the data: changing it
    // starts a new event there instead of renaming the old one.
    return QStringLiteral("app.launched");
}

QVariantMap AppLaunched::properties() const
{
    // The outer braces are the map and each inner pair is one key with its value. QVariantMap
    // sorts by key, so the order of the pairs here has no effect on the result, and a key written
    // twice would keep only one value.
    return {{QStringLiteral("ui_mode"), uiMode}, {QStringLiteral("version"), version}};
}

QString AppTerminated::name() const
{
    return QStringLiteral("app.terminated");
}

QVariantMap AppTerminated::properties() const
{
    // An empty map, not a missing one: the event is still complete, and its name is all it has to
    // tell. A property added later needs a field and a constructor as well, because properties()
    // takes no arguments.
    return {};
}

// Both arguments are QString, so swapping them compiles and reports the change backwards. The old
// mode comes first, the new one second.
UIModeChanged::UIModeChanged(QString from, QString to) : from(std::move(from)), to(std::move(to))
{
}

QString UIModeChanged::name() const
{
    return QStringLiteral("ui_mode.changed");
}

QVariantMap UIModeChanged::properties() const
{
    // The two values are not compared. A record built with the same text for both still yields
    // both keys, so it is the sender that decides whether a change took place.
    return {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}};
}

AppStateUnavailable::AppStateUnavailable(QString command) : command(std::move(command))
{
}

QString AppStateUnavailable::name() const
{
    return QStringLiteral("app_state.unavailable");
}

QVariantMap AppStateUnavailable::properties() const
{
    // The key is present even when the command is empty, because a plain QString has no state for
    // "not given". An empty string in the data therefore means that the sender passed one.
    return {{QStringLiteral("command"), command}};
}

AuthStarted::AuthStarted(bool isReauth) : isReauth(isReauth)
{
}

QString AuthStarted::name() const
{
    return QStringLiteral("auth.started");
}

QVariantMap AuthStarted::properties() const
{
    // A bool converts to a QVariant of type bool, so the value stays true or false and does not
    // become "true" or 1. Turning it into a string first would change the type that receivers see.
    return {{QStringLiteral("is_reauth"), isReauth}};
}

AuthCompleted::AuthCompleted(bool isReauth) : isReauth(isReauth)
{
}

QString AuthCompleted::name() const
{
    return QStringLiteral("auth.completed");
}

QVariantMap AuthCompleted::properties() const
{
    // Uses the same key as auth.started, so both ends of a sign-in can be split by the same
    // property. Rename it in both places or in neither.
    return {{QStringLiteral("is_reauth"), isReauth}};
}

MenuBarOpened::MenuBarOpened(std::optional<QString> incidentId) : incidentId(std::move(incidentId))
{
}

QString MenuBarOpened::name() const
{
    return QStringLiteral("menu_bar.opened");
}

QVariantMap MenuBarOpened::properties() const
{
    // The map starts empty because its only property is optional. Without an incident the result
    // is {}, the same as for an event that has no properties; with incident "A1" it is
    // {incident_id: "A1"}.
    QVariantMap map;
    insertIfPresent(map, QStringLiteral("incident_id"), incidentId);
    return map;
}

IslandOpened::IslandOpened(std::optional<QString> incidentId) : incidentId(std::move(incidentId))
{
}

QString IslandOpened::name() const
{
    return QStringLiteral("island.opened");
}

QVariantMap IslandOpened::properties() const
{
    // Built the same way as for menu_bar.opened and with the same key, which lets the two ways of
    // opening be compared incident by incident.
    QVariantMap map;
    insertIfPresent(map, QStringLiteral("incident_id"), incidentId);
    return map;
}

IncidentPinned::IncidentPinned(QString incidentId) : incidentId(std::move(incidentId))
{
}

QString IncidentPinned::name() const
{
    return QStringLiteral("incident.pinned");
}

QVariantMap IncidentPinned::properties() const
{
    // The incident is required here, unlike in menu_bar.opened, so the key is always there. The
    // unpinned event writes the same key, and the pair can be matched on it.
    return {{QStringLiteral("incident_id"), incidentId}};
}

IncidentUnpinned::IncidentUnpinned(QString incidentId) : incidentId(std::move(incidentId))
{
}

QString IncidentUnpinned::name() const
{
    return QStringLiteral("incident.unpinned");
}

QVariantMap IncidentUnpinned::properties() const
{
    return {{QStringLiteral("incident_id"), incidentId}};
}

IncidentPinnedFollowedMerge::IncidentPinnedFollowedMerge(QString sourceIncidentId, QString targetExternalId)
    : sourceIncidentId(std::move(sourceIncidentId)), targetExternalId(std::move(targetExternalId))
{
}

QString IncidentPinnedFollowedMerge::name() const
{
    return QStringLiteral("incident.pinned_followed_merge");
}

QVariantMap IncidentPinnedFollowedMerge::properties() const
{
    // Neither key is the plain incident_id used by the other pin events. A query on incident_id
    // alone does not find this event; it has to look at source_incident_id. The two names also
    // keep the incident that was left apart from the one that was followed.
    return {{QStringLiteral("source_incident_id"), sourceIncidentId},
            {QStringLiteral("target_external_id"), targetExternalId}};
}

IncidentPinnedAutoUnpinned::IncidentPinnedAutoUnpinned(QString incidentId, QString statusCategory)
    : incidentId(std::move(incidentId)), statusCategory(std::move(statusCategory))
{
}

QString IncidentPinnedAutoUnpinned::name() const
{
    return QStringLiteral("incident.pinned_auto_unpinned");
}

QVariantMap IncidentPinnedAutoUnpinned::properties() const
{
    // Shares incident_id with incident.pinned and incident.unpinned but goes out under its own
    // name, so counting incident.unpinned alone leaves these cases out. The category is passed on
    // as given, with no check against a list of known values.
    return {{QStringLiteral("incident_id"), incidentId}, {QStringLiteral("status_category"), statusCategory}};
}

// Moving an optional keeps its state: one that holds a value hands its string over, and
// std::nullopt stays std::nullopt. That state is what properties() later looks at to decide on the
// keys.
EscalationReceived::EscalationReceived(QString escalationId, std::optional<QString> incidentId,
                                       std::optional<QString> incidentReference)
    : escalationId(std::move(escalationId)), incidentId(std::move(incidentId)),
      incidentReference(std::move(incidentReference))
{
}

QString EscalationReceived::name() const
{
    return QStringLiteral("escalation.received");
}

QVariantMap EscalationReceived::properties() const
{
    // The required id opens the map, and the two optional values are then judged independently.
    // The result has one to three keys: with id "E7", no incident and reference "R3" it is
    // {escalation_id: "E7", incident_reference: "R3"}.
    QVariantMap map{{QStringLiteral("escalation_id"), escalationId}};
    insertIfPresent(map, QStringLiteral("incident_id"), incidentId);
    insertIfPresent(map, QStringLiteral("incident_reference"), incidentReference);
    return map;
}

EscalationDismissed::EscalationDismissed(QString escalationId, std::optional<QString> incidentId)
    : escalationId(std::move(escalationId)), incidentId(std::move(incidentId))
{
}

QString EscalationDismissed::name() const
{
    return QStringLiteral("escalation.dismissed");
}

QVariantMap EscalationDismissed::properties() const
{
    // Carries no incident reference, unlike escalation.received. The two events are tied together
    // by escalation_id, which is present in both whatever the optional fields hold.
    QVariantMap map{{QStringLiteral("escalation_id"), escalationId}};
    insertIfPresent(map, QStringLiteral("incident_id"), incidentId);
    return map;
}

EscalationMarkedUnavailable::EscalationMarkedUnavailable(QString escalationId, std::optional<QString> incidentId)
    : escalationId(std::move(escalationId)), incidentId(std::move(incidentId))
{
}

QString EscalationMarkedUnavailable::name() const
{
    return QStringLiteral("escalation.marked_unavailable");
}

QVariantMap EscalationMarkedUnavailable::properties() const
{
    // Same shape as the dismissed and acked events, so the outcome of an escalation is told by the
    // event name and not by a property.
    QVariantMap map{{QStringLiteral("escalation_id"), escalationId}};
    insertIfPresent(map, QStringLiteral("incident_id"), incidentId);
    return map;
}

EscalationAcked::EscalationAcked(QString escalationId, std::optional<QString> incidentId)
    : escalationId(std::move(escalationId)), incidentId(std::move(incidentId))
{
}

QString EscalationAcked::name() const
{
    return QStringLiteral("escalation.acked");
}

QVariantMap EscalationAcked::properties() const
{
    // The incident may be missing here because an escalation can be recorded as acked without one.
    // The acked-and-pinned event below has no such case.
    QVariantMap map{{QStringLiteral("escalation_id"), escalationId}};
    insertIfPresent(map, QStringLiteral("incident_id"), incidentId);
    return map;
}

EscalationAckedAndPinned::EscalationAckedAndPinned(QString escalationId, QString incidentId)
    : escalationId(std::move(escalationId)), incidentId(std::move(incidentId))
{
}

QString EscalationAckedAndPinned::name() const
{
    return QStringLiteral("escalation.acked_and_pinned");
}

QVariantMap EscalationAckedAndPinned::properties() const
{
    // Both keys are always present, since the incident is a required field of this event. The name
    // differs from escalation.acked too, so a count of all acks has to add the two events if only
    // one of them is sent for an action.
    return {{QStringLiteral("escalation_id"), escalationId}, {QStringLiteral("incident_id"), incidentId}};
}

QString SkillInstalled::name() const
{
    return QStringLiteral("skill.installed");
}

QVariantMap SkillInstalled::properties() const
{
    return {};
}

QString CursorInstalled::name() const
{
    return QStringLiteral("cursor.installed");
}

QVariantMap CursorInstalled::properties() const
{
    return {};
}

QString CodexInstalled::name() const
{
    return QStringLiteral("codex.installed");
}

QVariantMap CodexInstalled::properties() const
{
    return {};
}

// Fields are initialised in the order the struct declares them, whatever order this list uses; the
// two agree now, and should be changed together to avoid compiler warnings. Ten of the eleven
// arguments are QString, so a swapped pair compiles without complaint and ends up under the wrong
// keys.
PluginSynced::PluginSynced(QString action, bool changed, QString channel, QString cliVersion, QString harness,
                           QString outcome, QString failingPluginId, QString reason, QString reasonCode, QString source,
                           QString trigger)
    : action(std::move(action)), changed(changed), channel(std::move(channel)), cliVersion(std::move(cliVersion)),
      harness(std::move(harness)), outcome(std::move(outcome)), failingPluginId(std::move(failingPluginId)),
      reason(std::move(reason)), reasonCode(std::move(reasonCode)), source(std::move(source)),
      trigger(std::move(trigger))
{
}

QString PluginSynced::name() const
{
    return QStringLiteral("plugin.synced");
}

QVariantMap PluginSynced::properties() const
{
    // The map always has these eleven keys. As failingPluginId, reason and reasonCode are plain
    // strings, a sync with nothing to report in them sends "" and does not drop the key. Making
    // one of them optional would mean building the map in steps with insertIfPresent.
    return {
        {QStringLiteral("action"), action},
        {QStringLiteral("changed"), changed},
        {QStringLiteral("channel"), channel},
        {QStringLiteral("cli_version"), cliVersion},
        {QStringLiteral("harness"), harness},
        {QStringLiteral("outcome"), outcome},
        {QStringLiteral("failing_plugin_id"), failingPluginId},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("reason_code"), reasonCode},
        {QStringLiteral("source"), source},
        {QStringLiteral("trigger"), trigger},
    };
}

QString ManualMCPSetupViewed::name() const
{
    return QStringLiteral("manual_mcp_setup.viewed");
}

QVariantMap ManualMCPSetupViewed::properties() const
{
    return {};
}

IncidentSlackOpened::IncidentSlackOpened(QString incidentId) : incidentId(std::move(incidentId))
{
}

QString IncidentSlackOpened::name() const
{
    return QStringLiteral("incident.slack_opened");
}

QVariantMap IncidentSlackOpened::properties() const
{
    // The action is in the event name, and the incident is the only property. The dashboard,
    // reference and viewed events below follow the same pattern with the same key, so they can be
    // grouped by incident.
    return {{QStringLiteral("incident_id"), incidentId}};
}

IncidentDashboardOpened::IncidentDashboardOpened(QString incidentId) : incidentId(std::move(incidentId))
{
}

QString IncidentDashboardOpened::name() const
{
    return QStringLiteral("incident.dashboard_opened");
}

QVariantMap IncidentDashboardOpened::properties() const
{
    return {{QStringLiteral("incident_id"), incidentId}};
}

IncidentReferenceCopied::IncidentReferenceCopied(QString incidentId) : incidentId(std::move(incidentId))
{
}

QString IncidentReferenceCopied::name() const
{
    return QStringLiteral("incident.reference_copied");
}

QVariantMap IncidentReferenceCopied::properties() const
{
    return {{QStringLiteral("incident_id"), incidentId}};
}

IncidentViewed::IncidentViewed(QString incidentId) : incidentId(std::move(incidentId))
{
}

QString IncidentViewed::name() const
{
    return QStringLiteral("incident.viewed");
}

QVariantMap IncidentViewed::properties() const
{
    return {{QStringLiteral("incident_id"), incidentId}};
}

IncidentFilterChanged::IncidentFilterChanged(QString filter, std::optional<QString> teamId,
                                             std::optional<QString> teamName)
    : filter(std::move(filter)), teamId(std::move(teamId)), teamName(std::move(teamName))
{
}

QString IncidentFilterChanged::name() const
{
    return QStringLiteral("incident_filter.changed");
}

QVariantMap IncidentFilterChanged::properties() const
{
    // The team id and team name are tested separately, so one can appear without the other. Filter
    // "team" with id "T1" and no name gives {filter: "team", team_id: "T1"}; a filter with no team
    // gives the filter key alone.
    QVariantMap map{{QStringLiteral("filter"), filter}};
    insertIfPresent(map, QStringLiteral("team_id"), teamId);
    insertIfPresent(map, QStringLiteral("team_name"), teamName);
    return map;
}

QString IncidentSearchPerformed::name() const
{
    return QStringLiteral("incident_search.performed");
}

QVariantMap IncidentSearchPerformed::properties() const
{
    // Only the fact that a search took place is recorded. The struct has no field for the text
    // that was searched for, so it cannot end up in the data from here.
    return {};
}

ClaudeCodeCommandCopied::ClaudeCodeCommandCopied(QString incidentID) : incidentID(std::move(incidentID))
{
}

QString ClaudeCodeCommandCopied::name() const
{
    // Written as one word, unlike "claude_desktop" further down. Event names are literals and are
    // not derived from the type names, so search for the exact text when looking for an event.
    return QStringLiteral("claudecode.command_copied");
}

QVariantMap ClaudeCodeCommandCopied::properties() const
{
    // The field is spelled incidentID in this struct and in CodexCommandCopied, but the key is the
    // same incident_id as elsewhere. The C++ spelling does not reach the data.
    return {{QStringLiteral("incident_id"), incidentID}};
}

ClaudeDesktopDebugOpened::ClaudeDesktopDebugOpened(QString incidentId) : incidentId(std::move(incidentId))
{
}

QString ClaudeDesktopDebugOpened::name() const
{
    return QStringLiteral("claude_desktop.debug_opened");
}

QVariantMap ClaudeDesktopDebugOpened::properties() const
{
    return {{QStringLiteral("incident_id"), incidentId}};
}

CursorDebugOpened::CursorDebugOpened(QString incidentId) : incidentId(std::move(incidentId))
{
}

QString CursorDebugOpened::name() const
{
    return QStringLiteral("cursor.debug_opened");
}

QVariantMap CursorDebugOpened::properties() const
{
    return {{QStringLiteral("incident_id"), incidentId}};
}

CodexCommandCopied::CodexCommandCopied(QString incidentID) : incidentID(std::move(incidentID))
{
}

QString CodexCommandCopied::name() const
{
    return QStringLiteral("codex.command_copied");
}

QVariantMap CodexCommandCopied::properties() const
{
    return {{QStringLiteral("incident_id"), incidentID}};
}

DebugStarted::DebugStarted(QString agent, QString incidentId)
    : agent(std::move(agent)), incidentId(std::move(incidentId))
{
}

QString DebugStarted::name() const
{
    return QStringLiteral("debug.started");
}

QVariantMap DebugStarted::properties() const
{
    // The agent is a property here, while the Cursor and Claude Desktop events carry theirs in the
    // event name. Code that counts debugging by agent has to allow for both forms.
    return {{QStringLiteral("agent"), agent}, {QStringLiteral("incident_id"), incidentId}};
}

TerminalLaunched::TerminalLaunched(QString agent, QString incidentId, QString terminal)
    : agent(std::move(agent)), incidentId(std::move(incidentId)), terminal(std::move(terminal))
{
}

QString TerminalLaunched::name() const
{
    return QStringLiteral("terminal.launched");
}

QVariantMap TerminalLaunched::properties() const
{
    // Holds the two keys of debug.started plus the terminal. The shared keys let a launch be
    // compared with debug starts for the same agent and incident.
    return {
        {QStringLiteral("agent"), agent},
        {QStringLiteral("incident_id"), incidentId},
        {QStringLiteral("terminal"), terminal},
    };
}

IntegrationNudgeClicked::IntegrationNudgeClicked(QString incidentId, QString integration)
    : incidentId(std::move(incidentId)), integration(std::move(integration))
{
}

QString IntegrationNudgeClicked::name() const
{
    return QStringLiteral("integration.nudge_clicked");
}

QVariantMap IntegrationNudgeClicked::properties() const
{
    return {{QStringLiteral("incident_id"), incidentId}, {QStringLiteral("integration"), integration}};
}

EventNotificationShown::EventNotificationShown(QString incidentId, QString eventId, QString eventType)
    : incidentId(std::move(incidentId)), eventId(std::move(eventId)), eventType(std::move(eventType))
{
}

QString EventNotificationShown::name() const
{
    return QStringLiteral("event_notification.shown");
}

QVariantMap EventNotificationShown::properties() const
{
    // The shown, clicked, dismissed and timed-out events write these same three keys, so what
    // became of a notification can be followed by event_id. A key added to or renamed in one of
    // them should be changed in the other three as well.
    return {
        {QStringLiteral("incident_id"), incidentId},
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("event_type"), eventType},
    };
}

EventNotificationClicked::EventNotificationClicked(QString incidentId, QString eventId, QString eventType)
    : incidentId(std::move(incidentId)), eventId(std::move(eventId)), eventType(std::move(eventType))
{
}

QString EventNotificationClicked::name() const
{
    return QStringLiteral("event_notification.clicked");
}

QVariantMap EventNotificationClicked::properties() const
{
    return {
        {QStringLiteral("incident_id"), incidentId},
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("event_type"), eventType},
    };
}

EventNotificationDismissed::EventNotificationDismissed(QString incidentId, QString eventId, QString eventType)
    : incidentId(std::move(incidentId)), eventId(std::move(eventId)), eventType(std::move(eventType))
{
}

QString EventNotificationDismissed::name() const
{
    return QStringLiteral("event_notification.dismissed");
}

QVariantMap EventNotificationDismissed::properties() const
{
    return {
        {QStringLiteral("incident_id"), incidentId},
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("event_type"), eventType},
    };
}

EventNotificationTimedOut::EventNotificationTimedOut(QString incidentId, QString eventId, QString eventType)
    : incidentId(std::move(incidentId)), eventId(std::move(eventId)), eventType(std::move(eventType))
{
}

QString EventNotificationTimedOut::name() const
{
    // Kept apart from event_notification.dismissed, so a notification that ran out of time is not
    // counted as one that was dismissed.
    return QStringLiteral("event_notification.timed_out");
}

QVariantMap EventNotificationTimedOut::properties() const
{
    return {
        {QStringLiteral("incident_id"), incidentId},
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("event_type"), eventType},
    };
}

NotificationsMuted::NotificationsMuted(bool muted) : muted(muted)
{
}

QString NotificationsMuted::name() const
{
    return QStringLiteral("notifications.muted");
}

QVariantMap NotificationsMuted::properties() const
{
    // The event name stays "notifications.muted" for both values. With muted set to false the
    // record is {muted: false}, so counting by name alone counts both states together.
    return {{QStringLiteral("muted"), muted}};
}

PreReleaseUpdatesToggled::PreReleaseUpdatesToggled(bool enabled) : enabled(enabled)
{
}

QString PreReleaseUpdatesToggled::name() const
{
    // The part before the dot is "updates", in the plural, while the events about finding and
    // installing an update start with "update.". A filter on the prefix "update." does not match
    // this one.
    return QStringLiteral("updates.pre_release_toggled");
}

QVariantMap PreReleaseUpdatesToggled::properties() const
{
    return {{QStringLiteral("enabled"), enabled}};
}

QString OnboardingWizardStarted::name() const
{
    return QStringLiteral("onboarding.wizard_started");
}

QVariantMap OnboardingWizardStarted::properties() const
{
    return {};
}

QString IntegrationSkipped::name() const
{
    return QStringLiteral("integration.skipped");
}

QVariantMap IntegrationSkipped::properties() const
{
    return {};
}

PushTokenRegistered::PushTokenRegistered(QString tokenPrefix) : tokenPrefix(std::move(tokenPrefix))
{
}

QString PushTokenRegistered::name() const
{
    return QStringLiteral("push_token.registered");
}

QVariantMap PushTokenRegistered::properties() const
{
    // The string goes out exactly as the constructor received it. Shortening the token is the
    // sender's job, to be done before the record is built.
    return {{QStringLiteral("token_prefix"), tokenPrefix}};
}

QString PushNotificationReceived::name() const
{
    return QStringLiteral("push_notification.received");
}

QVariantMap PushNotificationReceived::properties() const
{
    return {};
}

DebugMenuOpened::DebugMenuOpened(QString incidentId) : incidentId(std::move(incidentId))
{
}

QString DebugMenuOpened::name() const
{
    return QStringLiteral("debug_menu.opened");
}

QVariantMap DebugMenuOpened::properties() const
{
    return {{QStringLiteral("incident_id"), incidentId}};
}

DebugWorkspaceSetClicked::DebugWorkspaceSetClicked(QString incidentId) : incidentId(std::move(incidentId))
{
}

QString DebugWorkspaceSetClicked::name() const
{
    // Filed under "debug_menu", next to debug_menu.opened, although the type name does not mention
    // a menu.
    return QStringLiteral("debug_menu.workspace_set_clicked");
}

QVariantMap DebugWorkspaceSetClicked::properties() const
{
    return {{QStringLiteral("incident_id"), incidentId}};
}

OnboardingFinishSetupLaunched::OnboardingFinishSetupLaunched(QString agent, std::optional<QString> terminal)
    : agent(std::move(agent)), terminal(std::move(terminal))
{
}

QString OnboardingFinishSetupLaunched::name() const
{
    return QStringLiteral("onboarding.finish_setup_launched");
}

QVariantMap OnboardingFinishSetupLaunched::properties() const
{
    // The agent is always sent and the terminal only when there is one. Agent "x" without a
    // terminal gives {agent: "x"}, whereas terminal.launched always has a terminal key.
    QVariantMap map{{QStringLiteral("agent"), agent}};
    insertIfPresent(map, QStringLiteral("terminal"), terminal);
    return map;
}

WorkspaceAutoOpenToggled::WorkspaceAutoOpenToggled(bool enabled) : enabled(enabled)
{
}

QString WorkspaceAutoOpenToggled::name() const
{
    return QStringLiteral("workspace_settings.auto_open_toggled");
}

QVariantMap WorkspaceAutoOpenToggled::properties() const
{
    return {{QStringLiteral("enabled"), enabled}};
}

WorkspaceOpenTargetChanged::WorkspaceOpenTargetChanged(QString target) : target(std::move(target))
{
}

QString WorkspaceOpenTargetChanged::name() const
{
    return QStringLiteral("workspace_settings.open_target_changed");
}

QVariantMap WorkspaceOpenTargetChanged::properties() const
{
    return {{QStringLiteral("target"), target}};
}

QString WorkspaceDirectoryChanged::name() const
{
    return QStringLiteral("workspace_settings.directory_changed");
}

QVariantMap WorkspaceDirectoryChanged::properties() const
{
    // Says that the directory changed but not to what. The neighbouring events for the open target
    // and the terminal do include the new value.
    return {};
}

WorkspaceTerminalChanged::WorkspaceTerminalChanged(QString terminal) : terminal(std::move(terminal))
{
}

QString WorkspaceTerminalChanged::name() const
{
    return QStringLiteral("workspace_settings.terminal_changed");
}

QVariantMap WorkspaceTerminalChanged::properties() const
{
    return {{QStringLiteral("terminal"), terminal}};
}

UpdateAvailable::UpdateAvailable(QString toVersion) : toVersion(std::move(toVersion))
{
}

QString UpdateAvailable::name() const
{
    return QStringLiteral("update.available");
}

QVariantMap UpdateAvailable::properties() const
{
    // Names only the version on offer. The version now running is not among the properties, and
    // update.installing uses the same key, so the two can be matched by to_version.
    return {{QStringLiteral("to_version"), toVersion}};
}

QString UpdateNotAvailable::name() const
{
    return QStringLiteral("update.not_available");
}

QVariantMap UpdateNotAvailable::properties() const
{
    return {};
}

UpdateCheckFailed::UpdateCheckFailed(QString error) : error(std::move(error))
{
}

QString UpdateCheckFailed::name() const
{
    return QStringLiteral("update.check_failed");
}

QVariantMap UpdateCheckFailed::properties() const
{
    // The message is passed on whole, with no trimming or mapping to a code. Texts that differ in
    // a single word therefore count as different values.
    return {{QStringLiteral("error"), error}};
}

UpdateInstalling::UpdateInstalling(QString toVersion) : toVersion(std::move(toVersion))
{
}

QString UpdateInstalling::name() const
{
    return QStringLiteral("update.installing");
}

QVariantMap UpdateInstalling::properties() const
{
    return {{QStringLiteral("to_version"), toVersion}};
}

} // namespace quellix
