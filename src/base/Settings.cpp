/*
 * Reads and writes the preferences file through a short-lived QSettings for each operation. The
 * integer, floating-point and boolean readers first bring the stored value to text and then parse
 * it, so a value reads the same whether it is still typed or was loaded from the file. Changes are
 * synced, then counted, and write and remove then announce the key through the notifier. The
 * override path and the change counter are shared by the whole process, the first guarded by a
 * mutex and the second atomic.
 */
#include "base/Settings.h"

#include "base/testing/TestSeams.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <atomic>

namespace quellix {

namespace {
// Function-local statics are made on first use, so settings can be used while other static objects
// are still being initialised.
QMutex &settingsOverrideMutex()
{
    static QMutex m;
    return m;
}
QString &settingsOverridePath()
{
    static QString p;
    return p;
}
std::atomic<quint64> &settingsChanges()
{
    static std::atomic<quint64> count{0};
    return count;
}

// Text form of a stored value, whatever this process or an earlier one wrote.
std::optional<QString> storedText(const QString &key)
{
    auto settings = Settings::open();
    const QVariant v = settings->value(key);
    // A missing key and a null value both read as absent.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.canConvert<QString>())
        return v.toString();
    // A value that has no text form is treated as absent.
    return std::nullopt;
}
} // namespace

namespace testing {
void overrideSettingsFile(const QString &path)
{
    QMutexLocker lock(&settingsOverrideMutex());
    settingsOverridePath() = path;
    // Values cached from the previous file are stale after the switch, so the counter moves
    // although no key was written.
    ++settingsChanges();
}
} // namespace testing

QString Settings::filePath()
{
    {
        QMutexLocker lock(&settingsOverrideMutex());
        // An empty override means the default location. The path is copied into the result while
        // the lock is still held.
        if (!settingsOverridePath().isEmpty())
            return settingsOverridePath();
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Quellix/QuellixDesktop.conf");
}

std::unique_ptr<QSettings> Settings::open()
{
    return std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
}

std::optional<QString> Settings::readString(const QString &key)
{
    auto settings = open();
    const QVariant v = settings->value(key);
    // Unlike the other readers, this one wants a real string: a number or boolean still held in
    // its own type reads as absent.
    if (!v.isValid() || v.isNull() || v.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> Settings::readBool(const QString &key)
{
    const auto text = storedText(key);
    if (!text)
        return std::nullopt;
    // Only these exact lower-case words count, so "1" or "True" reads as absent.
    if (*text == QLatin1String("true"))
        return true;
    if (*text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> Settings::readInt(const QString &key)
{
    const auto text = storedText(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // The whole text must be an integer that fits in 64 bits: "12" gives 12, while "12.5" or an
    // overflowing number gives none.
    const qint64 value = text->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> Settings::readDouble(const QString &key)
{
    const auto text = storedText(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

SettingsNotifier &Settings::notifier()
{
    // The notifier is never deleted, so it stays usable until the process ends. The first call may
    // come from a worker thread, and only the creating thread may move the object, so it goes to
    // the application's thread right here. Without an application object it stays on the creating
    // thread.
    static SettingsNotifier *instance = [] {
        auto *made = new SettingsNotifier;
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *instance;
}

void Settings::write(const QString &key, const QVariant &value)
{
    {
        // The inner scope syncs and closes the settings before anyone is told, so a receiver that
        // reads the key at once finds the new value. The counter also moves before the signal, so
        // a cache checked inside a receiver is already seen as stale.
        auto settings = open();
        settings->setValue(key, value);
        settings->sync();
    }
    ++settingsChanges();
    emit notifier().valueChanged(key);
}

void Settings::remove(const QString &key)
{
    {
        auto settings = open();
        settings->remove(key);
        settings->sync();
    }
    ++settingsChanges();
    emit notifier().valueChanged(key);
}

void Settings::clear()
{
    {
        auto settings = open();
        settings->clear();
        settings->sync();
    }
    // The file is deleted after the QSettings object is gone, so that object cannot write it
    // again. No valueChanged follows; the counter alone shows that everything was removed.
    QFile::remove(filePath());
    ++settingsChanges();
}

quint64 Settings::changeCount()
{
    return settingsChanges().load();
}

bool Settings::contains(const QString &key)
{
    return open()->contains(key);
}

} // namespace quellix
