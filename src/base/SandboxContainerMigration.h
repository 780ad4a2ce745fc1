#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace quellix {

// The one-time copy of settings out of the preferences file of an older sandboxed build.
// Every run that gets past the UI-test and version checks ends with "DataMigrationVersion" = 1.
namespace SandboxContainerMigration {

// Where the old preferences come from.
class Source {
public:
    virtual ~Source() = default;
    // The app's identifier, which names the old container and its file; none when unknown.
    virtual std::optional<QString> bundleIdentifier() const = 0;
    // The entries of the file at `path` when it exists and holds a dictionary with string keys.
    virtual std::optional<QVariantMap> read(const QString &path) const = 0;
    // Deletes the file; a failure is ignored.
    virtual void remove(const QString &path) = 0;
};

// This desktop never had a sandbox container, so there is never an old file: a run with this
// source only records that the migration is done.
class NoSandboxContainer : public Source {
public:
    std::optional<QString> bundleIdentifier() const override;
    std::optional<QVariantMap> read(const QString &path) const override;
    void remove(const QString &path) override;
};

const QStringList &userDefaultsKeys();
const QStringList &userDefaultsKeyPrefixes();

// The key is one of ours (listed, or with a listed prefix) and has no value yet.
bool shouldMigrate(const QString &key);

// <real home>/Library/Containers/<id>/Data/Library/Preferences/<id>.plist
QString containerPreferencesPath(const QString &bundleIdentifier);

void runIfNeeded();
void runIfNeeded(Source &source);

} // namespace SandboxContainerMigration

} // namespace quellix
