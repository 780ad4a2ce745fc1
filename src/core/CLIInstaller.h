#pragma once

#include "base/LoggerFactory.h"
#include "model/Identity.h"

#include <QFile>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

// Housekeeping around the service's tool: the link to it in the user's real home, clean-up
// of paths older builds left behind, the permissions of the investigations cache, the
// database set-up after sign-in and the identity fetch. Nothing throws: every outcome is a
// log line under "cli", a returned optional, or nothing. Paths under the home come from the
// home-folder provider on every call. The file-system steps do nothing in UI-test mode.
class CLIInstaller {
public:
    CLIInstaller() = delete;

    // What the permissions step asks of the file system.
    class FileManager {
    public:
        virtual ~FileManager() = default;
        // Something exists at the path (links followed).
        virtual bool fileExists(const QString &path) const = 0;
        // Sets the path's own mode bits; returns the failure's description.
        virtual std::optional<QString> setPosixPermissions(const QString &path, unsigned mode) = 0;

        static FileManager &standard();
    };

    // Where the legacy clean-up looks outside the home, and whose items it may remove there.
    struct LegacyCleanupOptions {
        QString sharedTempPath = QStringLiteral("/tmp/zuvra");
        // True when the item at the path itself (not a link's target) belongs to this user.
        std::function<bool(const QString &path)> ownedByCurrentUser = &isOwnedByCurrentUser;
    };

    static const OLogger &log();
    // <real home>/.quellix/quellix
    static QString binaryPath();
    // <real home>/.quellix
    static QString installDir();

    // Restricts the folder itself (not its contents) to its owner: mode 0700.
    static void migrateInvestigationCachePermissions(const QString &path, FileManager &fileManager = FileManager::standard());

    // Removes what older builds left: the shared temporary path (only the user's own item,
    // a link as a link) and three paths under the home.
    static void cleanupLegacyPaths();
    static void cleanupLegacyPaths(const LegacyCleanupOptions &options);

    // (Re)creates the link at binaryPath() to the tool beside the app.
    static void ensureSymlink();
    // The same with the tool's location given (none: the tool is missing).
    static void ensureSymlink(const std::optional<QString> &toolPath);

    // "identity-self-json" through the process-wide runner; none after a logged failure.
    static QCoro::Task<std::optional<Identity>> fetchIdentity();
    // "init-db" "--force" through the process-wide runner; logs the outcome.
    static QCoro::Task<void> initializeDatabase();

    static bool isOwnedByCurrentUser(const QString &path);
};

} // namespace quellix
