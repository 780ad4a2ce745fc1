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
    // The Ed25519 public key that update archives must be signed with (base64 of its 32 bytes).
    // Empty: this installation never installs an update.
    QString updatePublicKey;

    // Reads <app dir>/../share/quellix-desktop/info.json; a missing or broken file gives empty values.
    static AppInfo load();
    static AppInfo fromJson(const QByteArray &json);
    // The share/quellix-desktop folder beside the running executable (works before the
    // QCoreApplication exists, since the facade may be made first).
    static QString shareDirectory();
    // The app's own state folder: $XDG_STATE_HOME/quellix-desktop, or ~/.local/state/quellix-desktop.
    static QString stateDirectory();
    // The app's own cache folder (update downloads): $XDG_CACHE_HOME/quellix-desktop, or
    // ~/.cache/quellix-desktop.
    static QString cacheDirectory();
};

// Made by the analytics and crash-reporting clients; nullptr when their key is empty or
// their address is unusable. `appVersion` is the facade's version ("unknown" when missing).
std::shared_ptr<AnalyticsSink> makeAnalyticsSink(const AppInfo &info, const QString &appVersion);
std::shared_ptr<CrashReporterSink> makeCrashReporterSink(const AppInfo &info, const QString &appVersion);

} // namespace quellix
