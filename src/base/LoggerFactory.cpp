/*
 * Routes what components report to the system log, the crash reporter and the analytics client. An
 * OLogger holds its category and a pointer to the one factory: info() and error() write the log
 * line themselves, and everything else is handed to the factory, which drops it when the matching
 * sink is null. The constructor settles the device id and app version before making the sinks. The
 * user id has its own mutex and stays a placeholder until setUserId() replaces it and informs both
 * sinks.
 */
#include "base/LoggerFactory.h"

#include "base/AppInfo.h"
#include "base/QuellixError.h"
#include "base/testing/TestSeams.h"

#include <QHash>
#include <QFile>
#include <QSysInfo>
#include <QMutexLocker>

#include <mutex>

namespace quellix {

namespace {

// QLoggingCategory keeps the name pointer, so names live in this registry until exit.
const QLoggingCategory *categoryFor(const QString &category)
{
    static QMutex mutex;
    // Never destroyed, so the names and categories stay reachable until the process ends.
    static auto *registry = new QHash<QString, std::pair<QByteArray *, QLoggingCategory *>>();
    // Held from the lookup to the insert, so two threads asking for the same new category cannot
    // both create it.
    QMutexLocker lock(&mutex);
    auto it = registry->constFind(category);
    if (it != registry->constEnd())
        return it->second;
    // Name and category are separate heap objects, so their addresses stay the same when the hash
    // grows; each OLogger keeps the category's pointer.
    auto *name = new QByteArray("com.quellix.desktop." + category.toUtf8());
    auto *cat = new QLoggingCategory(name->constData());
    registry->insert(category, {name, cat});
    return cat;
}

} // namespace

// ---- OLogger ---------------------------------------------------------------

OLogger::OLogger(QString category, const QLoggingCategory *logCategory, LoggerFactory *factory)
    : m_category(std::move(category)), m_logCategory(logCategory), m_factory(factory)
{
}

void OLogger::info(const QString &message) const
{
    // The level check covers the log line only; the breadcrumb is added even when the category is
    // silenced. Passing the message through "%s" keeps percent signs in it from being read as
    // format directives.
    if (m_logCategory->isInfoEnabled())
        QMessageLogger(nullptr, 0, nullptr, m_logCategory->categoryName()).info("%s", qUtf8Printable(message));
    m_factory->addBreadcrumb(message, m_category, BreadcrumbLevel::info);
}

// Writes nothing to the system log: a debug message exists only as a breadcrumb, and is lost
// without a crash reporter.
void OLogger::debug(const QString &message) const
{
    m_factory->addBreadcrumb(message, m_category, BreadcrumbLevel::debug);
}

void OLogger::error(const QString &message, const std::exception *exception,
                    const std::optional<QVariantMap> &context) const
{
    if (m_logCategory->isCriticalEnabled())
        QMessageLogger(nullptr, 0, nullptr, m_logCategory->categoryName()).critical("%s", qUtf8Printable(message));
    // The breadcrumb goes first, so the reporter already has this message when the exception
    // reaches it.
    m_factory->addBreadcrumb(message, m_category, BreadcrumbLevel::error);
    if (exception)
        m_factory->captureException(*exception, context);
}

void OLogger::exception(const std::exception &error, const std::optional<QVariantMap> &context) const
{
    m_factory->captureException(error, context);
}

void OLogger::track(const SegmentEvent &event) const
{
    m_factory->track(event);
}

void OLogger::flush() const
{
    m_factory->flush();
}

// ---- LoggerFactory ---------------------------------------------------------

LoggerFactory &LoggerFactory::shared()
{
    static LoggerFactory *instance = nullptr;
    static std::once_flag once;
    // Threads racing for the first use wait here until one of them has finished the constructor.
    // The instance is never deleted, which keeps the raw pointer in every OLogger valid during
    // exit.
    std::call_once(once, [] { instance = new LoggerFactory(); });
    return *instance;
}

LoggerFactory::LoggerFactory()
    : m_userId(QStringLiteral("unknown-user"))
{
    QFile machineInfo(QStringLiteral("/etc/machine-info"));
    // A file that cannot be opened counts as empty text, which makes deviceName() fall back to the
    // host name; the read is capped at 64 KiB.
    const QByteArray machineInfoText =
        machineInfo.open(QIODevice::ReadOnly) ? machineInfo.read(64 * 1024) : QByteArray();
    m_deviceId = deviceName(QString::fromUtf8(machineInfoText), QSysInfo::machineHostName());

    const AppInfo info = AppInfo::load();
    m_appVersion = info.appVersion.isEmpty() ? QStringLiteral("unknown") : info.appVersion;
    m_analytics = makeAnalyticsSink(info, m_appVersion);
    m_crashReporter = makeCrashReporterSink(info, m_appVersion);
}

QString LoggerFactory::deviceName(const QString &machineInfo, const QString &hostName)
{
    // The name the user gave the computer ("PRETTY_HOSTNAME" in /etc/machine-info, an
    // environment-style file whose value may be quoted), else its host name.
    for (const QString &line : machineInfo.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(QLatin1String("PRETTY_HOSTNAME=")))
            continue;
        QString value = trimmed.mid(int(qstrlen("PRETTY_HOSTNAME=")));
        // Strips one matching pair of quotes; the size check stops a lone quote from counting as
        // both ends. For example, "Lab \"A\"" in the file becomes Lab \"A\" here and Lab "A" after
        // the loop below.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        QString unescaped;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size())
                ++i;
            unescaped.append(value.at(i));
        }
        // A blank name does not end the search: a later PRETTY_HOSTNAME line may still supply one
        // before the host name is used.
        if (!unescaped.trimmed().isEmpty())
            return unescaped;
    }
    return hostName.isEmpty() ? QStringLiteral("Linux") : hostName;
}

OLogger LoggerFactory::logger(const QString &category)
{
    return OLogger(category, categoryFor(category), &shared());
}

QString LoggerFactory::userId() const
{
    QMutexLocker lock(&m_userIdLock);
    return m_userId;
}

void LoggerFactory::setUserId(const QString &userId)
{
    LoggerFactory &f = shared();
    {
        // The lock covers the assignment alone. The mutex is not recursive, so a sink that called
        // userId() from identify() or setUser() would deadlock if it were still held.
        QMutexLocker lock(&f.m_userIdLock);
        f.m_userId = userId;
    }
    if (f.m_analytics)
        f.m_analytics->identify(userId, {{QStringLiteral("device_id"), f.m_deviceId},
                                         {QStringLiteral("app_version"), f.m_appVersion}});
    if (f.m_crashReporter)
        f.m_crashReporter->setUser(userId);
}

void LoggerFactory::flushAll()
{
    shared().flush();
}

void LoggerFactory::track(const SegmentEvent &event)
{
    QVariantMap properties = event.properties();
    // The common properties are inserted after the event's own, so they win when an event uses one
    // of the same keys.
    properties.insert(QStringLiteral("event_name"), event.name());
    properties.insert(QStringLiteral("type"), QStringLiteral("linux"));
    properties.insert(QStringLiteral("device_id"), m_deviceId);
    properties.insert(QStringLiteral("app_version"), m_appVersion);
    properties.insert(QStringLiteral("user_id"), userId());
    // Every event is sent under the one name "desktop_app"; what tells them apart is the
    // "event_name" property.
    if (m_analytics)
        m_analytics->track(QStringLiteral("desktop_app"), properties);
}

void LoggerFactory::flush()
{
    if (m_analytics)
        m_analytics->flush();
}

void LoggerFactory::captureException(const std::exception &error, const std::optional<QVariantMap> &context)
{
    if (m_crashReporter)
        m_crashReporter->capture(error, context);
}

void LoggerFactory::addBreadcrumb(const QString &message, const QString &category, BreadcrumbLevel level)
{
    if (m_crashReporter)
        m_crashReporter->addBreadcrumb(message, category, level);
}

// ---- test seam -------------------------------------------------------------

void installLoggerSinksImpl(std::shared_ptr<AnalyticsSink> analytics, std::shared_ptr<CrashReporterSink> crash,
                            const QString *deviceId, const QString *appVersion)
{
    LoggerFactory &f = LoggerFactory::shared();
    f.m_analytics = std::move(analytics);
    f.m_crashReporter = std::move(crash);
    // A null pointer leaves the current value in place, unlike the sinks above, where null
    // switches the sink off.
    if (deviceId)
        f.m_deviceId = *deviceId;
    if (appVersion)
        f.m_appVersion = *appVersion;
    // Back to the constructor's placeholder, so an id set earlier does not show up in events sent
    // to the new sinks.
    QMutexLocker lock(&f.m_userIdLock);
    f.m_userId = QStringLiteral("unknown-user");
}

namespace testing {
void installLoggerSinks(std::shared_ptr<AnalyticsSink> analytics, std::shared_ptr<CrashReporterSink> crash)
{
    installLoggerSinksImpl(std::move(analytics), std::move(crash), nullptr, nullptr);
}
} // namespace testing

} // namespace quellix
