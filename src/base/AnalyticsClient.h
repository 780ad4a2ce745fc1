#pragma once

#include "base/LoggerFactory.h"
#include "base/TelemetryEndpoint.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QEventLoop;
class QTimer;

namespace quellix {

// The usage-analytics client behind the logging facade. It queues track and identify
// calls from any thread and sends them, on the thread that owns it (the application's),
// as one JSON POST per batch:
//
//   POST <endpoint>   Authorization: Basic base64("<write key>:")
//   {"batch": [{"type": "track", "event": ..., "properties": {...}, "timestamp": ...,
//               "messageId": ..., "userId" | "anonymousId": ...},
//              {"type": "identify", "userId": ..., "traits": {...}, ...}], "sentAt": ...}
//
// A batch leaves when `flushAt` calls are queued, `flushInterval` after the first queued
// call, on flush(), and at quit (bounded by `quitFlushLimit`; a flush() asked for later in
// the quit sequence waits the same way). No timer runs while the
// queue is empty. A batch that failed for a transient reason (no network, 5xx, 429) goes
// back to the queue, which never holds more than `maxQueued` calls (the oldest are dropped).
// The transport is made by the first send (the network stack is loaded then); when it cannot
// be had, what is queued is dropped, and so is what is queued later.
//
// Lifecycle events recorded by the client itself: "Application Installed" (first start with
// this state folder), "Application Updated" (another version ran last), "Application Opened"
// (every start). The last version seen is kept in `stateDirectory`/analytics.json.
class AnalyticsClient final : public QObject, public AnalyticsSink {
    Q_OBJECT
public:
    struct Config {
        TelemetryEndpoint endpoint;   // key = the write key
        QString appVersion;
        QString stateDirectory;       // empty: no installed/updated events
        bool recordLifecycleEvents = true;
        int flushAt = 20;
        std::chrono::milliseconds flushInterval{30000};
        std::chrono::milliseconds quitFlushLimit{2000};
        int maxQueued = 1000;
        int maxBatch = 100;
        // Makes the transport at the first send; null: nothing can be sent.
        JsonPosterMaker makePoster = JsonPoster::fromModule;
    };

    explicit AnalyticsClient(Config config);
    ~AnalyticsClient() override;

    void track(const QString &event, const QVariantMap &properties) override;
    void identify(const QString &userId, const QVariantMap &traits) override;
    void flush() override;

    // Sends everything queued and waits for the answers, at most `limit`; on the owning
    // thread only. Runs when the application is about to quit.
    void flushAndWait(std::chrono::milliseconds limit);

    // Whether the interval timer is armed (it never is while the queue is empty).
    bool isFlushScheduled() const;
    int queuedCount() const;

private:
    void startOnOwnerThread();
    void recordLifecycleEvents();
    void enqueue(QJsonObject message);
    void armTimer();
    void sendQueued();
    // False when there is no transport: the batch is dropped.
    bool send(QList<QJsonObject> batch);
    void dropQueued();
    void finished(const JsonPostAnswer &answer, QList<QJsonObject> batch);
    QJsonObject stamped(QJsonObject message) const;

    const Config m_config;
    const QByteArray m_authorization;
    const QString m_anonymousId;

    mutable QMutex m_mutex;           // guards the members below
    QList<QJsonObject> m_queue;
    QString m_userId;
    bool m_sendPosted = false;
    bool m_timerPosted = false;

    // Owner thread only.
    LazyJsonPoster m_poster;
    QTimer *m_timer = nullptr;
    int m_inFlight = 0;
    bool m_sendAgain = false;
    std::atomic<bool> m_quitting{false};
    QEventLoop *m_waitLoop = nullptr;
};

} // namespace quellix
