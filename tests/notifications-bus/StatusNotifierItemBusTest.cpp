// The tray item of our own where a StatusNotifierWatcher runs, against a watcher and a host of
// the test's own on the private bus: it registers (again when the watcher comes back), shows its
// icon and plain-text tooltip, and keeps the point the host activates it at, which is where the
// menu-bar panel opens on a bar that gives no item geometry (sway).

#include "platform/LinuxStatusItem.h"
#include "platform/StatusNotifierItem.h"

#include "notifications-bus/BusTestSupport.h"
#include "support/AwaitTask.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::platform;

namespace {

// A watcher that records the items registering with it.
class RecordingWatcher final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QStringLiteral("RegisterStatusNotifierItem"))
            return false;
        registered.append(message.arguments().value(0).toString());
        connection.send(message.createReply());
        return true;
    }
    QStringList registered;
};

class StatusNotifierItemBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUELLIX_REQUIRE_PRIVATE_BUS();
        watcherBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-sni-watcher"));
        hostBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-sni-host"));
        ASSERT_TRUE(watcherBus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher));
        startWatcher();
    }
    void TearDown() override
    {
        watcherBus.unregisterService(StatusNotifierItem::watcherService);
        watcherBus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("test-sni-watcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("test-sni-host"));
    }
    void startWatcher() { ASSERT_TRUE(watcherBus.registerService(StatusNotifierItem::watcherService)); }

    // Calls the item as a tray host does and waits for the answer (the item answers on this
    // thread, so the call must not block it).
    QDBusMessage call(const StatusNotifierItem &item, const QString &interface, const QString &member,
                      const QVariantList &arguments)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(item.serviceName(), QStringLiteral("/StatusNotifierItem"), interface, member);
        message.setArguments(arguments);
        QDBusPendingCall pending = hostBus.asyncCall(message);
        EXPECT_TRUE(test::waitUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    }
    QVariant property(const StatusNotifierItem &item, const QString &name)
    {
        const QDBusMessage reply = call(item, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {QStringLiteral("org.kde.StatusNotifierItem"), name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    RecordingWatcher watcher;
    QDBusConnection watcherBus{QString()};
    QDBusConnection hostBus{QString()};
};

TEST_F(StatusNotifierItemBus, ItRegistersShowsItsIconAndKeepsThePointItsHostActivatesItAt)
{
    ASSERT_TRUE(StatusNotifierItem::isWatcherRunning(QDBusConnection::sessionBus()));
    // With a watcher running, the desktop's tray item is this one.
    {
        const std::unique_ptr<StatusItem> made = LinuxStatusBar().makeStatusItem();
        EXPECT_NE(dynamic_cast<StatusNotifierItem *>(made.get()), nullptr);
    }
    watcher.registered.clear();

    StatusNotifierItem item(QStringLiteral("test-sni-item"));
    QPixmap red(32, 32);
    red.fill(Qt::red);
    item.setImage(QIcon(red));
    item.setTitle(QStringLiteral(" INC-42 <b>bold</b>"));
    ASSERT_TRUE(test::waitUntil([&] { return watcher.registered.contains(item.serviceName()); }));

    EXPECT_EQ(property(item, QStringLiteral("Category")).toString(), QStringLiteral("ApplicationStatus"));
    EXPECT_EQ(property(item, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_FALSE(property(item, QStringLiteral("ItemIsMenu")).toBool());
    StatusNotifierIconPixmaps pixmaps;
    property(item, QStringLiteral("IconPixmap")).value<QDBusArgument>() >> pixmaps;
    ASSERT_FALSE(pixmaps.isEmpty());
    const StatusNotifierIconPixmap &first = pixmaps.first();
    ASSERT_EQ(first.bytes.size(), first.width * first.height * 4);
    // ARGB in network byte order: opaque red.
    EXPECT_EQ(first.bytes.left(4), QByteArray::fromHex("ffff0000"));
    StatusNotifierToolTip toolTip;
    property(item, QStringLiteral("ToolTip")).value<QDBusArgument>() >> toolTip;
    EXPECT_EQ(toolTip.text, QStringLiteral("INC-42 &lt;b&gt;bold&lt;/b&gt;"));

    // The host's activation: the point it names is where the item was clicked.
    QSignalSpy clicks(&item, &StatusItem::clicked);
    EXPECT_EQ(call(item, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"), {1890, 12}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(item.lastClickPosition(), QPoint(1890, 12));
    EXPECT_FALSE(item.geometry().has_value());
    // A host that names no point leaves none.
    call(item, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"), {0, 0});
    EXPECT_EQ(clicks.size(), 2);
    EXPECT_FALSE(item.lastClickPosition().has_value());

    // A watcher that starts again (the bar restarted) learns of the item anew.
    const qsizetype before = watcher.registered.size();
    watcherBus.unregisterService(StatusNotifierItem::watcherService);
    startWatcher();
    EXPECT_TRUE(test::waitUntil([&] { return watcher.registered.size() > before; }));
    EXPECT_EQ(watcher.registered.last(), item.serviceName());
}

} // namespace
