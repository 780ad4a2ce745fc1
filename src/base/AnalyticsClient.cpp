/*
 * Collects analytics events from any thread and posts them in JSON batches from the thread that
 * owns the client. enqueue() adds to a bounded queue under m_mutex and posts either an immediate
 * send or an interval timer to the owner; sendQueued() takes one batch, and finished() requeues
 * it, continues or stops. The mutex guards the queue, the user id and the scheduling flags, while
 * the timer, the in-flight count and the wait loop belong to the owning thread. At quit the
 * remaining events are sent at once and waited for up to a limit.
 */
#include "base/AnalyticsClient.h"

#include "base/AppInfo.h"
#include "base/EventLoopStart.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace quellix {

namespace {

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

AnalyticsClient::AnalyticsClient(Config config)
    : m_config(std::move(config)),
      m_authorization("Basic " + (m_config.endpoint.key.toUtf8() + ':').toBase64()),
      m_anonymousId(QUuid::createUuid().toString(QUuid::WithoutBraces)), m_poster(m_config.makePoster)
{
    startWhenEventLoopRuns(this, [this] { startOnOwnerThread(); });
}

AnalyticsClient::~AnalyticsClient() = default;

void AnalyticsClient::startOnOwnerThread()
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        // Set before the flush, so that finished() no longer puts failed batches back for a later
        // try.
        m_quitting = true;
        flushAndWait(m_config.quitFlushLimit);
    });
    if (m_config.recordLifecycleEvents)
        recordLifecycleEvents();
}

// Compares the running version with the one stored by the last start. No stored version gives
// Installed, 1.0 followed by 1.1 gives Updated with previous_version 1.0, and an equal one gives
// neither. An unreadable or malformed file counts as no version.
void AnalyticsClient::recordLifecycleEvents()
{
    const QString version = m_config.appVersion;
    if (!m_config.stateDirectory.isEmpty()) {
        const QString path = m_config.stateDirectory + QStringLiteral("/analytics.json");
        QString previous;
        bool seenBefore = false;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
            seenBefore = state.value(QLatin1String("version")).isString();
            previous = state.value(QLatin1String("version")).toString();
        }
        if (!seenBefore)
            track(QStringLiteral("Application Installed"), {{QStringLiteral("version"), version}});
        else if (previous != version)
            track(QStringLiteral("Application Updated"),
                  {{QStringLiteral("version"), version}, {QStringLiteral("previous_version"), previous}});
        if (!seenBefore || previous != version) {
            QDir().mkpath(m_config.stateDirectory);
            // QSaveFile replaces the old file only on commit. If writing fails, the next start
            // reports the same event again.
            QSaveFile out(path);
            if (out.open(QIODevice::WriteOnly)) {
                const QJsonObject state{{QStringLiteral("version"), version}};
                out.write(QJsonDocument(state).toJson(QJsonDocument::Compact));
                out.commit();
            }
        }
    }
    track(QStringLiteral("Application Opened"), {{QStringLiteral("version"), version}});
}

void AnalyticsClient::track(const QString &event, const QVariantMap &properties)
{
    enqueue(QJsonObject{{QStringLiteral("type"), QStringLiteral("track")},
                        {QStringLiteral("event"), event},
                        {QStringLiteral("properties"), QJsonObject::fromVariantMap(properties)}});
}

void AnalyticsClient::identify(const QString &userId, const QVariantMap &traits)
{
    {
        // The id is set before the message is queued, so the identify message already carries it.
        // Messages queued earlier keep the anonymous id.
        QMutexLocker lock(&m_mutex);
        m_userId = userId;
    }
    enqueue(QJsonObject{{QStringLiteral("type"), QStringLiteral("identify")},
                        {QStringLiteral("traits"), QJsonObject::fromVariantMap(traits)}});
}

void AnalyticsClient::enqueue(QJsonObject message)
{
    // Time and id are fixed here and stay with the message through retries; sentAt is set
    // separately for each post.
    message.insert(QStringLiteral("timestamp"), now());
    message.insert(QStringLiteral("messageId"), QUuid::createUuid().toString(QUuid::WithoutBraces));

    bool postSend = false;
    bool postTimer = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_userId.isEmpty())
            message.insert(QStringLiteral("anonymousId"), m_anonymousId);
        else
            message.insert(QStringLiteral("userId"), m_userId);
        m_queue.append(std::move(message));
        // When full, the oldest go first: with room for 3, adding D to A, B, C leaves B, C, D.
        while (m_queue.size() > m_config.maxQueued)
            m_queue.removeFirst();
        // The flags keep a burst from posting many calls. With flushAt 20 the first message posts
        // the timer, the 20th posts a send, and the 21st posts nothing if that send has not run
        // yet.
        if (m_queue.size() >= m_config.flushAt && !m_sendPosted)
            postSend = m_sendPosted = true;
        else if (!m_timerPosted)
            postTimer = m_timerPosted = true;
    }
    // The caller never does network work: everything below runs on the owning thread.
    if (postSend)
        QMetaObject::invokeMethod(this, [this] { sendQueued(); }, Qt::QueuedConnection);
    else if (postTimer)
        QMetaObject::invokeMethod(this, [this] { armTimer(); }, Qt::QueuedConnection);
}

void AnalyticsClient::flush()
{
    if (m_quitting && QThread::currentThread() == thread()) {
        // Asked from a later aboutToQuit handler, after the event loop has ended: a queued
        // send would never run, so send now and wait as at quit.
        flushAndWait(m_config.quitFlushLimit);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        // A send already on its way will take these messages too.
        if (m_sendPosted)
            return;
        m_sendPosted = true;
    }
    QMetaObject::invokeMethod(this, [this] { sendQueued(); }, Qt::QueuedConnection);
}

void AnalyticsClient::armTimer()
{
    {
        QMutexLocker lock(&m_mutex);
        // A send may have emptied the queue since this call was posted. Clearing the flag lets the
        // next message ask for a timer again.
        if (m_queue.isEmpty()) {
            m_timerPosted = false;
            return;
        }
        m_timerPosted = true;
    }
    // Created here rather than in enqueue() because a QTimer must be started on its own thread.
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this] { sendQueued(); });
    }
    // A running timer is not restarted, or a steady stream of events could put off the send
    // forever.
    if (!m_timer->isActive())
        m_timer->start(m_config.flushInterval);
}

void AnalyticsClient::sendQueued()
{
    QList<QJsonObject> batch;
    bool emptied = false;
    {
        QMutexLocker lock(&m_mutex);
        // Cleared first, so messages added from now on can post a new send.
        m_sendPosted = false;
        if (m_inFlight > 0) {
            m_sendAgain = true;  // one batch at a time keeps the order; send when it is answered
            return;
        }
        // With maxBatch 100 and 250 messages queued, this sends 100 and sets m_sendAgain;
        // finished() then brings on the next 100 and the last 50.
        const qsizetype n = std::min<qsizetype>(m_queue.size(), m_config.maxBatch);
        batch = m_queue.mid(0, n);
        m_queue.remove(0, n);
        emptied = m_queue.isEmpty();
        if (emptied)
            m_timerPosted = false;
        else
            m_sendAgain = true;
    }
    if (m_timer && emptied)
        m_timer->stop();  // idle again: no timer runs while nothing waits
    // send() fails only when there is no transport, so keeping the rest would serve no purpose.
    if (!batch.isEmpty() && !send(std::move(batch)))
        dropQueued();
}

// The batch travels with the callback, so finished() can put the same messages back if the post
// fails.
bool AnalyticsClient::send(QList<QJsonObject> batch)
{
    JsonPoster *transport = m_poster.get();
    if (!transport)
        return false;
    QJsonArray messages;
    for (const QJsonObject &m : batch)
        messages.append(m);
    const QJsonObject body{{QStringLiteral("batch"), messages}, {QStringLiteral("sentAt"), now()}};
    ++m_inFlight;
    transport->post(m_config.endpoint.jsonPost(QJsonDocument(body).toJson(QJsonDocument::Compact), m_authorization,
                                               QStringLiteral("quellix-desktop/") + m_config.appVersion),
                    [this, batch = std::move(batch)](const JsonPostAnswer &answer) mutable {
                        finished(answer, std::move(batch));
                    });
    return true;
}

// Resets the flags along with the queue; a timer flag left set would keep later messages from
// scheduling anything.
void AnalyticsClient::dropQueued()
{
    {
        QMutexLocker lock(&m_mutex);
        m_queue.clear();
        m_timerPosted = false;
        m_sendAgain = false;
    }
    if (m_timer)
        m_timer->stop();
}

void AnalyticsClient::finished(const JsonPostAnswer &answer, QList<QJsonObject> batch)
{
    --m_inFlight;
    // Only a passing failure is worth another try. Other failures, and all of them at quit, drop
    // the batch.
    const bool retry = answer.passingFailure() && !m_quitting;
    bool sendNow = false;
    {
        QMutexLocker lock(&m_mutex);
        if (retry) {
            // Back to the front, in order; the interval timer tries again later.
            m_queue = batch + m_queue;
            // The limit holds here too, and the failed batch loses messages first: with room for
            // 4, A, B put before C, D, E leaves B, C, D, E.
            while (m_queue.size() > m_config.maxQueued)
                m_queue.removeFirst();
            // Prevents an immediate resend to a server that has just failed.
            m_sendAgain = false;
        } else if (m_sendAgain && m_inFlight == 0) {
            m_sendAgain = false;
            sendNow = !m_queue.isEmpty();
        }
    }
    // Done after the lock is released, because both calls take m_mutex themselves and it is not
    // recursive.
    if (retry)
        armTimer();
    else if (sendNow)
        sendQueued();
    if (m_waitLoop && m_inFlight == 0)
        m_waitLoop->quit();
}

// Unlike sendQueued(), this posts all batches without waiting for one answer before the next: 250
// messages at maxBatch 100 go as 100, 100 and 50. A batch already in flight is waited for as well.
void AnalyticsClient::flushAndWait(std::chrono::milliseconds limit)
{
    QList<QJsonObject> all;
    {
        QMutexLocker lock(&m_mutex);
        all.swap(m_queue);
        m_timerPosted = false;
        m_sendAgain = false;
    }
    if (m_timer)
        m_timer->stop();
    for (qsizetype i = 0; i < all.size(); i += m_config.maxBatch) {
        if (!send(all.mid(i, m_config.maxBatch)))
            break;
    }
    if (m_inFlight == 0)
        return;
    // The process may end right after this returns: the batches must have left by then.
    QEventLoop loop;
    m_waitLoop = &loop;
    // Ends the wait even if no answer comes. Otherwise finished() ends it when the last batch is
    // answered.
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    // Network events are still handled here, but clicks and keys are held back while the app is
    // closing.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop lives on this stack frame, so a late answer must not find a pointer to it.
    m_waitLoop = nullptr;
}

bool AnalyticsClient::isFlushScheduled() const
{
    return m_timer && m_timer->isActive();
}

// Messages in a batch that is still in flight are not counted.
int AnalyticsClient::queuedCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_queue.size());
}

} // namespace quellix

namespace quellix {

// Returns null, meaning no analytics, when there is no write key or the endpoint is not accepted;
// callers must allow for that.
std::shared_ptr<AnalyticsSink> makeAnalyticsSink(const AppInfo &info, const QString &appVersion)
{
    if (info.analyticsWriteKey.isEmpty())
        return nullptr;
    const std::optional<QUrl> url = TelemetryEndpoint::checkedUrl(info.analyticsEndpoint);
    if (!url)
        return nullptr;
    AnalyticsClient::Config config;
    config.endpoint = {*url, info.analyticsWriteKey};
    config.appVersion = appVersion;
    config.stateDirectory = AppInfo::stateDirectory();
    return std::make_shared<AnalyticsClient>(std::move(config));
}

} // namespace quellix
