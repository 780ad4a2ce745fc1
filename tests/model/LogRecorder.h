/*
 * Puts an in-memory sink behind the logger on construction and takes it out on destruction, so a
 * test creates the recorder before running the code it watches and reads the lines afterwards.
 */
#pragma once

// Records what components log (as crash-reporter breadcrumbs: message, category, level) for
// the life of one test, and restores the previous sinks afterwards.

#include "base/LoggerFactory.h"
#include "base/testing/TestSeams.h"

#include <QList>
#include <QString>
#include <memory>

namespace quellix::test {

struct LoggedLine {
    QString message;
    QString category;
    BreadcrumbLevel level;
};

class LogRecorder {
public:
    LogRecorder() : m_sink(std::make_shared<Sink>()) { quellix::testing::installLoggerSinks(nullptr, m_sink); }
    ~LogRecorder() { quellix::testing::installLoggerSinks(nullptr, nullptr); }
    // A copy would share the sink, and its destructor would uninstall it while the first recorder
    // is still in use.
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    // Refers to the live list: later breadcrumbs appear in it, and clear() empties it.
    const QList<LoggedLine> &lines() const { return m_sink->lines; }
    int captures() const { return m_sink->captures; }
    // Drops the lines only; the count of captures goes on.
    void clear() { m_sink->lines.clear(); }

private:
    struct Sink : CrashReporterSink {
        QList<LoggedLine> lines;
        int captures = 0;
        void addBreadcrumb(const QString &message, const QString &category, BreadcrumbLevel level) override
        {
            lines.append({message, category, level});
        }
        // Only the number of captures is kept, not the exception or its context.
        void capture(const std::exception &, const std::optional<QVariantMap> &) override { ++captures; }
        void setUser(const QString &) override {}
    };
    std::shared_ptr<Sink> m_sink;
};

} // namespace quellix::test
