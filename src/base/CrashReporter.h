#pragma once

#include "base/LoggerFactory.h"
#include "base/TelemetryEndpoint.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QEventLoop;

namespace quellix {

class AppHangWatchdog;

// The crash reporter behind the logging facade. Configured by a DSN of the form
// "<scheme>://<public key>@<host>[:<port>]/<path>"; each report is one JSON POST to the
// DSN's URL without the key, with "Authorization: Bearer <public key>":
//
//   {"event_id": 32 hex digits, "timestamp": ISO 8601 UTC, "kind": "error" | "app_hang" |
//    "fatal_signal", "level": "error" | "fatal", "release": "quellix-desktop@<version>",
//    "environment": "production", "platform": "linux",
//    "exception": {"type": ..., "value": ...}, "extra": {context map, errors only},
//    "signal": {"number": ..., "name": ...} (fatal signals only),
//    "user": {"id": ...} (once set), "breadcrumbs": [{"timestamp", "level", "category", "message"}]}
//
// Captured errors are sent at once from the owning (application) thread. A hang of the
// main thread and a fatal signal are written to the report folder first (the main thread
// cannot send, and the process is about to die) and sent when possible: a hang when the
// main thread recovers, a fatal signal at the next start. A file is deleted once the
// service has answered it; after a transient failure (no network, 5xx, 429) it stays for
// the next start. Reports that had not been answered at quit are saved there too. The
// folder keeps at most `maxStoredReports` files (the oldest go first). The transport is made by
// the first send (the network stack is loaded then); when it cannot be had, reports are stored
// as after a transient failure and wait for a later start.
class CrashReporter final : public QObject, public CrashReporterSink {
    Q_OBJECT
public:
    struct Config {
        TelemetryEndpoint endpoint;
        QString release;                           // "quellix-desktop@<version>"
        QString environment = QStringLiteral("production");
        std::chrono::milliseconds appHangTimeout{5000};
        QString reportDirectory;                   // stored reports; empty: none kept
        bool watchAppHangs = true;
        bool handleFatalSignals = true;
        int maxBreadcrumbs = 100;
        int maxStoredReports = 20;
        int maxInFlight = 16;
        std::chrono::milliseconds quitSendLimit{2000};
        // Makes the transport at the first send; null: nothing can be sent.
        JsonPosterMaker makePoster = JsonPoster::fromModule;
    };

    explicit CrashReporter(Config config);
    ~CrashReporter() override;

    void addBreadcrumb(const QString &message, const QString &category, BreadcrumbLevel level) override;
    void capture(const std::exception &error, const std::optional<QVariantMap> &context) override;
    void setUser(const QString &userId) override;

    // Waits until every report being sent is answered, at most `limit`, then saves what is
    // still unanswered to the report folder. Owning thread only; runs at quit.
    void finishSending(std::chrono::milliseconds limit);

    // The report folder used in the installed app: <state folder>/crash-reports.
    static QString defaultReportDirectory();

private:
    struct Breadcrumb {
        qint64 msecs;
        BreadcrumbLevel level;
        QString category;
        QString message;
    };

    QJsonObject newReport(const QString &kind, const QString &level) const;
    void startOnOwnerThread();
    void sendStoredReports();
    void sendStoredReport(const QString &path);
    void send(const QJsonObject &report, const QString &storedPath);
    void finished(JsonPoster::Id id, const JsonPostAnswer &answer);
    QString store(const QJsonObject &report) const;
    void onHang(std::chrono::milliseconds threshold);

    const Config m_config;
    const QByteArray m_authorization;

    mutable QMutex m_mutex;   // guards the breadcrumbs and the user
    QList<Breadcrumb> m_breadcrumbs;
    QString m_userId;

    // Owning thread only.
    struct InFlight {
        QJsonObject report;
        QString storedPath;
    };
    LazyJsonPoster m_poster;
    AppHangWatchdog *m_watchdog = nullptr;
    QHash<JsonPoster::Id, InFlight> m_inFlight;
    QEventLoop *m_waitLoop = nullptr;
    bool m_ownsSignalHandler = false;
};

} // namespace quellix
