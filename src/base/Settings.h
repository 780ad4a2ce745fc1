#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace quellix {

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

void write(const QString &key, const QVariant &value);
void remove(const QString &key);
bool contains(const QString &key);

} // namespace Settings

} // namespace quellix
