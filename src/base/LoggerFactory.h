#pragma once

#include "base/SegmentEvent.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QVariantMap>
#include <exception>
#include <memory>
#include <optional>

namespace quellix {

class LoggerFactory;

// Level of a crash-reporter breadcrumb; only these three are used.
enum class BreadcrumbLevel { debug, info, error };

// What the factory hands a configured crash reporter. Implemented by CrashReporter;
// tests install doubles through testing::installLoggerSinks().
class CrashReporterSink {
public:
    virtual ~CrashReporterSink() = default;
    virtual void addBreadcrumb(const QString &message, const QString &category, BreadcrumbLevel level) = 0;
    virtual void capture(const std::exception &error, const std::optional<QVariantMap> &context) = 0;
    virtual void setUser(const QString &userId) = 0;
};

// What the factory hands a configured analytics client. Implemented by AnalyticsClient.
class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual void track(const QString &event, const QVariantMap &properties) = 0;
    virtual void identify(const QString &userId, const QVariantMap &traits) = 0;
    virtual void flush() = 0;
};

// A component's logger: system log through its QLoggingCategory, breadcrumbs and captures
// through the crash reporter, analytics through the factory. Cheap to copy.
class OLogger {
public:
    void info(const QString &message) const;
    void debug(const QString &message) const;
    void error(const QString &message, const std::exception *exception = nullptr,
               const std::optional<QVariantMap> &context = std::nullopt) const;
    void exception(const std::exception &error, const std::optional<QVariantMap> &context = std::nullopt) const;
    void track(const SegmentEvent &event) const;
    void flush() const;

    const QString &category() const { return m_category; }
    const QLoggingCategory &logCategory() const { return *m_logCategory; }

private:
    friend class LoggerFactory;
    OLogger(QString category, const QLoggingCategory *logCategory, LoggerFactory *factory);

    QString m_category;
    const QLoggingCategory *m_logCategory;
    LoggerFactory *m_factory;
};

// The process-wide facade: one instance, made on first use, living until the process ends.
class LoggerFactory {
public:
    static OLogger logger(const QString &category);
    static void setUserId(const QString &userId);

    // Sends the analytics client's queue now (no-op without analytics).
    static void flushAll();

    QString deviceId() const { return m_deviceId; }
    QString appVersion() const { return m_appVersion; }
    QString userId() const;
    bool crashReporterEnabled() const { return m_crashReporter != nullptr; }
    bool analyticsEnabled() const { return m_analytics != nullptr; }

    static LoggerFactory &shared();

    // The device id: the computer's user-visible name from the text of /etc/machine-info,
    // else the host name, else "Linux".
    static QString deviceName(const QString &machineInfo, const QString &hostName);

private:
    friend class OLogger;
    friend void installLoggerSinksImpl(std::shared_ptr<AnalyticsSink>, std::shared_ptr<CrashReporterSink>,
                                       const QString *, const QString *);
    LoggerFactory();

    void track(const SegmentEvent &event);
    void flush();
    void captureException(const std::exception &error, const std::optional<QVariantMap> &context);
    void addBreadcrumb(const QString &message, const QString &category, BreadcrumbLevel level);

    std::shared_ptr<AnalyticsSink> m_analytics;
    std::shared_ptr<CrashReporterSink> m_crashReporter;
    QString m_deviceId;
    QString m_appVersion;
    mutable QMutex m_userIdLock;
    QString m_userId;
};

} // namespace quellix
