/*
 * Checks the analytics events against hand-written rows: the name each one reports and the exact
 * property map it yields. A row holds a factory rather than an event, because several fresh
 * instances are wanted per row. make builds the factories, s and props build the expected values,
 * and expectEvent creates an event and compares it with its row. The first test covers full
 * records and rules across rows, such as unique names; the second covers optional fields that are
 * absent or empty.
 */
#include "base/AnalyticsEvents.h"

#include <QSet>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quellix;

namespace {

using Make = std::function<std::unique_ptr<SegmentEvent>()>;

// Returns a factory that remembers its arguments. They are taken by value, so the temporaries
// written in a table row are copied into the closure and outlive the expression that made them.
template <typename Event, typename... Args>
Make make(Args... args)
{
    // The closure is not mutable, so its captures are const and each call copies them into the new
    // event. Moving them out would leave later calls with emptied strings, and the catalogue test
    // calls each factory six times.
    return [=] { return std::make_unique<Event>(args...); };
}

// One expected record. The name points at a string literal, so nothing has to own it. An empty
// properties map is a real expectation: the event must carry no keys at all.
struct Row {
    Make event;
    const char *name;
    QVariantMap properties;
};

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Each value becomes a QVariant of the type written in the row, true as a bool and s("x") as a
// QString, which the type check in expectEvent depends on. A key listed twice would keep its last
// value.
QVariantMap props(std::initializer_list<std::pair<const char *, QVariant>> items)
{
    QVariantMap map;
    for (const auto &[key, value] : items)
        map.insert(QString::fromUtf8(key), value);
    return map;
}

// Compares one freshly built event with its row. The checks are EXPECT, so a wrong name does not
// hide wrong properties, and the callers' loops go on to the remaining rows.
void expectEvent(const Row &row)
{
    const std::unique_ptr<SegmentEvent> event = row.event();
    // Tags the failures below with the expected name, since all rows report from the same source
    // lines.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(event->name(), s(row.name));
    const QVariantMap actual = event->properties();
    // QMap hands out its keys sorted, so the order in which a row lists them does not matter.
    // Comparing whole lists also catches a key too many; the loop below visits the expected keys
    // only.
    EXPECT_EQ(actual.keys(), row.properties.keys());
    for (auto it = row.properties.cbegin(); it != row.properties.cend(); ++it) {
        // Same value and same kind: a boolean stays a boolean, never the text "true".
        EXPECT_EQ(actual.value(it.key()), it.value()) << it.key().toStdString();
        // Equality alone is too lenient, as QVariant converts between numeric kinds before
        // comparing: an int 1 equals true. The type ids tell the two apart.
        EXPECT_EQ(actual.value(it.key()).typeId(), it.value().typeId()) << it.key().toStdString();
    }
}

} // namespace

// The catalogue, transcribed once: every record with distinct values in every field (so a
// value sent under the wrong key shows), its event name and its exact property map.
TEST(AnalyticsEventsTest, EveryRecordHasItsNameAndExactlyItsProperties)
{
    // Arguments follow the constructor's order. In the PluginSynced row each text carries its
    // argument's position, so if a7 and a8 were swapped, failing_plugin_id would arrive as a8 and
    // the row would fail.
    const Row rows[] = {
        {make<AppLaunched>(s("menuBar"), s("1.4.0")), "app.launched",
         props({{"ui_mode", s("menuBar")}, {"version", s("1.4.0")}})},
        {make<AppTerminated>(), "app.terminated", {}},
        {make<UIModeChanged>(s("notch"), s("menuBar")), "ui_mode.changed",
         props({{"from", s("notch")}, {"to", s("menuBar")}})},
        {make<AppStateUnavailable>(s("app-state")), "app_state.unavailable", props({{"command", s("app-state")}})},
        {make<AuthStarted>(true), "auth.started", props({{"is_reauth", true}})},
        {make<AuthCompleted>(false), "auth.completed", props({{"is_reauth", false}})},
        {make<MenuBarOpened>(std::optional(s("i1"))), "menu_bar.opened", props({{"incident_id", s("i1")}})},
        {make<IslandOpened>(std::optional(s("i2"))), "island.opened", props({{"incident_id", s("i2")}})},
        {make<IncidentPinned>(s("i3")), "incident.pinned", props({{"incident_id", s("i3")}})},
        {make<IncidentUnpinned>(s("i4")), "incident.unpinned", props({{"incident_id", s("i4")}})},
        {make<IncidentPinnedFollowedMerge>(s("src"), s("ext")), "incident.pinned_followed_merge",
         props({{"source_incident_id", s("src")}, {"target_external_id", s("ext")}})},
        {make<IncidentPinnedAutoUnpinned>(s("i5"), s("closed")), "incident.pinned_auto_unpinned",
         props({{"incident_id", s("i5")}, {"status_category", s("closed")}})},
        {make<EscalationReceived>(s("e1"), std::optional(s("i6")), std::optional(s("INC-6"))), "escalation.received",
         props({{"escalation_id", s("e1")}, {"incident_id", s("i6")}, {"incident_reference", s("INC-6")}})},
        {make<EscalationDismissed>(s("e2"), std::optional(s("i7"))), "escalation.dismissed",
         props({{"escalation_id", s("e2")}, {"incident_id", s("i7")}})},
        {make<EscalationMarkedUnavailable>(s("e3"), std::optional(s("i8"))), "escalation.marked_unavailable",
         props({{"escalation_id", s("e3")}, {"incident_id", s("i8")}})},
        {make<EscalationAcked>(s("e4"), std::optional(s("i9"))), "escalation.acked",
         props({{"escalation_id", s("e4")}, {"incident_id", s("i9")}})},
        {make<EscalationAckedAndPinned>(s("e5"), s("i10")), "escalation.acked_and_pinned",
         props({{"escalation_id", s("e5")}, {"incident_id", s("i10")}})},
        {make<SkillInstalled>(), "skill.installed", {}},
        {make<CursorInstalled>(), "cursor.installed", {}},
        {make<CodexInstalled>(), "codex.installed", {}},
        {make<PluginSynced>(s("a1"), true, s("a3"), s("a4"), s("a5"), s("a6"), s("a7"), s("a8"), s("a9"), s("a10"),
                            s("a11")),
         "plugin.synced",
         props({{"action", s("a1")},
                {"changed", true},
                {"channel", s("a3")},
                {"cli_version", s("a4")},
                {"harness", s("a5")},
                {"outcome", s("a6")},
                {"failing_plugin_id", s("a7")},
                {"reason", s("a8")},
                {"reason_code", s("a9")},
                {"source", s("a10")},
                {"trigger", s("a11")}})},
        {make<ManualMCPSetupViewed>(), "manual_mcp_setup.viewed", {}},
        {make<IncidentSlackOpened>(s("i11")), "incident.slack_opened", props({{"incident_id", s("i11")}})},
        {make<IncidentDashboardOpened>(s("i12")), "incident.dashboard_opened", props({{"incident_id", s("i12")}})},
        {make<IncidentReferenceCopied>(s("i13")), "incident.reference_copied", props({{"incident_id", s("i13")}})},
        {make<IncidentViewed>(s("i14")), "incident.viewed", props({{"incident_id", s("i14")}})},
        {make<IncidentFilterChanged>(s("team"), std::optional(s("t1")), std::optional(s("Payments"))),
         "incident_filter.changed", props({{"filter", s("team")}, {"team_id", s("t1")}, {"team_name", s("Payments")}})},
        {make<IncidentSearchPerformed>(), "incident_search.performed", {}},
        {make<ClaudeCodeCommandCopied>(s("i15")), "claudecode.command_copied", props({{"incident_id", s("i15")}})},
        {make<ClaudeDesktopDebugOpened>(s("i16")), "claude_desktop.debug_opened", props({{"incident_id", s("i16")}})},
        {make<CursorDebugOpened>(s("i17")), "cursor.debug_opened", props({{"incident_id", s("i17")}})},
        {make<CodexCommandCopied>(s("i18")), "codex.command_copied", props({{"incident_id", s("i18")}})},
        {make<DebugStarted>(s("codex"), s("i19")), "debug.started",
         props({{"agent", s("codex")}, {"incident_id", s("i19")}})},
        {make<TerminalLaunched>(s("claude_code"), s("i20"), s("kitty")), "terminal.launched",
         props({{"agent", s("claude_code")}, {"incident_id", s("i20")}, {"terminal", s("kitty")}})},
        {make<IntegrationNudgeClicked>(s("i21"), s("false_door")), "integration.nudge_clicked",
         props({{"incident_id", s("i21")}, {"integration", s("false_door")}})},
        {make<EventNotificationShown>(s("i22"), s("ev1"), s("status_change")), "event_notification.shown",
         props({{"incident_id", s("i22")}, {"event_id", s("ev1")}, {"event_type", s("status_change")}})},
        {make<EventNotificationClicked>(s("i23"), s("ev2"), s("t2")), "event_notification.clicked",
         props({{"incident_id", s("i23")}, {"event_id", s("ev2")}, {"event_type", s("t2")}})},
        {make<EventNotificationDismissed>(s("i24"), s("ev3"), s("t3")), "event_notification.dismissed",
         props({{"incident_id", s("i24")}, {"event_id", s("ev3")}, {"event_type", s("t3")}})},
        {make<EventNotificationTimedOut>(s("i25"), s("ev4"), s("t4")), "event_notification.timed_out",
         props({{"incident_id", s("i25")}, {"event_id", s("ev4")}, {"event_type", s("t4")}})},
        {make<NotificationsMuted>(true), "notifications.muted", props({{"muted", true}})},
        {make<PreReleaseUpdatesToggled>(false), "updates.pre_release_toggled", props({{"enabled", false}})},
        {make<OnboardingWizardStarted>(), "onboarding.wizard_started", {}},
        {make<IntegrationSkipped>(), "integration.skipped", {}},
        {make<PushTokenRegistered>(s("0a1b2c3d")), "push_token.registered", props({{"token_prefix", s("0a1b2c3d")}})},
        {make<PushNotificationReceived>(), "push_notification.received", {}},
        {make<DebugMenuOpened>(s("i26")), "debug_menu.opened", props({{"incident_id", s("i26")}})},
        {make<DebugWorkspaceSetClicked>(s("i27")), "debug_menu.workspace_set_clicked",
         props({{"incident_id", s("i27")}})},
        {make<OnboardingFinishSetupLaunched>(s("cursor"), std::optional(s("ghostty"))),
         "onboarding.finish_setup_launched", props({{"agent", s("cursor")}, {"terminal", s("ghostty")}})},
        {make<WorkspaceAutoOpenToggled>(true), "workspace_settings.auto_open_toggled", props({{"enabled", true}})},
        {make<WorkspaceOpenTargetChanged>(s("window")), "workspace_settings.open_target_changed",
         props({{"target", s("window")}})},
        {make<WorkspaceDirectoryChanged>(), "workspace_settings.directory_changed", {}},
        {make<WorkspaceTerminalChanged>(s("Konsole")), "workspace_settings.terminal_changed",
         props({{"terminal", s("Konsole")}})},
        {make<UpdateAvailable>(s("2.0.0")), "update.available", props({{"to_version", s("2.0.0")}})},
        {make<UpdateNotAvailable>(), "update.not_available", {}},
        {make<UpdateCheckFailed>(s("feed unreachable")), "update.check_failed",
         props({{"error", s("feed unreachable")}})},
        {make<UpdateInstalling>(s("2.0.1")), "update.installing", props({{"to_version", s("2.0.1")}})},
    };
    // The array takes its size from the list, so a row lost in an edit would otherwise go
    // unnoticed here. A new row means raising both this number and the one checked after the loop.
    EXPECT_EQ(std::size(rows), 56u);

    // Keys that no event may carry among its own properties. AppLaunched sends version, which is a
    // different key from app_version and so passes.
    const QStringList envelope{QStringLiteral("event_name"), QStringLiteral("type"), QStringLiteral("device_id"),
                               QStringLiteral("app_version"), QStringLiteral("user_id")};
    // A set drops duplicates, so two rows sharing a name would leave 55 entries instead of 56.
    QSet<QString> names;
    for (const Row &row : rows) {
        expectEvent(row);
        names.insert(s(row.name));
        // expectEvent would accept one of these keys if the row listed it too, so this check does
        // not rely on the row's map.
        for (const QString &key : envelope)
            EXPECT_FALSE(row.event()->properties().contains(key)) << row.name;
    }
    EXPECT_EQ(names.size(), 56) << "two records share an event name";
}

// An optional without a value must not appear at all, not even as a null, while one holding an
// empty string is a value and keeps its key. The rows cover each catalogue record that takes an
// optional.
TEST(AnalyticsEventsTest, AnAbsentOptionalLeavesItsKeyOutAndAnEmptyOneIsSent)
{
    const std::optional<QString> none;
    // The second row mixes both cases: the incident id is present but empty and the reference is
    // absent, so the expected keys are escalation_id and incident_id, without incident_reference.
    const Row rows[] = {
        {make<EscalationReceived>(s("e1"), none, none), "escalation.received", props({{"escalation_id", s("e1")}})},
        {make<EscalationReceived>(s(""), std::optional(s("")), none), "escalation.received",
         props({{"escalation_id", s("")}, {"incident_id", s("")}})},
        {make<EscalationDismissed>(s("e2"), none), "escalation.dismissed", props({{"escalation_id", s("e2")}})},
        {make<EscalationMarkedUnavailable>(s("e3"), none), "escalation.marked_unavailable",
         props({{"escalation_id", s("e3")}})},
        {make<EscalationAcked>(s("e4"), none), "escalation.acked", props({{"escalation_id", s("e4")}})},
        {make<MenuBarOpened>(none), "menu_bar.opened", {}},
        {make<IslandOpened>(none), "island.opened", {}},
        {make<IncidentFilterChanged>(s("all"), none, none), "incident_filter.changed", props({{"filter", s("all")}})},
        {make<OnboardingFinishSetupLaunched>(s("codex"), none), "onboarding.finish_setup_launched",
         props({{"agent", s("codex")}})},
    };
    for (const Row &row : rows)
        expectEvent(row);
}
