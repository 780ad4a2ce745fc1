/*
 * Takes over Qt's process-wide message handler to collect log lines. Lines whose category starts
 * with the prefix are stored and go no further; the others are stored apart and handed on. A plain
 * function pointer carries no object, so the handler finds its capture through one global pointer,
 * which means one capture at a time. The queries filter locked copies.
 */
#include "support/LogCapture.h"

#include <QMutexLocker>

namespace quellix::test {

namespace {
LogCapture *g_active = nullptr;
const QLatin1String kPrefix("com.quellix.desktop.");
} // namespace

LogCapture::LogCapture()
{
    // Set before the handler goes in, so the first line to arrive already finds its capture.
    g_active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_active = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogCapture *self = g_active;
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    if (self && category.startsWith(kPrefix)) {
        QMutexLocker lock(&self->m_mutex);
        // The category "com.quellix.desktop.sync" is stored as "sync".
        self->m_lines.append(Line{category.mid(kPrefix.size()), type, message});
        return;
    }
    if (self) {
        {
            QMutexLocker lock(&self->m_mutex);
            self->m_others.append(Line{category, type, message});
        }
        // Called after the lock is released, so a slow handler does not block readers.
        if (self->m_previous)
            self->m_previous(type, context, message);
    }
}

QList<LogCapture::Line> LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QList<LogCapture::Line> LogCapture::otherLines() const
{
    QMutexLocker lock(&m_mutex);
    return m_others;
}

QStringList LogCapture::messages(const QString &category) const
{
    QStringList result;
    for (const Line &line : lines()) {
        if (line.category == category)
            result.append(line.message);
    }
    return result;
}

bool LogCapture::contains(const QString &category, QtMsgType type, const QString &message) const
{
    for (const Line &line : lines()) {
        if (line.category == category && line.type == type && line.message == message)
            return true;
    }
    return false;
}

} // namespace quellix::test
