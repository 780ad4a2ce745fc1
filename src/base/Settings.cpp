#include "base/Settings.h"

#include "base/testing/TestSeams.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <sys/stat.h>

namespace quellix {

namespace {
QMutex &overrideMutex()
{
    static QMutex m;
    return m;
}
QString &overridePath()
{
    static QString p;
    return p;
}

QSettings *openFile()
{
    return new QSettings(Settings::filePath(), QSettings::IniFormat);
}

// What identifies one version of the file: a write replaces the file (a new inode) or at least
// moves its change time, so equal stamps mean the text read before is still the file's.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true,
            st.st_dev,
            st.st_ino,
            st.st_size,
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// The values read from the file since it last changed. A read costs a stat of the file; the
// file is parsed again only when its stamp moved (another process, or a write of ours).
struct ValueCache {
    QMutex mutex;
    QString path;
    FileStamp stamp;
    QHash<QString, QVariant> values;
};

ValueCache &valueCache()
{
    static ValueCache cache;
    return cache;
}

void forgetValues()
{
    ValueCache &cache = valueCache();
    QMutexLocker lock(&cache.mutex);
    cache.values.clear();
    cache.path.clear();
}

QVariant storedValue(const QString &key)
{
    ValueCache &cache = valueCache();
    const QString path = Settings::filePath();
    const FileStamp stamp = stampOf(path);
    {
        QMutexLocker lock(&cache.mutex);
        if (cache.path == path && cache.stamp == stamp) {
            const auto it = cache.values.constFind(key);
            if (it != cache.values.constEnd())
                return *it;
        } else {
            cache.values.clear();
            cache.path = path;
            cache.stamp = stamp;
        }
    }
    const QVariant value = std::unique_ptr<QSettings>(openFile())->value(key);
    QMutexLocker lock(&cache.mutex);
    if (cache.path == path && cache.stamp == stamp)
        cache.values.insert(key, value);
    return value;
}

// Text form of a stored value, whatever this process or an earlier one wrote.
std::optional<QString> storedText(const QString &key)
{
    const QVariant v = storedValue(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.canConvert<QString>())
        return v.toString();
    return std::nullopt;
}
} // namespace

namespace testing {
void overrideSettingsFile(const QString &path)
{
    QMutexLocker lock(&overrideMutex());
    overridePath() = path;
}
} // namespace testing

QString Settings::filePath()
{
    {
        QMutexLocker lock(&overrideMutex());
        if (!overridePath().isEmpty())
            return overridePath();
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Quellix/QuellixDesktop.conf");
}

std::unique_ptr<QSettings> Settings::open()
{
    // The caller may write through it: what was read before is read again.
    forgetValues();
    return std::unique_ptr<QSettings>(openFile());
}

std::optional<QString> Settings::readString(const QString &key)
{
    const QVariant v = storedValue(key);
    if (!v.isValid() || v.isNull() || v.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> Settings::readBool(const QString &key)
{
    const auto text = storedText(key);
    if (!text)
        return std::nullopt;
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

void Settings::write(const QString &key, const QVariant &value)
{
    auto settings = open();
    settings->setValue(key, value);
    settings->sync();
    forgetValues();
}

void Settings::remove(const QString &key)
{
    auto settings = open();
    settings->remove(key);
    settings->sync();
    forgetValues();
}

bool Settings::contains(const QString &key)
{
    return std::unique_ptr<QSettings>(openFile())->contains(key);
}

} // namespace quellix
