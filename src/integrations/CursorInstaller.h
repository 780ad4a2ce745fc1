#pragma once

#include "integrations/InstallOutcome.h"
#include "integrations/IntegrationConfig.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace quellix {

// The service's MCP entry in Cursor's ".cursor/mcp.json" and, while the plugin rollout is
// on, Cursor's deep link to the service's plugin. Static only; main thread. Log category "cursor".
class CursorInstaller {
public:
    CursorInstaller() = delete;

    static QString cursorDirectory();
    static QString mcpConfigPath();

    // The plugin's marketplace id and web page for a channel.
    struct Plugin {
        QString id;
        QUrl page;
    };
    static Plugin plugin(IntegrationConfig::Channel channel);
    // The host Cursor registers for its deep links.
    static QString deepLinkHost();
    // cursor://<deep-link host>/plugin/add?id=<id>
    static QUrl deepLink(const QString &pluginId);

    // installed, failed or cancelled (the folder question declined). Concurrent calls share one run.
    static QCoro::Task<InstallOutcome> installCursorMCP(bool silent);
    // Rewrites an existing entry (current or legacy name); adds none. The file work runs on
    // the agent-file worker.
    static QCoro::Task<> ensureMCPUpdated();

private:
    static QCoro::Task<InstallOutcome> performInstall(bool silent);
    static void openPluginPage();
    static void showSuccessDialog();
    static void showErrorDialog();
};

} // namespace quellix
