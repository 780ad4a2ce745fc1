/*
 * Puts the MCP server entry into Cursor's mcp.json and, while the plugin rollout is enabled, hands
 * the user on to Cursor's plugin link. An install enters through installCursorMCP, meets
 * concurrent callers at one process-wide InstallRun, and continues in performInstall: folder
 * check, file write on the worker, events, dialog, plugin page. ensureMCPUpdated takes a separate
 * path that skips the shared run and shows no dialogs.
 */
#include "integrations/CursorInstaller.h"

#include "base/AnalyticsEvents.h"
#include "base/DialogHelper.h"
#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/SafeURL.h"
#include "base/UITestMode.h"
#include "core/GoCommandRunner.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AgentFileWorker.h"
#include "integrations/InstallRun.h"
#include "integrations/MCPConfigHelper.h"

#include <QDir>
#include <QUrlQuery>

namespace quellix {

namespace {
const OLogger &cursorLog()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("cursor"));
    return logger;
}

InstallRun &cursorInstallRun()
{
    // One object for the whole process: callers can only find each other's run in flight because
    // they all join this same instance.
    static InstallRun run;
    return run;
}

// Marketplace settings of the service's Cursor plugin, one pair per channel.
constexpr auto kPublicPluginId = "48210517";
constexpr auto kInternalPluginId = "48210533";
constexpr auto kPublicPluginPage = "https://cursor.com/marketplace/quellix";
constexpr auto kMarketplacePage = "https://cursor.com/marketplace/";
// The host Cursor registers for its deep links.
constexpr auto kDeepLinkHost = "anysphere.cursor-deeplink";
} // namespace

QString CursorInstaller::cursorDirectory()
{
    return HomeDirectory::real() + QStringLiteral("/.cursor");
}

QString CursorInstaller::mcpConfigPath()
{
    return cursorDirectory() + QStringLiteral("/mcp.json");
}

CursorInstaller::Plugin CursorInstaller::plugin(IntegrationConfig::Channel channel)
{
    // The internal page is the marketplace address with the id appended, so kMarketplacePage must
    // keep its trailing slash. Every other channel gets the public pair, whose page is a fixed
    // address.
    if (channel == IntegrationConfig::Channel::internal)
        return {QString::fromLatin1(kInternalPluginId),
                QUrl(QString::fromLatin1(kMarketplacePage) + QString::fromLatin1(kInternalPluginId))};
    return {QString::fromLatin1(kPublicPluginId), QUrl(QString::fromLatin1(kPublicPluginPage))};
}

QString CursorInstaller::deepLinkHost()
{
    return QString::fromLatin1(kDeepLinkHost);
}

QUrl CursorInstaller::deepLink(const QString &pluginId)
{
    QUrl url;
    url.setScheme(QStringLiteral("cursor"));
    url.setHost(QString::fromLatin1(kDeepLinkHost));
    url.setPath(QStringLiteral("/plugin/add"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), pluginId);
    url.setQuery(query);
    return url;
}

QCoro::Task<> CursorInstaller::ensureMCPUpdated()
{
    const QString path = mcpConfigPath();
    // The check and the rewrite share one worker job, and the path is captured by value because
    // the lambda runs away from this frame. Without an existing entry the file is left as it is.
    QCoro::Task<> refresh = AgentFileWorker::run([path] {
        if (MCPConfigHelper::hasServer(path))
            MCPConfigHelper::installServer(path, QStringLiteral("Cursor"));
    });
    co_await refresh;
}

void CursorInstaller::openPluginPage()
{
    if (!IntegrationConfig::enabled())
        return;
    // Id and page come from one Plugin value, so the link and the web page always belong to the
    // same channel.
    const Plugin chosen = plugin(IntegrationConfig::channel());
    SafeURL::openCursorDeepLink(deepLink(chosen.id), chosen.page);
}

QCoro::Task<InstallOutcome> CursorInstaller::installCursorMCP(bool silent)
{
    // Leaves before joining the shared run, so UI tests reach neither the dialogs nor the user's
    // Cursor files.
    if (UITestMode::isActive())
        co_return InstallOutcome::failed;
    // If a run is already in flight, this lambda is never called: the caller gets that run's
    // outcome, and its own `silent` has no effect. The first caller's value decides which dialogs
    // appear.
    QCoro::Task<InstallOutcome> joined = cursorInstallRun().join([silent] { return performInstall(silent); });
    const InstallOutcome outcome = co_await joined;
    co_return outcome;
}

QCoro::Task<InstallOutcome> CursorInstaller::performInstall(bool silent)
{
    if (!AgentConfigFile::exists(cursorDirectory())) {
        // Asked whatever `silent` says: creating another program's folder needs the user's yes.
        DialogHelper::Confirmation asking = DialogHelper::confirmation(
            QStringLiteral("Cursor settings not found"),
            QStringLiteral("The ~/.cursor directory does not exist.\n\nMake sure Cursor is installed and has been launched at least once."),
            {QStringLiteral("Create directory"), QStringLiteral("Cancel")}, DialogHelper::AlertStyle::informational,
            std::nullopt, true);
        const int choice = co_await asking;
        // The choice is the button's index, 0 being "Create directory". Reordering the button list
        // above would turn a refusal into consent.
        if (choice != 0)
            co_return InstallOutcome::cancelled;
        // mkpath also succeeds when the folder already exists, so Cursor creating it while the
        // question was open does no harm.
        if (!QDir().mkpath(cursorDirectory())) {
            const AgentConfigFile::FileError error(QStringLiteral("Could not create ") + cursorDirectory());
            cursorLog().error(QStringLiteral("Failed to create .cursor directory"), &error);
            co_return InstallOutcome::failed;
        }
    }
    const QString path = mcpConfigPath();
    QCoro::Task<bool> install =
        AgentFileWorker::run([path] { return MCPConfigHelper::installServer(path, QStringLiteral("Cursor")); });
    if (!co_await install) {
        if (!silent)
            showErrorDialog();
        co_return InstallOutcome::failed;
    }
    // Reached only after the entry was written, so failed and cancelled runs send neither event.
    cursorLog().track(CursorInstalled());
    GoCommandRunner::sendPulse(QStringLiteral("integration_installed"),
                               {{QStringLiteral("integration"), QStringLiteral("cursor")}});
    if (!silent)
        showSuccessDialog();
    // Runs for silent installs too; openPluginPage itself returns early when the rollout is off.
    openPluginPage();
    co_return InstallOutcome::installed;
}

void CursorInstaller::showSuccessDialog()
{
    DialogHelper::showInfo(QStringLiteral("Cursor integration installed"),
                           QStringLiteral("Restart Cursor to use the Quellix MCP server."), true);
}

void CursorInstaller::showErrorDialog()
{
    DialogHelper::showError(QStringLiteral("Installation failed"),
                            QStringLiteral("Could not install Cursor integration. Check the Quellix Desktop log for details."),
                            true);
}

} // namespace quellix
