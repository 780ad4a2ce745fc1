/*
 * Declares one small record type per usage event, so that a sender cannot forget a value or
 * misspell a key. Each type fills in name() and properties() from SegmentEvent; its fields hold
 * the values between construction and the moment properties() reads them. Types with data have a
 * constructor that asks for all of it, and types without data have neither constructor nor fields.
 * The records share no state and depend on no order of calls. A new event needs its struct here
 * and both method bodies in the source file.
 */
#pragma once

#include "base/SegmentEvent.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// The closed vocabulary of usage-analytics events. Each record is built by its sender with
// all of its values and handed to OLogger::track(); the facade adds the envelope. Required
// properties are always sent (empty strings included); an optional property is left out of
// the map when it holds no value. Booleans stay booleans.
namespace quellix {

// "app.launched"
struct AppLaunched final : SegmentEvent {
    // Declaring this constructor removes the implicit default one, so a launch cannot be recorded
    // without both values. The same holds for every type here that declares a constructor.
    AppLaunched(QString uiMode, QString version);
    QString name() const override;
    QVariantMap properties() const override;

    // The fields are public and not const. properties() reads them when it is called, so a value
    // changed after construction but before that call is the one reported.
    QString uiMode;
    QString version;
};

// "app.terminated"
struct AppTerminated final : SegmentEvent {
    // With no constructor declared, the implicit default one is enough and the sender simply
    // writes AppTerminated(). The other events without data work the same way.
    QString name() const override;
    QVariantMap properties() const override;
};

// "ui_mode.changed"
struct UIModeChanged final : SegmentEvent {
    // Order matters and the compiler cannot check it: the mode being left, then the mode being
    // entered.
    UIModeChanged(QString from, QString to);
    QString name() const override;
    QVariantMap properties() const override;

    QString from;
    QString to;
};

// "app_state.unavailable"
struct AppStateUnavailable final : SegmentEvent {
    // The single-argument constructors are explicit, so a bare string or bool never turns into an
    // event by itself; the sender has to name the type.
    explicit AppStateUnavailable(QString command);
    QString name() const override;
    QVariantMap properties() const override;

    QString command;
};

// "auth.started"
struct AuthStarted final : SegmentEvent {
    explicit AuthStarted(bool isReauth);
    QString name() const override;
    QVariantMap properties() const override;

    // Has no default value of its own; the constructor is what sets it. A second constructor that
    // skipped it would leave it uninitialised.
    bool isReauth;
};

// "auth.completed"
struct AuthCompleted final : SegmentEvent {
    explicit AuthCompleted(bool isReauth);
    QString name() const override;
    QVariantMap properties() const override;

    bool isReauth;
};

// "menu_bar.opened"
struct MenuBarOpened final : SegmentEvent {
    // Pass std::nullopt when no incident is involved. A QString given here, even an empty one, is
    // wrapped in an optional that holds a value, and the key is then sent with that text. A caller
    // holding a possibly empty string has to turn it into std::nullopt itself.
    explicit MenuBarOpened(std::optional<QString> incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    std::optional<QString> incidentId;
};

// "island.opened"
struct IslandOpened final : SegmentEvent {
    explicit IslandOpened(std::optional<QString> incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    // Whether this holds a value decides if incident_id exists in the map at all, so readers of
    // the data must treat the key as one that may be missing.
    std::optional<QString> incidentId;
};

// "incident.pinned"
struct IncidentPinned final : SegmentEvent {
    explicit IncidentPinned(QString incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
};

// "incident.unpinned"
struct IncidentUnpinned final : SegmentEvent {
    explicit IncidentUnpinned(QString incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
};

// "incident.pinned_followed_merge"
struct IncidentPinnedFollowedMerge final : SegmentEvent {
    // The two ids are both QString but go to different keys: first the incident the pin was on,
    // then the external id of the merge target.
    IncidentPinnedFollowedMerge(QString sourceIncidentId, QString targetExternalId);
    QString name() const override;
    QVariantMap properties() const override;

    QString sourceIncidentId;
    QString targetExternalId;
};

// "incident.pinned_auto_unpinned"
struct IncidentPinnedAutoUnpinned final : SegmentEvent {
    // The incident comes first, then the status category; both are plain strings and both are
    // always sent.
    IncidentPinnedAutoUnpinned(QString incidentId, QString statusCategory);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
    QString statusCategory;
};

// "escalation.received"
struct EscalationReceived final : SegmentEvent {
    // Only the escalation id is required. The last two arguments have the same type, so a swapped
    // id and reference would compile and be stored under each other's keys.
    EscalationReceived(QString escalationId, std::optional<QString> incidentId,
                       std::optional<QString> incidentReference);
    QString name() const override;
    QVariantMap properties() const override;

    QString escalationId;
    std::optional<QString> incidentId;
    // Independent of incidentId: either one may be set without the other, and each is left out of
    // the map on its own.
    std::optional<QString> incidentReference;
};

// "escalation.dismissed"
struct EscalationDismissed final : SegmentEvent {
    EscalationDismissed(QString escalationId, std::optional<QString> incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString escalationId;
    // Optional for the same reason as in the received event, so an escalation with no incident can
    // still be reported as dismissed.
    std::optional<QString> incidentId;
};

// "escalation.marked_unavailable"
struct EscalationMarkedUnavailable final : SegmentEvent {
    EscalationMarkedUnavailable(QString escalationId, std::optional<QString> incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString escalationId;
    std::optional<QString> incidentId;
};

// "escalation.acked"
struct EscalationAcked final : SegmentEvent {
    EscalationAcked(QString escalationId, std::optional<QString> incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString escalationId;
    std::optional<QString> incidentId;
};

// "escalation.acked_and_pinned"
struct EscalationAckedAndPinned final : SegmentEvent {
    // Takes a plain QString for the incident where EscalationAcked takes an optional. A caller
    // that holds an optional has to unwrap it first, and so has to deal with the case of no
    // incident before building this record.
    EscalationAckedAndPinned(QString escalationId, QString incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString escalationId;
    QString incidentId;
};

// "skill.installed"
struct SkillInstalled final : SegmentEvent {
    QString name() const override;
    QVariantMap properties() const override;
};

// "cursor.installed"
struct CursorInstalled final : SegmentEvent {
    QString name() const override;
    QVariantMap properties() const override;
};

// "codex.installed"
struct CodexInstalled final : SegmentEvent {
    QString name() const override;
    QVariantMap properties() const override;
};

// "plugin.synced"
struct PluginSynced final : SegmentEvent {
    // There are no default arguments, so each sender states all eleven values. Note that outcome
    // stands before failingPluginId, reason and reasonCode. When adding a value, change this
    // declaration, the fields, the initialiser list and the map together; a field missing from the
    // map is stored but never reported.
    PluginSynced(QString action, bool changed, QString channel, QString cliVersion, QString harness, QString outcome,
                 QString failingPluginId, QString reason, QString reasonCode, QString source, QString trigger);
    QString name() const override;
    QVariantMap properties() const override;

    QString action;
    // Separate from outcome, so a sync can report how it ended and whether it altered anything as
    // two facts.
    bool changed;
    QString channel;
    QString cliVersion;
    QString harness;
    QString outcome;
    // Required like its neighbours, so having no failing plugin can only be expressed as an empty
    // string, which is still sent.
    QString failingPluginId;
    QString reason;
    QString reasonCode;
    QString source;
    QString trigger;
};

// "manual_mcp_setup.viewed"
struct ManualMCPSetupViewed final : SegmentEvent {
    QString name() const override;
    QVariantMap properties() const override;
};

// "incident.slack_opened"
struct IncidentSlackOpened final : SegmentEvent {
    explicit IncidentSlackOpened(QString incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
};

// "incident.dashboard_opened"
struct IncidentDashboardOpened final : SegmentEvent {
    explicit IncidentDashboardOpened(QString incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
};

// "incident.reference_copied"
struct IncidentReferenceCopied final : SegmentEvent {
    explicit IncidentReferenceCopied(QString incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
};

// "incident.viewed"
struct IncidentViewed final : SegmentEvent {
    explicit IncidentViewed(QString incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
};

// "incident_filter.changed"
struct IncidentFilterChanged final : SegmentEvent {
    // The filter is always needed, while each team value may be std::nullopt. The id comes before
    // the name, and as both have the same type the compiler does not notice a swap.
    IncidentFilterChanged(QString filter, std::optional<QString> teamId, std::optional<QString> teamName);
    QString name() const override;
    QVariantMap properties() const override;

    QString filter;
    std::optional<QString> teamId;
    std::optional<QString> teamName;
};

// "incident_search.performed"
struct IncidentSearchPerformed final : SegmentEvent {
    QString name() const override;
    QVariantMap properties() const override;
};

// "claudecode.command_copied"
struct ClaudeCodeCommandCopied final : SegmentEvent {
    explicit ClaudeCodeCommandCopied(QString incidentID);
    QString name() const override;
    QVariantMap properties() const override;

    // Spelled with a capital D, here and in CodexCommandCopied, while other structs use
    // incidentId. Code that reads the field directly has to follow the spelling of the type at
    // hand.
    QString incidentID;
};

// "claude_desktop.debug_opened"
struct ClaudeDesktopDebugOpened final : SegmentEvent {
    explicit ClaudeDesktopDebugOpened(QString incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
};

// "cursor.debug_opened"
struct CursorDebugOpened final : SegmentEvent {
    explicit CursorDebugOpened(QString incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
};

// "codex.command_copied"
struct CodexCommandCopied final : SegmentEvent {
    explicit CodexCommandCopied(QString incidentID);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentID;
};

// "debug.started"
struct DebugStarted final : SegmentEvent {
    DebugStarted(QString agent, QString incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString agent;
    QString incidentId;
};

// "terminal.launched"
struct TerminalLaunched final : SegmentEvent {
    // The terminal is required, since this event is about one being launched.
    // OnboardingFinishSetupLaunched takes it as an optional instead.
    TerminalLaunched(QString agent, QString incidentId, QString terminal);
    QString name() const override;
    QVariantMap properties() const override;

    QString agent;
    QString incidentId;
    QString terminal;
};

// "integration.nudge_clicked"
struct IntegrationNudgeClicked final : SegmentEvent {
    IntegrationNudgeClicked(QString incidentId, QString integration);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
    QString integration;
};

// "event_notification.shown"
struct EventNotificationShown final : SegmentEvent {
    // The four notification events take the same arguments in the same order: incident, event id,
    // event type. They are unrelated types all the same, so a shown record cannot be passed where
    // a clicked one is expected.
    EventNotificationShown(QString incidentId, QString eventId, QString eventType);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
    QString eventId;
    QString eventType;
};

// "event_notification.clicked"
struct EventNotificationClicked final : SegmentEvent {
    EventNotificationClicked(QString incidentId, QString eventId, QString eventType);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
    QString eventId;
    QString eventType;
};

// "event_notification.dismissed"
struct EventNotificationDismissed final : SegmentEvent {
    EventNotificationDismissed(QString incidentId, QString eventId, QString eventType);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
    QString eventId;
    QString eventType;
};

// "event_notification.timed_out"
struct EventNotificationTimedOut final : SegmentEvent {
    EventNotificationTimedOut(QString incidentId, QString eventId, QString eventType);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
    QString eventId;
    QString eventType;
};

// "notifications.muted"
struct NotificationsMuted final : SegmentEvent {
    explicit NotificationsMuted(bool muted);
    QString name() const override;
    QVariantMap properties() const override;

    // The state the record reports, not a sign that muting happened: false is a valid value and is
    // sent like true.
    bool muted;
};

// "updates.pre_release_toggled"
struct PreReleaseUpdatesToggled final : SegmentEvent {
    explicit PreReleaseUpdatesToggled(bool enabled);
    QString name() const override;
    QVariantMap properties() const override;

    // True and false both produce the same event name, so this field is the only thing that tells
    // switching on from switching off.
    bool enabled;
};

// "onboarding.wizard_started"
struct OnboardingWizardStarted final : SegmentEvent {
    QString name() const override;
    QVariantMap properties() const override;
};

// "integration.skipped"
struct IntegrationSkipped final : SegmentEvent {
    QString name() const override;
    QVariantMap properties() const override;
};

// "push_token.registered"
struct PushTokenRegistered final : SegmentEvent {
    explicit PushTokenRegistered(QString tokenPrefix);
    QString name() const override;
    QVariantMap properties() const override;

    // Stored and sent without being cut, so it must already be the prefix when the record is
    // built.
    QString tokenPrefix;
};

// "push_notification.received"
struct PushNotificationReceived final : SegmentEvent {
    QString name() const override;
    QVariantMap properties() const override;
};

// "debug_menu.opened"
struct DebugMenuOpened final : SegmentEvent {
    explicit DebugMenuOpened(QString incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
};

// "debug_menu.workspace_set_clicked"
struct DebugWorkspaceSetClicked final : SegmentEvent {
    explicit DebugWorkspaceSetClicked(QString incidentId);
    QString name() const override;
    QVariantMap properties() const override;

    QString incidentId;
};

// "onboarding.finish_setup_launched"
struct OnboardingFinishSetupLaunched final : SegmentEvent {
    OnboardingFinishSetupLaunched(QString agent, std::optional<QString> terminal);
    QString name() const override;
    QVariantMap properties() const override;

    QString agent;
    // No value means that the terminal key is left out. An optional holding an empty string is
    // different and sends the key with "".
    std::optional<QString> terminal;
};

// "workspace_settings.auto_open_toggled"
struct WorkspaceAutoOpenToggled final : SegmentEvent {
    explicit WorkspaceAutoOpenToggled(bool enabled);
    QString name() const override;
    QVariantMap properties() const override;

    bool enabled;
};

// "workspace_settings.open_target_changed"
struct WorkspaceOpenTargetChanged final : SegmentEvent {
    explicit WorkspaceOpenTargetChanged(QString target);
    QString name() const override;
    QVariantMap properties() const override;

    // The new target only. The previous one is not kept, in contrast to UIModeChanged, which
    // reports both sides of the change.
    QString target;
};

// "workspace_settings.directory_changed"
struct WorkspaceDirectoryChanged final : SegmentEvent {
    QString name() const override;
    QVariantMap properties() const override;
};

// "workspace_settings.terminal_changed"
struct WorkspaceTerminalChanged final : SegmentEvent {
    explicit WorkspaceTerminalChanged(QString terminal);
    QString name() const override;
    QVariantMap properties() const override;

    QString terminal;
};

// "update.available"
struct UpdateAvailable final : SegmentEvent {
    explicit UpdateAvailable(QString toVersion);
    QString name() const override;
    QVariantMap properties() const override;

    QString toVersion;
};

// "update.not_available"
struct UpdateNotAvailable final : SegmentEvent {
    QString name() const override;
    QVariantMap properties() const override;
};

// "update.check_failed"
struct UpdateCheckFailed final : SegmentEvent {
    explicit UpdateCheckFailed(QString error);
    QString name() const override;
    QVariantMap properties() const override;

    // Free text from the sender, reported unchanged; nothing here limits its length or content.
    QString error;
};

// "update.installing"
struct UpdateInstalling final : SegmentEvent {
    explicit UpdateInstalling(QString toVersion);
    QString name() const override;
    QVariantMap properties() const override;

    // Means the same as in UpdateAvailable and goes out under the same key, so the two should keep
    // the same version format if they are to be matched.
    QString toVersion;
};

} // namespace quellix
