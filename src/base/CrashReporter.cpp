/*
 * Turns caught errors, app hangs and fatal signals into JSON reports, posts them, and keeps on
 * disk what could not be delivered. capture() and onHang() build the report on the calling thread
 * and queue the sending to the owner's thread, because send() uses m_inFlight without a lock; the
 * mutex covers the breadcrumbs and the user id. A report in flight either has a file, which is
 * removed once the service has answered for good, or lives in memory and is stored when sending
 * fails. Files left over are sent at the next start, and finishSending() gives open posts a last
 * chance at quit.
 */
#include "base/CrashReporter.h"

#include "base/AppHangWatchdog.h"
#include "base/AppInfo.h"
#include "base/EventLoopStart.h"
#include "base/FatalSignalHandler.h"
#include "base/QuellixError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTimer>
#include <QUuid>

namespace quellix {

namespace {

constexpr qint64 kMaxStoredReportBytes = 1024 * 1024;

QString isoTime(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString levelName(BreadcrumbLevel level)
{
    switch (level) {
    case BreadcrumbLevel::debug:
        return QStringLiteral("debug");
    case BreadcrumbLevel::info:
        return QStringLiteral("info");
    case BreadcrumbLevel::error:
        return QStringLiteral("error");
    }
    // Reached only for a value outside the enumerators; with no default case, compilers can warn
    // when a new level is not handled.
    return QStringLiteral("info");
}

QString newEventId()
{
    // 16 raw bytes as 32 hex digits, without the braces and dashes that toString() would add.
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex());
}

// A report written by the fatal-signal handler carries numbers where the wire format has
// text (times) and lacks what cannot be made in a signal handler; complete it here.
QJsonObject completed(QJsonObject report)
{
    if (!report.value(QLatin1String("event_id")).isString())
        report.insert(QStringLiteral("event_id"), newEventId());
    const QJsonValue time = report.value(QLatin1String("timestamp"));
    // A number is taken as milliseconds since the epoch: 1500 becomes 1970-01-01T00:00:01.500Z.
    // Text, as newReport() writes it, is left alone.
    if (time.isDouble())
        report.insert(QStringLiteral("timestamp"), isoTime(qint64(time.toDouble())));
    QJsonArray crumbs = report.value(QLatin1String("breadcrumbs")).toArray();
    for (qsizetype i = 0; i < crumbs.size(); ++i) {
        QJsonObject crumb = crumbs.at(i).toObject();
        if (crumb.value(QLatin1String("timestamp")).isDouble())
            crumb.insert(QStringLiteral("timestamp"),
                         isoTime(qint64(crumb.value(QLatin1String("timestamp")).toDouble())));
        // at() returned a copy, so the changed crumb has to be put back into the array.
        crumbs[i] = crumb;
    }
    report.insert(QStringLiteral("breadcrumbs"), crumbs);
    // Name "SIGSEGV" and number 11 give the value "Fatal signal SIGSEGV (11)". A report that
    // already has an exception keeps it, along with its level.
    if (report.value(QLatin1String("kind")).toString() == QLatin1String("fatal_signal") &&
        !report.contains(QLatin1String("exception"))) {
        const QJsonObject signal = report.value(QLatin1String("signal")).toObject();
        const QString name = signal.value(QLatin1String("name")).toString();
        report.insert(QStringLiteral("level"), QStringLiteral("fatal"));
        report.insert(
            QStringLiteral("exception"),
            QJsonObject{
                {QStringLiteral("type"), name},
                {QStringLiteral("value"),
                 QStringLiteral("Fatal signal %1 (%2)").arg(name).arg(signal.value(QLatin1String("number")).toInt())}});
    }
    return report;
}

// Whether a report needs no further attempt: the service took it, or refused it for good.
bool isAnswered(int status)
{
    // 200 and 404 end the matter; 429, 500 and anything else outside the two ranges leave the
    // report on disk for a later start.
    return (status >= 200 && status < 300) || (status >= 400 && status < 500 && status != 429);
}

} // namespace

CrashReporter::CrashReporter(Config config)
    : m_config(std::move(config)), m_authorization("Bearer " + m_config.endpoint.key.toUtf8()),
      m_poster(m_config.makePoster)
{
    // Installed during construction, before the event loop runs, so crashes during startup are
    // covered as well. The result in m_ownsSignalHandler decides whether later calls pass
    // breadcrumbs and the user on to the handler.
    if (m_config.handleFatalSignals && !m_config.reportDirectory.isEmpty()) {
        const QJsonObject fixed{{QStringLiteral("release"), m_config.release},
                                {QStringLiteral("environment"), m_config.environment},
                                {QStringLiteral("platform"), QStringLiteral("linux")}};
        m_ownsSignalHandler = FatalSignalHandler::install(m_config.reportDirectory, fixed);
    }
    startWhenEventLoopRuns(this, [this] { startOnOwnerThread(); });
}

CrashReporter::~CrashReporter()
{
    delete m_watchdog; // joins its thread before anything it calls goes away
    m_watchdog = nullptr;
    m_poster.reset(); // ends what is unanswered without calling back
    if (m_ownsSignalHandler)
        FatalSignalHandler::uninstall();
}

QString CrashReporter::defaultReportDirectory()
{
    return AppInfo::stateDirectory() + QStringLiteral("/crash-reports");
}

void CrashReporter::startOnOwnerThread()
{
    // Deleting the watchdog joins its thread, so no new hang report can arrive while
    // finishSending() empties m_inFlight. Setting the pointer to null keeps the destructor from
    // deleting it twice.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        delete m_watchdog; // the event loop has ended: nothing to watch any more
        m_watchdog = nullptr;
        finishSending(m_config.quitSendLimit);
    });
    if (m_ownsSignalHandler)
        FatalSignalHandler::useAlternateStackOnMainThread();
    if (m_config.watchAppHangs) {
        m_watchdog = new AppHangWatchdog(m_config.appHangTimeout, [this](std::chrono::milliseconds t) { onHang(t); });
        m_watchdog->start();
    }
    sendStoredReports();
}

void CrashReporter::addBreadcrumb(const QString &message, const QString &category, BreadcrumbLevel level)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    {
        QMutexLocker lock(&m_mutex);
        m_breadcrumbs.append({now, level, category, message.left(2000)});
        // Removes from the front, so the newest crumbs stay: with a limit of 3, a fourth crumb
        // pushes out the first.
        while (m_breadcrumbs.size() > m_config.maxBreadcrumbs)
            m_breadcrumbs.removeFirst();
    }
    if (m_ownsSignalHandler)
        FatalSignalHandler::addBreadcrumb(now, levelName(level), category, message);
}

void CrashReporter::setUser(const QString &userId)
{
    {
        // An empty id makes newReport() leave out the "user" object from then on.
        QMutexLocker lock(&m_mutex);
        m_userId = userId;
    }
    if (m_ownsSignalHandler)
        FatalSignalHandler::setUser(userId);
}

QJsonObject CrashReporter::newReport(const QString &kind, const QString &level) const
{
    QJsonObject report{{QStringLiteral("event_id"), newEventId()},
                       {QStringLiteral("timestamp"), isoTime(QDateTime::currentMSecsSinceEpoch())},
                       {QStringLiteral("kind"), kind},
                       {QStringLiteral("level"), level},
                       {QStringLiteral("release"), m_config.release},
                       {QStringLiteral("environment"), m_config.environment},
                       {QStringLiteral("platform"), QStringLiteral("linux")}};
    QJsonArray crumbs;
    // Held until the return, so crumbs and user id belong to the same moment even when the
    // watchdog thread is the caller.
    QMutexLocker lock(&m_mutex);
    for (const Breadcrumb &b : m_breadcrumbs)
        crumbs.append(QJsonObject{{QStringLiteral("timestamp"), isoTime(b.msecs)},
                                  {QStringLiteral("level"), levelName(b.level)},
                                  {QStringLiteral("category"), b.category},
                                  {QStringLiteral("message"), b.message}});
    report.insert(QStringLiteral("breadcrumbs"), crumbs);
    if (!m_userId.isEmpty())
        report.insert(QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), m_userId}});
    return report;
}

void CrashReporter::capture(const std::exception &error, const std::optional<QVariantMap> &context)
{
    // Built before anything is queued: the crumbs are those that led up to the error, and `error`
    // need not outlive this call.
    QJsonObject report = newReport(QStringLiteral("error"), QStringLiteral("error"));
    report.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("type"), exceptionTypeName(error)},
                                                           {QStringLiteral("value"), describeException(error)}});
    if (context)
        report.insert(QStringLiteral("extra"), QJsonObject::fromVariantMap(*context));
    QMetaObject::invokeMethod(
        this, [this, report] { send(report, QString()); }, Qt::QueuedConnection);
}

void CrashReporter::onHang(std::chrono::milliseconds threshold)
{
    // On the watchdog thread, while the main thread is stuck: write the report now (the app
    // may well be killed before it recovers) and send it once the main thread is back.
    QJsonObject report = newReport(QStringLiteral("app_hang"), QStringLiteral("error"));
    report.insert(QStringLiteral("exception"),
                  QJsonObject{{QStringLiteral("type"), QStringLiteral("AppHang")},
                              {QStringLiteral("value"),
                               QStringLiteral("The main thread did not respond for %1 ms").arg(threshold.count())}});
    // An empty path means that no folder is set or the write failed, and the report then travels
    // in memory. Otherwise only the path is passed on, and the file is read back on the owner's
    // thread.
    const QString path = store(report);
    if (path.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, report] { send(report, QString()); }, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(
            this, [this, path] { sendStoredReport(path); }, Qt::QueuedConnection);
}

QString CrashReporter::store(const QJsonObject &report) const
{
    if (m_config.reportDirectory.isEmpty())
        return {};
    QDir dir(m_config.reportDirectory);
    if (!dir.mkpath(QStringLiteral(".")))
        return {};
    // Owner only, because reports carry the user id and breadcrumb texts.
    QFile::setPermissions(dir.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Keep the folder bounded: make room by removing the oldest reports.
    const QFileInfoList existing =
        dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time | QDir::Reversed);
    // The list runs from oldest to newest. With a limit of 10 and 12 files, indexes 0 to 2 are
    // removed; the 9 left and the new report make 10.
    for (qsizetype i = 0; i + m_config.maxStoredReports <= existing.size(); ++i)
        QFile::remove(existing.at(i).absoluteFilePath());

    // The event id keeps two reports of the same millisecond apart, and the .json ending is what
    // sendStoredReports() looks for.
    const QString path = dir.absoluteFilePath(QStringLiteral("%1-%2-%3.json")
                                                  .arg(report.value(QLatin1String("kind")).toString())
                                                  .arg(QDateTime::currentMSecsSinceEpoch())
                                                  .arg(report.value(QLatin1String("event_id")).toString()));
    // QSaveFile writes to a temporary file and renames it on commit(), so a scan of the folder
    // never meets a half-written report under this name. A failed write makes commit() return
    // false, which callers see as an empty path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Set before the first byte is written, so the content is never readable under wider
    // permissions.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(report).toJson(QJsonDocument::Compact));
    return file.commit() ? path : QString();
}

void CrashReporter::sendStoredReports()
{
    if (m_config.reportDirectory.isEmpty())
        return;
    QDir dir(m_config.reportDirectory);
    // Left by a process that died while writing its report: unusable.
    for (const QFileInfo &partial : dir.entryInfoList({QStringLiteral("*.partial")}, QDir::Files))
        QFile::remove(partial.absoluteFilePath());
    // Oldest first. Once maxInFlight posts are open, send() leaves the remaining files untouched
    // for the next start.
    for (const QFileInfo &file :
         dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time | QDir::Reversed))
        sendStoredReport(file.absoluteFilePath());
}

void CrashReporter::sendStoredReport(const QString &path)
{
    // A hang report can be found by the scan at start and also arrive through the call queued in
    // onHang(); this keeps it from being posted twice. If the first post is already answered, the
    // file is gone and open() fails below.
    for (const InFlight &f : std::as_const(m_inFlight)) {
        if (f.storedPath == path)
            return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A file over 1 MiB is not read; the empty bytes fail to parse below, so it is removed like a
    // torn one.
    const QByteArray bytes = file.size() <= kMaxStoredReportBytes ? file.readAll() : QByteArray();
    file.close();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) {
        QFile::remove(path); // torn or foreign: it can never be sent
        return;
    }
    send(completed(doc.object()), path);
}

void CrashReporter::send(const QJsonObject &report, const QString &storedPath)
{
    // Reports over the limit are not queued in memory. One with a file simply stays there, and one
    // without gets a file now.
    if (m_inFlight.size() >= m_config.maxInFlight) {
        if (storedPath.isEmpty())
            store(report); // a burst: the next start sends it
        return;
    }
    JsonPoster *transport = m_poster.get();
    if (!transport) {
        if (storedPath.isEmpty())
            store(report);
        return;
    }
    // The callback needs the id that post() has yet to return, so both share this holder. It
    // relies on the answer coming after post() has returned and the insert below has run; earlier,
    // finished() would look up an unset id.
    auto id = std::make_shared<JsonPoster::Id>();
    *id = transport->post(
        m_config.endpoint.jsonPost(QJsonDocument(report).toJson(QJsonDocument::Compact), m_authorization, m_config.release),
        [this, id](const JsonPostAnswer &answer) { finished(*id, answer); });
    m_inFlight.insert(*id, {report, storedPath});
}

void CrashReporter::finished(JsonPoster::Id id, const JsonPostAnswer &answer)
{
    // Taken out before the check for emptiness below, so the last answer can end the wait. On a
    // failure, a report that came from a file needs no action, as the file is still there.
    const InFlight done = m_inFlight.take(id);
    if (isAnswered(answer.status)) {
        if (!done.storedPath.isEmpty())
            QFile::remove(done.storedPath);
    } else if (done.storedPath.isEmpty()) {
        store(done.report);
    }
    // m_waitLoop is set only while finishSending() waits.
    if (m_waitLoop && m_inFlight.isEmpty())
        m_waitLoop->quit();
}

void CrashReporter::finishSending(std::chrono::milliseconds limit)
{
    if (!m_inFlight.isEmpty()) {
        QEventLoop loop;
        m_waitLoop = &loop;
        // The loop is the timer's context object, so when the answers come in early and the loop
        // is destroyed, the timer can no longer fire into it.
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        // Answers still get through, but clicks and keys cannot start new work while the app is
        // quitting.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_waitLoop = nullptr;
    }
    // The map is moved out first, so nothing that abort() sets off can change it during the
    // iteration. Reports that have a file just keep it; the others are written now.
    const auto unanswered = std::exchange(m_inFlight, {});
    for (auto it = unanswered.cbegin(); it != unanswered.cend(); ++it) {
        m_poster.get()->abort(it.key());
        if (it->storedPath.isEmpty())
            store(it->report);
    }
}

std::shared_ptr<CrashReporterSink> makeCrashReporterSink(const AppInfo &info, const QString &appVersion)
{
    if (info.crashReportDsn.isEmpty())
        return nullptr;
    const std::optional<TelemetryEndpoint> endpoint = TelemetryEndpoint::fromDsn(info.crashReportDsn);
    if (!endpoint)
        return nullptr;
    CrashReporter::Config config;
    config.endpoint = *endpoint;
    config.release = QStringLiteral("quellix-desktop@") + appVersion;
    config.reportDirectory = CrashReporter::defaultReportDirectory();
    return std::make_shared<CrashReporter>(std::move(config));
}

} // namespace quellix
