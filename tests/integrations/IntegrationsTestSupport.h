#pragma once

// Shared by the integration tests: a home folder with a non-ASCII name under a temporary
// folder, a signed-in identity, the stand-in tool as the registered client, and recorders
// for analytics events and log lines of every level.

#include "base/LoggerFactory.h"
#include "base/Settings.h"
#include "base/testing/TestSeams.h"
#include "core/GoCommandRunner.h"
#include "core/ProcessLauncher.h"
#include "core/SubprocessCLIClient.h"
#include "integrations/AgentFileWorker.h"
#include "integrations/IntegrationState.h"
#include "support/InMemoryIdentitySource.h"
#include "support/AwaitTask.h"
#include "support/PlatformDoubles.h"
#include "support/RefreshAndWait.h"
#include "support/StandinScenario.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quellix::test {

struct TrackedEvent {
    QString name;
    QVariantMap properties;
};

struct LoggedLine {
    QString category;
    QString message;
    BreadcrumbLevel level;
};

// Records analytics events and log lines (the crash-reporter breadcrumbs carry every level).
class Recorders : public AnalyticsSink, public CrashReporterSink {
public:
    void track(const QString &, const QVariantMap &properties) override
    {
        QMutexLocker lock(&m_mutex);
        m_events.append({properties.value(QStringLiteral("event_name")).toString(), properties});
    }
    void identify(const QString &, const QVariantMap &) override {}
    void flush() override {}
    void addBreadcrumb(const QString &message, const QString &category, BreadcrumbLevel level) override
    {
        QMutexLocker lock(&m_mutex);
        m_lines.append({category, message, level});
    }
    void capture(const std::exception &error, const std::optional<QVariantMap> &) override
    {
        QMutexLocker lock(&m_mutex);
        m_captures.append(QString::fromUtf8(error.what()));
    }
    void setUser(const QString &) override {}

    QList<TrackedEvent> events(const QString &name = {}) const
    {
        QMutexLocker lock(&m_mutex);
        QList<TrackedEvent> out;
        for (const TrackedEvent &event : m_events) {
            if (name.isEmpty() || event.name == name)
                out.append(event);
        }
        return out;
    }
    // Messages of one category (and level, when given).
    QStringList lines(const QString &category, std::optional<BreadcrumbLevel> level = std::nullopt) const
    {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        for (const LoggedLine &line : m_lines) {
            if (line.category == category && (!level || line.level == *level))
                out.append(line.message);
        }
        return out;
    }
    // The errors sent to the crash reporter, as their texts.
    QStringList captures() const
    {
        QMutexLocker lock(&m_mutex);
        return m_captures;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_events.clear();
        m_lines.clear();
        m_captures.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<TrackedEvent> m_events;
    QList<LoggedLine> m_lines;
    QStringList m_captures;
};

// A named pipe in place of an agent's file: a reader waits in open() until the test feeds it.
// From feed() on (or once `patience` has run out, which means the test's own thread was kept
// waiting) every reader gets `bytes`, until the object goes or the path is no longer a pipe.
class PipedAgentFile {
public:
    PipedAgentFile(const QString &path, QByteArray bytes, std::chrono::milliseconds patience = std::chrono::seconds(3))
        : m_path(QFile::encodeName(path)), m_bytes(std::move(bytes))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_thread = std::thread([this, patience] { serve(patience); });
    }
    ~PipedAgentFile()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_go = true;
        }
        m_wake.notify_all();
        m_thread.join();
        // A pipe the work under test left in place would hold any later read of the path for ever.
        if (stillAPipe())
            ::unlink(m_path.constData());
    }
    PipedAgentFile(const PipedAgentFile &) = delete;
    PipedAgentFile &operator=(const PipedAgentFile &) = delete;

    bool made() const { return m_made; }
    void feed()
    {
        {
            std::lock_guard lock(m_mutex);
            m_go = true;
        }
        m_wake.notify_all();
    }
    // True when the pipe was fed because the patience ran out, not by feed().
    bool fedLate() const { return m_late; }

private:
    bool stillAPipe() const
    {
        struct stat st {};
        return ::lstat(m_path.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }
    void serve(std::chrono::milliseconds patience)
    {
        {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait_for(lock, patience, [this] { return m_go; }))
                m_late = true;
        }
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    return;
            }
            // Without a reader the open fails at once; try again shortly.
            const int fd = stillAPipe() ? ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
                if (fd >= 0)
                    ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            [[maybe_unused]] const ssize_t written = ::write(fd, m_bytes.constData(), size_t(m_bytes.size()));
            // Served once: a plain file with the same bytes takes the pipe's place before this
            // reader sees the end, so a later read gets the file. (Serving the pipe again could
            // reach a reader still open from the first time, however long the pause: it would
            // read the bytes twice.)
            const QByteArray served = m_path + ".served";
            QFile file(QFile::decodeName(served));
            if (file.open(QIODevice::WriteOnly) && file.write(m_bytes) == m_bytes.size() && file.flush())
                ::rename(served.constData(), m_path.constData());
            file.close();
            ::unlink(served.constData());
            ::close(fd);
            return;
        }
    }

    QByteArray m_path;
    QByteArray m_bytes;
    bool m_made = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_go = false;
    bool m_stop = false;
    std::atomic<bool> m_late{false};
    std::thread m_thread;
};

// Runs `start()` with `file` a pipe that serves `bytes` only once fed: the main thread's event
// loop turns for a while (work that read the file on the main thread would keep it waiting
// until the pipe's patience ran out), then the pipe is fed and the task awaited.
// `readOnMainThread` tells whether the pipe had to feed itself.
template <typename T>
TaskOutcome<T> awaitOverAPipe(const QString &file, const QByteArray &bytes, const std::function<QCoro::Task<T>()> &start,
                              bool *readOnMainThread)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    PipedAgentFile pipe(file, bytes);
    if (!pipe.made()) {
        ADD_FAILURE() << "could not make a pipe at " << file.toStdString();
        return {};
    }
    QCoro::Task<T> task = start();
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    *readOnMainThread = pipe.fedLate();
    pipe.feed();
    return awaitTask(std::move(task));
}

// A piece of work that holds the agent-file worker until released, so that a test can queue
// work behind it in a known order.
class WorkerGate {
public:
    WorkerGate()
    {
        std::shared_ptr<State> state = m_state;
        m_done = QtConcurrent::run(&AgentFileWorker::pool(), [state] {
            std::unique_lock lock(state->mutex);
            state->entered = true;
            state->wake.notify_all();
            state->wake.wait(lock, [&] { return state->open; });
        });
    }
    ~WorkerGate()
    {
        release();
        m_done.waitForFinished();
    }
    WorkerGate(const WorkerGate &) = delete;
    WorkerGate &operator=(const WorkerGate &) = delete;

    // Waits until the worker has reached the gate (everything queued before it is done).
    bool waitEntered(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->wake.wait_for(lock, limit, [&] { return m_state->entered; });
    }
    void release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->wake.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool entered = false;
        bool open = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    QFuture<void> m_done;
};

// The world one integration test runs in. The home folder's name is not ASCII.
class IntegrationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = m_temp.path(QStringLiteral("Zoë Ångström"));
        ASSERT_TRUE(QDir().mkpath(m_home));
        quellix::testing::overrideHomeDirectory(m_home);
        m_recorders = std::make_shared<Recorders>();
        quellix::testing::installLoggerSinks(m_recorders, m_recorders);
        GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(StandinScenario::executable()));
    }
    void TearDown() override
    {
        GoCommandRunner::bootstrap(nullptr);
        quellix::testing::installLoggerSinks(nullptr, nullptr);
        quellix::testing::overrideHomeDirectory(m_temp.home());
    }

    // Tool runs that nobody awaits (a view's poll) end before the fixture does: no child for a
    // while with the event loop turning, so a result already on its way reaches its task and
    // the task finishes. Call it once the views are gone.
    static void settleToolRuns()
    {
        using namespace std::chrono_literals;
        QDeadlineTimer quiet(300ms);
        waitUntil(
            [&quiet] {
                if (ProcessLauncher::instance().liveChildren() != 0)
                    quiet.setRemainingTime(300ms);
                return quiet.hasExpired();
            },
            15s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString home() const { return m_home; }
    QString path(const QString &relative) const { return m_home + QLatin1Char('/') + relative; }
    QString toolPath() const { return m_home + QStringLiteral("/.quellix/quellix"); }
    Recorders &recorders() { return *m_recorders; }

    // The rollout flag on (or off) for the signed-in user "user-1".
    void signIn(const QString &userId = QStringLiteral("user-1"))
    {
        m_identity.source().setProfile(InMemoryIdentitySource::identityProfile(userId, QStringLiteral("org-1"),
                                                                               QStringLiteral("acme")));
    }
    void setRollout(bool on)
    {
        signIn();
        if (on)
            Settings::write(QStringLiteral("PublicPluginUserID"), QStringLiteral("user-1"));
        else
            Settings::remove(QStringLiteral("PublicPluginUserID"));
    }
    // The stand-in's switches (see tools/quellix-standin/README.md).
    void setSwitches(const QJsonObject &switches) const
    {
        QFile file(m_scenario.path() + QStringLiteral("/switches.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(switches).toJson());
    }

    static QByteArray readBytes(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeBytes(const QString &file, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        f.write(bytes);
    }
    // The stand-in's built-in skill text, printed outside the scenario (so the run is not
    // logged as one of the app's).
    static QByteArray standinSkillText()
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QUELLIX_STANDIN_SCENARIO"));
        tool.setProcessEnvironment(environment);
        tool.start(StandinScenario::executable(), {QStringLiteral("skill")});
        tool.waitForFinished();
        return tool.readAllStandardOutput();
    }
    static QJsonObject readObject(const QString &file)
    {
        return QJsonDocument::fromJson(readBytes(file)).object();
    }

    ScopedTempHome m_temp;
    QString m_home;
    ScopedIdentitySource m_identity;
    StandinScenario m_scenario;
    FakeDialogs m_dialogs;
    FakeUrlOpener m_urls;
    std::shared_ptr<Recorders> m_recorders;
};

} // namespace quellix::test
