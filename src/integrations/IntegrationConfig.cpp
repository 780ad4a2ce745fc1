/*
 * Decides whether the signed-in user gets the agent plugin and on which channel, and drives the
 * command-line tool that syncs it. The decision compares the current identity with user ids in the
 * settings and is worked out again on each call, so a change of user takes effect without a reset.
 * Both public entry points, apply() and installPlugin(), check that gate and then go through
 * run(), which reports the outcome as analytics events and log lines. A change of the rollout
 * setting that flips the gate starts a reconcile on its own.
 */
#include "integrations/IntegrationConfig.h"

#include "base/LoggerFactory.h"
#include "base/PreReleaseUpdatesPreference.h"
#include "base/ProfileIdentity.h"
#include "base/Settings.h"
#include "base/UITestMode.h"
#include "core/GoCommandRunner.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/MCPProxyPreference.h"

namespace quellix {

namespace {
const OLogger &configLog()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("integrations"));
    return logger;
}

std::optional<QString> signedInUserID()
{
    const std::optional<ProfileIdentity::Identity> identity = ProfileIdentity::readIdentity();
    if (!identity)
        return std::nullopt;
    return identity->userId;
}
} // namespace

QString IntegrationConfig::rawValue(Harness harness)
{
    // This text is both the tool's --harness argument and the value that pluginInstall() compares
    // with the harness in the tool's answer, so the two must stay in step.
    return harness == Harness::claudeCode ? QStringLiteral("claude_code") : QStringLiteral("codex");
}

QString IntegrationConfig::rawValue(Action action)
{
    switch (action) {
    case Action::install:
        return QStringLiteral("install");
    case Action::uninstall:
        return QStringLiteral("uninstall");
    case Action::reconcile:
        return QStringLiteral("reconcile");
    }
    // Reached only with a value outside the enumeration. The switch has no default case, so
    // compilers can warn when a new action lacks its text.
    return QString();
}

QString IntegrationConfig::rawValue(Trigger trigger)
{
    switch (trigger) {
    case Trigger::launch:
        return QStringLiteral("launch");
    case Trigger::staffChange:
        return QStringLiteral("staff_change");
    case Trigger::preReleaseToggle:
        return QStringLiteral("pre_release_toggle");
    case Trigger::publicPluginRollout:
        return QStringLiteral("public_plugin_rollout");
    case Trigger::setupUI:
        return QStringLiteral("setup_ui");
    case Trigger::resetUI:
        return QStringLiteral("reset_ui");
    }
    return QString();
}

QString IntegrationConfig::rawValue(Channel channel)
{
    return channel == Channel::internal ? QStringLiteral("internal") : QStringLiteral("public");
}

QList<IntegrationConfig::Harness> IntegrationConfig::allHarnesses()
{
    return {Harness::claudeCode, Harness::codex};
}

QString IntegrationConfig::pluginName(Channel channel)
{
    return channel == Channel::internal ? QStringLiteral("quellix-prerelease") : QStringLiteral("quellix");
}

QString IntegrationConfig::publicPluginUserIDKey()
{
    return QStringLiteral("PublicPluginUserID");
}

bool IntegrationConfig::isInternal()
{
    const std::optional<QString> staff = Settings::readString(QStringLiteral("InternalBuildStaffUserID"));
    // With no staff id stored the answer is no, and the identity is not read at all.
    if (!staff)
        return false;
    const std::optional<QString> user = signedInUserID();
    // A signed-out user never matches, whatever id is stored.
    return user && *user == *staff;
}

bool IntegrationConfig::enabled()
{
    // Staff builds skip the rollout check, so they stay enabled when the rollout key is missing or
    // names another user.
    if (isInternal())
        return true;
    const std::optional<QString> rolloutUser = Settings::readString(publicPluginUserIDKey());
    if (!rolloutUser)
        return false;
    const std::optional<QString> user = signedInUserID();
    return user && *user == *rolloutUser;
}

IntegrationConfig::Channel IntegrationConfig::channel()
{
    return isInternal() && PreReleaseUpdatesPreference::isEnabled() ? Channel::internal : Channel::public_;
}

void IntegrationConfig::setPublicPluginRollout(bool flag)
{
    // Turning the flag on with nobody signed in gives no wanted id, the same as turning it off: a
    // stored id is then removed.
    const std::optional<QString> wanted = flag ? signedInUserID() : std::nullopt;
    const std::optional<QString> stored = Settings::readString(publicPluginUserIDKey());
    // Two empty optionals compare equal, as do two equal ids, so a repeated decision writes
    // nothing, logs nothing and starts no reconcile.
    if (stored == wanted)
        return;
    // Must be read before the key changes, since enabled() reads the settings afresh. Example: the
    // stored id is "A", "B" is signed in and not staff, and the flag is on. This gives false, the
    // write stores "B", and the second call gives true, so the rollout has flipped. For a staff
    // user both calls give true and nothing more happens.
    const bool wasEnabled = enabled();
    if (wanted)
        Settings::write(publicPluginUserIDKey(), *wanted);
    else
        Settings::remove(publicPluginUserIDKey());
    configLog().info(flag ? QStringLiteral("Public plugin rollout enabled by feature access")
                    : QStringLiteral("Public plugin rollout disabled by feature access"));
    if (enabled() != wasEnabled)
        rolloutFlipped(); // nobody waits for it
}

QCoro::Task<> IntegrationConfig::rolloutFlipped()
{
    // The steps run strictly in sequence: the block rule takes the proxy preference as its
    // argument, and the reconcile starts only once the block has been synced.
    QCoro::Task<bool> proxy = MCPProxyPreference::isEnabled();
    const bool proxyEnabled = co_await proxy;
    QCoro::Task<> block = ClaudeCodeInstaller::syncRemoteMCPBlock(proxyEnabled);
    co_await block;
    QCoro::Task<bool> reconcile = apply(Action::reconcile, std::nullopt, Trigger::publicPluginRollout);
    co_await reconcile;
}

QList<PluginSynced> IntegrationConfig::syncedEvents(const std::optional<QList<AgentSync>> &agents,
                                                    std::optional<Harness> harness, Action action, Trigger trigger,
                                                    Channel channel)
{
    QList<AgentSync> entries;
    // A present but empty list is not a failure: it yields no events. Only a missing list is
    // replaced by made-up entries, two when no harness is given and one otherwise.
    if (agents) {
        entries = *agents;
    } else {
        const QList<Harness> scope = harness ? QList<Harness>{*harness} : allHarnesses();
        for (Harness h : scope) {
            AgentSync failed;
            failed.harness = rawValue(h);
            failed.source = QStringLiteral("none");
            failed.outcome = QStringLiteral("error");
            failed.reasonCode = QStringLiteral("other");
            failed.reason = QStringLiteral("integrations-json failed");
            failed.changed = false;
            entries.append(failed);
        }
    }
    QList<PluginSynced> events;
    // The const view keeps the loop from detaching the implicitly shared list, which may still
    // share its data with the caller's.
    for (const AgentSync &agent : std::as_const(entries)) {
        events.append(PluginSynced(rawValue(action), agent.changed, rawValue(channel), agent.cliVersion, agent.harness,
                                   agent.outcome, agent.failingPluginId, agent.reason, agent.reasonCode, agent.source,
                                   rawValue(trigger)));
    }
    return events;
}

IntegrationConfig::PluginInstall IntegrationConfig::pluginInstall(const QList<AgentSync> &agents, Harness harness)
{
    const QString name = rawValue(harness);
    // The whole list is searched for a kept entry before any reason code is looked at. With two
    // entries for one harness, the first with source "none" and "cli_too_old" and the second with
    // another source, the result is kept, not cliTooOld.
    for (const AgentSync &agent : agents) {
        if (agent.harness == name && agent.source != QLatin1String("none"))
            return PluginInstall::kept;
    }
    for (const AgentSync &agent : agents) {
        if (agent.harness == name && agent.reasonCode == QLatin1String("cli_too_old"))
            return PluginInstall::cliTooOld;
    }
    // Also the result when the list has no entry for this harness.
    return PluginInstall::failed;
}

QCoro::Task<std::optional<IntegrationConfig::Response>> IntegrationConfig::run(Action action,
                                                                               std::optional<Harness> harness,
                                                                               Trigger trigger)
{
    // Read once, before the wait, so the arguments and the events name the same channel even if
    // the preference changes while the tool runs.
    const Channel currentChannel = channel();
    // Gives, for example, "reconcile --channel public" for both agents, or "install --channel
    // internal --harness codex" for one.
    QStringList args{rawValue(action), QStringLiteral("--channel"), rawValue(currentChannel)};
    if (harness)
        args << QStringLiteral("--harness") << rawValue(*harness);

    std::optional<Response> response;
    // Holds the exception past the catch block, so that the logging and the failure events sit
    // together below.
    std::exception_ptr failure;
    try {
        QCoro::Task<Response> call = GoCommandRunner::run<Response>(QStringLiteral("integrations-json"), args);
        response = co_await call;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!response) {
        const QString line = QStringLiteral("Failed to %1 integration").arg(rawValue(action));
        try {
            // The response is empty only when the catch block above ran, so the pointer is not
            // null here, as rethrowing requires. Rethrowing recovers the type: a std::exception is
            // logged with its details, anything else with the line alone.
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            configLog().error(line, &error);
        } catch (...) {
            configLog().error(line);
        }
        for (const PluginSynced &event : syncedEvents(std::nullopt, harness, action, trigger, currentChannel))
            configLog().track(event);
        co_return std::nullopt;
    }

    // Events are sent for each agent entry even when the response carries an overall error,
    // because that error does not clear the list.
    for (const PluginSynced &event : syncedEvents(response->agents, harness, action, trigger, currentChannel))
        configLog().track(event);
    if (response->skippedSourceError)
        configLog().error(QStringLiteral("integration: skipped the wanted source: ") + *response->skippedSourceError);
    // An error outranks a skip, and a skip outranks the changed flag, so one run logs just one of
    // these lines.
    if (response->error)
        configLog().error(QStringLiteral("integration: ") + *response->error);
    else if (response->skipped)
        configLog().info(QStringLiteral("integration: skipped (%1)").arg(*response->skipped));
    else
        configLog().info(response->changed ? QStringLiteral("integration: updated")
                                     : QStringLiteral("integration: already up to date"));
    const std::optional<Response> result = response;
    co_return result;
}

QCoro::Task<bool> IntegrationConfig::apply(Action action, std::optional<Harness> harness, Trigger trigger)
{
    if (UITestMode::isActive())
        co_return true;
    if (!enabled()) {
        configLog().debug(QStringLiteral("integration: %1 not enabled for this build").arg(rawValue(action)));
        co_return true;
    }
    QCoro::Task<std::optional<Response>> call = run(action, harness, trigger);
    const std::optional<Response> response = co_await call;
    // A skipped run counts as success: only a missing response or a reported error gives false.
    co_return response.has_value() && !response->error.has_value();
}

QCoro::Task<IntegrationConfig::PluginInstall> IntegrationConfig::installPlugin(Harness harness, Trigger trigger)
{
    // Unlike apply(), which answers true when there is nothing to do, this reports failed, since
    // no plugin has been put in place.
    if (UITestMode::isActive() || !enabled())
        co_return PluginInstall::failed;
    QCoro::Task<std::optional<Response>> call = run(Action::install, harness, trigger);
    const std::optional<Response> response = co_await call;
    // An overall error decides the result before the agent entries are looked at, so an entry that
    // would count as kept does not matter then.
    if (!response || response->error)
        co_return PluginInstall::failed;
    co_return pluginInstall(response->agents, harness);
}

} // namespace quellix
