#pragma once

#include "base/LoggerFactory.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace quellix {

// One running app per user. The first launch takes a lock file and listens on a local socket
// in the user's runtime folder; a later launch finds the lock held, hands its arguments to the
// running app over the socket and is told to exit. Only this user reaches the socket: it lives
// in the private runtime folder, carries owner-only permissions, and each side checks the
// other's user id. A lock or socket left behind by a crash does not block the next start.
//
// A hand-off takes three steps: the later launch sends its arguments, the running app
// acknowledges them, and the later launch confirms once it has the acknowledgement within its
// deadline. The running app acts on the arguments only once they are confirmed, so arguments
// whose launch gave up (and said so: a stopped or busy app answered too late) are never
// carried out afterwards.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,   // this process is the running app and now listens
        forwarded, // the running app took the arguments; this process should exit
        failed,    // neither: failureReason() says why; this process must not become the app
    };

    // `directory`: where the lock file and socket go (the runtime folder in production).
    explicit SingleInstance(QString directory, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime folder (XDG_RUNTIME_DIR, owner-only), or empty when there is none.
    static QString defaultDirectory();

    // Becomes the running app, or forwards `arguments` (program name excluded) to it, waiting
    // at most `timeout` for the running app to take them. This process becomes the app only when
    // it takes the lock, that is when no living process holds it; a running app that refuses
    // the arguments, does not answer in time or cannot be reached makes the start fail.
    Role start(const QStringList &arguments, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Why start() failed, in words for the person who started this process.
    QString failureReason() const { return m_failureReason; }

    QString socketPath() const;

    // Largest message a running app reads; a longer one is refused.
    static constexpr qint64 maxMessageBytes = 64 * 1024;

signals:
    // A later launch's arguments, on the running app's thread.
    void argumentsReceived(const QStringList &arguments);

private:
    enum class Delivery { delivered, refused, noAnswer, notListening, busy, otherUser };
    struct Connection;

    bool listen();
    QString listenOwnerOnly(int fd, const QByteArray &path);
    Delivery forward(const QByteArray &message, std::chrono::milliseconds timeout);
    Role fail(const QString &reason);
    QString runningApp() const;
    void accept();
    void read(Connection *connection);
    void received(Connection *connection);
    void refuse(Connection *connection, const QString &what);
    void close(Connection *connection);

    QString m_directory;
    QLockFile m_lock;
    int m_listener = -1;
    // The notifiers are children of this object: one whose connection ends while its own
    // signal runs is deleted later, and never outlives this object.
    QSocketNotifier *m_listenerNotifier = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
    QString m_failureReason;
    OLogger m_log;
};

} // namespace quellix
