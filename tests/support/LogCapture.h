#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

namespace quellix::test {

// Records the app's system-log lines (category, level, text) while it lives; lines of
// other categories (Qt's own warnings) are recorded apart and pass on to the previous handler.
class LogCapture {
public:
    struct Line {
        QString category; // without the "com.quellix.desktop." prefix
        QtMsgType type;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Line> lines() const;
    // The messages of one category, in order.
    QStringList messages(const QString &category) const;
    bool contains(const QString &category, QtMsgType type, const QString &message) const;
    // Lines of every other category (Qt's and libraries' own, such as "default"), category as given.
    QList<Line> otherLines() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    mutable QMutex m_mutex;
    QList<Line> m_lines;
    QList<Line> m_others;
    QtMessageHandler m_previous;
};

} // namespace quellix::test
