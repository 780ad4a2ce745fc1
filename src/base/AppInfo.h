#pragma once

#include "base/LoggerFactory.h"

#include <QString>
#include <memory>

namespace quellix {

// Build-time information installed beside the app as share/quellix-desktop/info.json.
// Empty by default; keys are never compiled into the binary.
struct AppInfo {
    QString appVersion;
    QString analyticsWriteKey;
    QString analyticsEndpoint;
    QString crashReportDsn;

    // Reads <app dir>/../share/quellix-desktop/info.json; a missing or broken file gives empty values.
    static AppInfo load();
    static AppInfo fromJson(const QByteArray &json);
    // The share/quellix-desktop folder beside the running executable.
    static QString shareDirectory();
};

// Made by the analytics and crash-reporting clients; nullptr when their key is empty.
std::shared_ptr<AnalyticsSink> makeAnalyticsSink(const AppInfo &info);
std::shared_ptr<CrashReporterSink> makeCrashReporterSink(const AppInfo &info, const QString &appVersion);

} // namespace quellix
