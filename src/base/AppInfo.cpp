/*
 * Finds the app's folders and reads its installed JSON settings. load() hands the bytes of
 * info.json to fromJson(), which fills the fields one by one. No step reports an error: the caller
 * sees a problem only as an empty field.
 */
#include "base/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace quellix {

namespace {
QString stringOrEmpty(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // A number, null or missing key gives an empty string, not converted text.
    return v.isString() ? v.toString() : QString();
}
} // namespace

QString AppInfo::shareDirectory()
{
    QString appDir;
    if (QCoreApplication::instance())
        appDir = QCoreApplication::applicationDirPath();
    else
        appDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    // Without an application object, the path comes from the /proc/self/exe link with its last
    // section cut off: /opt/q/bin/app gives /opt/q/bin, and the result is
    // /opt/q/share/quellix-desktop.
    return QDir::cleanPath(appDir + QStringLiteral("/../share/quellix-desktop"));
}

namespace {
// The XDG rule, as QStandardPaths applies it to the other base folders: an absolute
// $<variable>, else `fallback` under the home folder.
QString xdgFolder(const char *variable, const QString &fallback)
{
    QString base = qEnvironmentVariable(variable);
    // An unset or empty variable is not an absolute path either, so this one test covers it along
    // with relative values.
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + fallback;
    return QDir::cleanPath(base + QStringLiteral("/quellix-desktop"));
}
} // namespace

QString AppInfo::stateDirectory()
{
    return xdgFolder("XDG_STATE_HOME", QStringLiteral("/.local/state"));
}

QString AppInfo::cacheDirectory()
{
    return xdgFolder("XDG_CACHE_HOME", QStringLiteral("/.cache"));
}

AppInfo AppInfo::fromJson(const QByteArray &json)
{
    AppInfo info;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return info;
    const QJsonObject o = doc.object();
    info.appVersion = stringOrEmpty(o, "app_version");
    info.analyticsWriteKey = stringOrEmpty(o, "analytics_write_key");
    info.analyticsEndpoint = stringOrEmpty(o, "analytics_endpoint");
    info.crashReportDsn = stringOrEmpty(o, "crash_report_dsn");
    info.updatePublicKey = stringOrEmpty(o, "update_public_key");
    return info;
}

AppInfo AppInfo::load()
{
    QFile file(shareDirectory() + QStringLiteral("/info.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromJson(file.readAll());
}

} // namespace quellix
