#pragma once

// Shared by the tool-bridge tests: a crash-reporter double that records every log line
// (breadcrumbs carry debug, info and error lines alike), and a settable clock.

#include "base/LoggerFactory.h"
#include "base/testing/TestSeams.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QTimeZone>

#include <memory>

namespace quellix::test {

struct LoggedLine {
    QString category;
    QString message;
    BreadcrumbLevel level;
};

class LogRecorder : public CrashReporterSink {
public:
    void addBreadcrumb(const QString &message, const QString &category, BreadcrumbLevel level) override
    {
        QMutexLocker lock(&m_mutex);
        m_lines.append({category, message, level});
    }
    void capture(const std::exception &, const std::optional<QVariantMap> &) override
    {
        QMutexLocker lock(&m_mutex);
        ++m_captures;
    }
    void setUser(const QString &) override {}

    QList<LoggedLine> lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    QStringList messages(BreadcrumbLevel level) const
    {
        QStringList out;
        for (const LoggedLine &line : lines()) {
            if (line.level == level)
                out.append(line.message);
        }
        return out;
    }
    QStringList messagesContaining(const QString &text) const
    {
        QStringList out;
        for (const LoggedLine &line : lines()) {
            if (line.message.contains(text))
                out.append(line.message);
        }
        return out;
    }
    int captures() const
    {
        QMutexLocker lock(&m_mutex);
        return m_captures;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
        m_captures = 0;
    }

private:
    mutable QMutex m_mutex;
    QList<LoggedLine> m_lines;
    int m_captures = 0;
};

// Installs a LogRecorder as the crash reporter for its lifetime.
class ScopedLogRecorder {
public:
    ScopedLogRecorder() : m_recorder(std::make_shared<LogRecorder>()) { quellix::testing::installLoggerSinks(nullptr, m_recorder); }
    ~ScopedLogRecorder() { quellix::testing::installLoggerSinks(nullptr, nullptr); }
    LogRecorder *operator->() const { return m_recorder.get(); }

private:
    std::shared_ptr<LogRecorder> m_recorder;
};

// A clock that stands still until told to move; safe from any thread.
class ManualClock {
public:
    QDateTime now() const
    {
        QMutexLocker lock(&m_mutex);
        return m_now;
    }
    void advance(qint64 msecs)
    {
        QMutexLocker lock(&m_mutex);
        m_now = m_now.addMSecs(msecs);
    }

private:
    mutable QMutex m_mutex;
    QDateTime m_now{QDate(2024, 5, 1), QTime(12, 0, 0), Qt::UTC};
};

} // namespace quellix::test
