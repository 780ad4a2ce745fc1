/*
 * Plays the desktop notification service on a bus connection of its own, and adds a second client
 * that sends the same signals from another connection. Calls from the bus land in the public
 * slots, which record them and keep the set of shown ids current; tests read those lists and
 * trigger signals going the other way. Nothing is reachable until start() has succeeded.
 */
#include "support/FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace quellix::test {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer(QStringList capabilities, const QString &connectionName)
    : m_capabilities(std::move(capabilities)), m_connectionName(connectionName),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
}

FakeNotificationServer::~FakeNotificationServer()
{
    // The name and object are given up first, while the connection still works.
    // disconnectFromBus() then only drops the connection's registered name; the link itself closes
    // once m_connection, the remaining reference, is destroyed.
    if (m_connection.isConnected()) {
        m_connection.unregisterService(kService);
        m_connection.unregisterObject(kPath);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeNotificationServer::start()
{
    if (!m_connection.isConnected())
        return false;
    // The object is exported before the name is taken, so a client that sees the name appear
    // already finds something to call. ExportAllSignals is what turns a plain Q_EMIT into a bus
    // signal.
    if (!m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals))
        return false;
    return m_connection.registerService(kService);
}

const FakeNotificationServer::NotifyCall *FakeNotificationServer::lastNotifyWithSummary(const QString &summary) const
{
    // Searches from the back so that the latest of several calls with one summary wins. The
    // pointer refers into `notifies`, so a later Notify may invalidate it.
    for (auto it = notifies.crbegin(); it != notifies.crend(); ++it) {
        if (it->summary == summary)
            return &*it;
    }
    return nullptr;
}

void FakeNotificationServer::invokeAction(uint id, const QString &key)
{
    Q_EMIT ActionInvoked(id, key);
}

void FakeNotificationServer::dismissByUser(uint id)
{
    // The signal goes out whether or not the id was shown.
    shown.remove(id);
    Q_EMIT NotificationClosed(id, 2);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return m_capabilities;
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString &, const QString &summary,
                                    const QString &body, const QStringList &actions, const QVariantMap &hints,
                                    int expireTimeout)
{
    // Like real servers: a replacement keeps its id while that notification is still shown.
    const uint id = replacesId != 0 && shown.contains(replacesId) ? replacesId : m_nextId++;
    // From a fresh server, the first call gets id 1; replacing 1 while it is shown answers 1
    // again, and replacing it after it was closed answers 2. The set absorbs the repeated id,
    // while `notifies` gains a record for every call.
    shown.insert(id);
    notifies.append({appName, replacesId, summary, body, actions, hints, expireTimeout, id});
    return id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    // Every request is recorded, but the signal follows only when the id was still shown, so
    // closing twice emits once.
    closeCalls.append(id);
    if (shown.remove(id))
        Q_EMIT NotificationClosed(id, 3);
}

QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    // Qt sends the return value and then the non-const reference parameters as the reply, four
    // strings in all.
    vendor = QStringLiteral("Quellix tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notification-server");
}

ForeignBusClient::ForeignBusClient(const QString &connectionName)
    : m_connectionName(connectionName),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
}

ForeignBusClient::~ForeignBusClient()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool ForeignBusClient::broadcastActionInvoked(uint id, const QString &key)
{
    // A hand-built message needs neither an exported object nor the service name, and its sender
    // is this connection. The arguments must stay a uint and then a string to match the real
    // signal; true means the message was queued, not that anyone received it.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    signal << id << key;
    return m_connection.send(signal);
}

bool ForeignBusClient::broadcastNotificationClosed(uint id, uint reason)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    return m_connection.send(signal);
}

bool ForeignBusClient::sendActionInvokedTo(const QString &destination, uint id, const QString &key)
{
    QDBusMessage signal = QDBusMessage::createTargetedSignal(destination, kPath, kInterface, QStringLiteral("ActionInvoked"));
    signal << id << key;
    return m_connection.send(signal);
}

} // namespace quellix::test
