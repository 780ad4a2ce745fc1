/*
 * Puts one tray item on the session bus and announces it to the watcher. The constructor opens a
 * connection, exports the adaptor, takes a bus name and only then registers. Setters refresh the
 * cached pictures or tooltip and emit the adaptor's signal, after which a host can read the new
 * values through the adaptor's properties. Host clicks travel the other way, through the adaptor
 * into activate(), which stores the point and emits clicked().
 */
#include "platform/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QtEndian>

namespace quellix::platform {

namespace {

Q_LOGGING_CATEGORY(lcTrayItem, "com.quellix.desktop.tray")

const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// The sizes a tray host picks its picture from.
constexpr int kPixmapSizes[] = {16, 22, 24, 32, 48};

void registerTypes()
{
    // The initializer runs on the first call only. Qt can marshal the custom property types once
    // they are registered, so the constructor calls this before it exports the object.
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierIconPixmap>();
        qDBusRegisterMetaType<StatusNotifierIconPixmaps>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Counts up from 1 so that each item made without a connection name gets its own connection;
// connectToBus() with a name in use would return the existing one.
int nextItemNumber()
{
    static int number = 0;
    return ++number;
}

} // namespace

// The order of the fields is the wire format, D-Bus signature (iiay); the reading operator must
// keep the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierIconPixmap &pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierIconPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

// Signature (sa(iiay)ss): the pictures nest the structure written by the operator for
// StatusNotifierIconPixmap.
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

StatusNotifierIconPixmap StatusNotifierIconPixmap::fromImage(const QImage &image)
{
    // Makes each pixel one 32-bit value, which the row reads below rely on.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierIconPixmap pixmap{argb.width(), argb.height(), {}};
    // Four bytes a pixel: a 22 by 22 picture takes 1936 bytes.
    pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<quint32 *>(pixmap.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        // On a little-endian machine the swap turns the pixel 0xFF102030 into the bytes FF 10 20
        // 30, alpha first.
        const auto *row = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            *out++ = qToBigEndian<quint32>(row[x]);
    }
    return pixmap;
}

// ---- adaptor ------------------------------------------------------------------------------

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem *item) : QDBusAbstractAdaptor(item), m_item(item)
{
    // The item's setters emit the adaptor's signals themselves, so Qt need not forward signals of
    // the item.
    setAutoRelaySignals(false);
}

QString StatusNotifierItemAdaptor::title() const
{
    // The application's name, not the item's title; that one reaches the host as the tooltip text.
    return QCoreApplication::applicationName();
}

StatusNotifierIconPixmaps StatusNotifierItemAdaptor::iconPixmap() const
{
    return m_item->iconPixmaps();
}

StatusNotifierToolTip StatusNotifierItemAdaptor::toolTip() const
{
    return m_item->dbusToolTip();
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    m_item->activate(x, y);
}

void StatusNotifierItemAdaptor::SecondaryActivate(int, int)
{
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    // The item has no menu of its own: a secondary click opens the panel as a primary one does.
    m_item->activate(x, y);
}

void StatusNotifierItemAdaptor::Scroll(int, const QString &)
{
}

// ---- item ---------------------------------------------------------------------------------

const QString StatusNotifierItem::watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

bool StatusNotifierItem::isWatcherRunning(const QDBusConnection &bus)
{
    // interface() is null without a connection, hence the order of the checks. A failed query
    // gives a default value, so it counts as no watcher.
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(watcherService).value();
}

StatusNotifierItem::StatusNotifierItem(const QString &connectionName)
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                          connectionName.isEmpty()
                                              ? QStringLiteral("quellix-tray-item-%1").arg(nextItemNumber())
                                              : connectionName))
{
    registerTypes();
    // The suffix is what follows the last dash of the connection name: "quellix-tray-item-3" in
    // process 4120 gives "org.kde.StatusNotifierItem-4120-3". Connection names passed in must
    // therefore differ in that last part.
    m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(m_bus.name().section(u'-', -1));
    m_adaptor = new StatusNotifierItemAdaptor(this);
    // Without a bus the item still keeps its image, title and length; it is just not exported or
    // registered.
    if (!m_bus.isConnected()) {
        qCWarning(lcTrayItem) << "No session bus for the tray item";
        return;
    }
    if (!m_bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors))
        qCWarning(lcTrayItem) << "Could not export the tray item:" << m_bus.lastError().message();
    if (!m_bus.registerService(m_serviceName))
        qCWarning(lcTrayItem) << "Could not take the tray item's bus name:" << m_bus.lastError().message();
    // A watcher that starts (or starts again, with the bar) learns of the item anew.
    m_watcherWatch = new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcherWatch, &QDBusServiceWatcher::serviceRegistered, this, [this] { registerWithWatcher(); });
    // The watch reports only watchers that appear later, so one already running is told here, once
    // the object and the name are in place.
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (m_bus.isConnected()) {
        m_bus.unregisterObject(kItemPath);
        m_bus.unregisterService(m_serviceName);
    }
    // A named connection stays in Qt's own table until it is dropped by that name.
    QDBusConnection::disconnectFromBus(m_bus.name());
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, kWatcherPath, watcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    // Asynchronous, so a slow watcher does not hold up the main thread. As a child of the item,
    // the pending call goes with it and the lambda cannot run afterwards.
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *answer) {
        if (answer->isError())
            qCInfo(lcTrayItem) << "The tray's watcher did not take the item:" << answer->error().message();
        answer->deleteLater();
    });
}

void StatusNotifierItem::setImage(const QIcon &image)
{
    m_icon = image;
    // Rebuilt in full before NewIcon goes out, as a host may read the pictures on that signal. A
    // null icon leaves the list empty.
    m_pixmaps.clear();
    for (const int size : kPixmapSizes) {
        const QImage picture = image.pixmap(QSize(size, size)).toImage();
        if (!picture.isNull())
            m_pixmaps.append(StatusNotifierIconPixmap::fromImage(picture));
    }
    if (m_adaptor)
        emit m_adaptor->NewIcon();
}

void StatusNotifierItem::setTitle(const QString &title)
{
    // The title is kept as given and only the tooltip is trimmed. NewTitle is not emitted, since
    // the exported Title does not depend on this value.
    m_title = title;
    m_toolTip = title.trimmed();
    if (m_adaptor)
        emit m_adaptor->NewToolTip();
}

StatusNotifierToolTip StatusNotifierItem::dbusToolTip() const
{
    // Plain text: a host reads markup in the text, so it goes escaped.
    return {QString(), {}, QCoreApplication::applicationName(), m_toolTip.toHtmlEscaped()};
}

void StatusNotifierItem::activate(int x, int y)
{
    // Only (0, 0) means no point: (0, 24) is stored, while (0, 0) clears the point of an earlier
    // click. This happens before clicked(), so its handlers read the current position.
    if (x != 0 || y != 0)
        m_lastActivation = QPoint(x, y);
    else
        m_lastActivation.reset();
    emit clicked();
}

} // namespace quellix::platform
