/*
 * Copies known settings once from an old preferences file into the current one. runIfNeeded takes
 * the file's location and contents from a Source, filters the entries through shouldMigrate and
 * writes the accepted ones through Settings. The stored version number is what makes this happen
 * once, so it is written last on each path that reaches the source. The overload without arguments
 * uses a source that has no old file, so it only records the version.
 */
#include "base/SandboxContainerMigration.h"

#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/Settings.h"
#include "base/UITestMode.h"

#include <QCoreApplication>

namespace quellix {

namespace {
const QString kVersionKey = QStringLiteral("DataMigrationVersion");

const OLogger &migrationLog()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("migration"));
    return logger;
}
} // namespace

std::optional<QString> SandboxContainerMigration::NoSandboxContainer::bundleIdentifier() const
{
    // The application name serves as the identifier. An empty one would give a meaningless
    // container path, so it is reported as unknown.
    const QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QVariantMap> SandboxContainerMigration::NoSandboxContainer::read(const QString &) const
{
    return std::nullopt;
}

void SandboxContainerMigration::NoSandboxContainer::remove(const QString &) {}

const QStringList &SandboxContainerMigration::userDefaultsKeys()
{
    static const QStringList keys{QStringLiteral("SetupCompleted"), QStringLiteral("UIMode"),
                                  QStringLiteral("NotificationsMuted"), QStringLiteral("PreferredDisplayID"),
                                  QStringLiteral("MenuBarFirstOpenComplete")};
    return keys;
}

const QStringList &SandboxContainerMigration::userDefaultsKeyPrefixes()
{
    static const QStringList prefixes{QStringLiteral("NoticeDismissed_")};
    return prefixes;
}

bool SandboxContainerMigration::shouldMigrate(const QString &key)
{
    // A listed key must match in full, while a prefix accepts whatever follows it:
    // "NoticeDismissed_x" passes, "UIModeOld" does not.
    bool ours = userDefaultsKeys().contains(key);
    for (const QString &prefix : userDefaultsKeyPrefixes())
        ours = ours || key.startsWith(prefix);
    // A value already present in the current settings wins, so the old file cannot overwrite a
    // newer choice.
    return ours && !Settings::contains(key);
}

QString SandboxContainerMigration::containerPreferencesPath(const QString &bundleIdentifier)
{
    return HomeDirectory::real() + QStringLiteral("/Library/Containers/") + bundleIdentifier
        + QStringLiteral("/Data/Library/Preferences/") + bundleIdentifier + QStringLiteral(".plist");
}

void SandboxContainerMigration::runIfNeeded()
{
    NoSandboxContainer source;
    runIfNeeded(source);
}

void SandboxContainerMigration::runIfNeeded(Source &source)
{
    // UI-test runs leave before the version is written, so they neither migrate nor mark the
    // migration as done.
    if (UITestMode::isActive())
        return;
    // A missing version, or one that does not parse as an integer, counts as 0 and lets the
    // migration run.
    if (Settings::readInt(kVersionKey).value_or(0) > 0)
        return;

    const auto bundleIdentifier = source.bundleIdentifier();
    if (!bundleIdentifier) {
        migrationLog().error(QStringLiteral("No bundle identifier; skipping sandbox migration"));
        // The version is recorded here too, so later launches do not repeat the attempt and the
        // error line.
        Settings::write(kVersionKey, 1);
        return;
    }

    const QString path = containerPreferencesPath(*bundleIdentifier);
    const auto old = source.read(path);
    // No old file is the normal end for a fresh installation; recording it spares later launches
    // the lookup.
    if (!old) {
        Settings::write(kVersionKey, 1);
        return;
    }

    migrationLog().info(QStringLiteral("Sandbox container plist found, migrating UserDefaults"));
    int copied = 0;
    for (auto it = old->constBegin(); it != old->constEnd(); ++it) {
        if (shouldMigrate(it.key())) {
            Settings::write(it.key(), it.value());
            ++copied;
        }
    }
    // The file goes only after its entries are copied, and the version is set after that. If the
    // process stops during the copy, the next run starts over and skips the keys already written,
    // because shouldMigrate sees them. If it stops just after the removal, the next run finds no
    // file and only records the version.
    source.remove(path);
    Settings::write(kVersionKey, 1);
    migrationLog().info(QStringLiteral("Sandbox migration complete (%1 keys)").arg(copied));
}

} // namespace quellix
