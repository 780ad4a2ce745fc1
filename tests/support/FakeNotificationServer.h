#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

namespace quellix::test {

// A notification server of our own on its own bus connection (so it has a unique name of
// its own): records every call, answers with increasing ids, and emits the protocol's signals
// when a test asks. Owns "org.freedesktop.Notifications" between start() and destruction.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct NotifyCall {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // the id answered
    };

    explicit FakeNotificationServer(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")},
                                    const QString &connectionName = QStringLiteral("fake-notification-server"));
    ~FakeNotificationServer() override;

    // Connects, registers the object and takes the bus name; false when any step failed.
    bool start();
    QString uniqueName() const { return m_connection.baseService(); }

    QList<NotifyCall> notifies;
    QList<uint> closeCalls;
    QSet<uint> shown; // ids posted and not closed

    // The newest Notify call for a summary, or nullptr.
    const NotifyCall *lastNotifyWithSummary(const QString &summary) const;

    // Emits ActionInvoked(id, key) as the owner of the name.
    void invokeAction(uint id, const QString &key);
    // Emits NotificationClosed(id, 2): dismissed by the user.
    void dismissByUser(uint id);

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QStringList m_capabilities;
    QString m_connectionName;
    QDBusConnection m_connection;
    uint m_nextId = 1;
};

// Another client on the bus that sends the server's signals in its own name.
class ForeignBusClient {
public:
    explicit ForeignBusClient(const QString &connectionName = QStringLiteral("foreign-bus-client"));
    ~ForeignBusClient();
    bool connected() const { return m_connection.isConnected(); }
    // Broadcast, as the server would send it.
    bool broadcastActionInvoked(uint id, const QString &key);
    bool broadcastNotificationClosed(uint id, uint reason);
    // Addressed to one connection only.
    bool sendActionInvokedTo(const QString &destination, uint id, const QString &key);

private:
    QString m_connectionName;
    QDBusConnection m_connection;
};

} // namespace quellix::test
