#pragma once

#include "base/AnalyticsEvents.h"
#include "model/IntegrationConfigAgentSync.h"
#include "model/IntegrationConfigResponse.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace quellix {

// The plugin rollout flag and channel, and the plugin sync through the tool's
// "integrations-json". Static only. Log category "integrations".
class IntegrationConfig {
public:
    IntegrationConfig() = delete;

    enum class Harness { claudeCode, codex };
    enum class Action { install, uninstall, reconcile };
    enum class Trigger { launch, staffChange, preReleaseToggle, publicPluginRollout, setupUI, resetUI };
    enum class PluginInstall { kept, failed, cliTooOld };
    enum class Channel { internal, public_ };

    using Response = IntegrationConfigResponse;
    using AgentSync = IntegrationConfigAgentSync;

    static QString rawValue(Harness harness);
    static QString rawValue(Action action);
    static QString rawValue(Trigger trigger);
    static QString rawValue(Channel channel);
    static QList<Harness> allHarnesses();
    // "quellix" for public, "quellix-prerelease" for internal.
    static QString pluginName(Channel channel);

    // The stored rollout user and the signed-in user agree, or the app runs as an internal
    // build for the signed-in staff member. Read afresh on every call; any thread.
    static bool enabled();
    // internal only for an internal build with pre-release updates on; public otherwise.
    static Channel channel();
    // An internal build: "InternalBuildStaffUserID" holds the signed-in user's id.
    static bool isInternal();

    // Records the rollout decision of a feature-access result. When it flips `enabled`, a
    // task that nobody waits for applies the remote-MCP block rule and reconciles both agents.
    static void setPublicPluginRollout(bool flag);

    // Installs, removes or reconciles the plugin (none: both agents). False when the run
    // failed or the tool reported an error; true without a run when disabled or in UI-test mode.
    static QCoro::Task<bool> apply(Action action, std::optional<Harness> harness, Trigger trigger);
    static QCoro::Task<PluginInstall> installPlugin(Harness harness, Trigger trigger);

    // The "plugin.synced" events of a run: one per reported agent, or, when the run failed
    // (`agents` none), one synthesised failure per agent in scope.
    static QList<PluginSynced> syncedEvents(const std::optional<QList<AgentSync>> &agents,
                                            std::optional<Harness> harness, Action action, Trigger trigger,
                                            Channel channel);
    // kept when some entry for the harness has a source other than "none"; else cliTooOld
    // when one has the reason code "cli_too_old"; else failed.
    static PluginInstall pluginInstall(const QList<AgentSync> &agents, Harness harness);

    // The user-defaults key of the rollout decision.
    static QString publicPluginUserIDKey();

private:
    static QCoro::Task<std::optional<Response>> run(Action action, std::optional<Harness> harness, Trigger trigger);
    static QCoro::Task<> rolloutFlipped();
};

} // namespace quellix
