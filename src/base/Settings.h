#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace quellix {

// Tells the app's objects that a preference was written or removed through Settings (QSettings
// itself has no change signal), so that a view can follow a value another part of the app
// changes. Lives on the main thread; receivers connected with a context object get a change
// made on another thread queued to their own.
class SettingsNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // `key` was written or removed; the value may be the one it already had.
    void valueChanged(const QString &key);
};

// The app's preferences file (QSettings, INI on Linux). Values read back in a later
// process are text, so the typed readers parse the stored text strictly: a value that
// does not parse as the wanted type reads as absent.
namespace Settings {

// A fresh QSettings on the preferences file. Safe from any thread.
std::unique_ptr<QSettings> open();

// The path of the preferences file.
QString filePath();

std::optional<QString> readString(const QString &key);
std::optional<bool> readBool(const QString &key);
std::optional<qint64> readInt(const QString &key);
std::optional<double> readDouble(const QString &key);

// The process's one notifier (made on first use).
SettingsNotifier &notifier();

void write(const QString &key, const QVariant &value);
void remove(const QString &key);
bool contains(const QString &key);
// Removes every preference and the file itself (the factory reset).
void clear();

// Moves on with every change this process makes through Settings (a write, a removal, clear())
// and when the preferences file is replaced (tests): a value kept in memory is stale once it
// moved. Safe from any thread.
quint64 changeCount();

} // namespace Settings

} // namespace quellix
