#pragma once

#include "platform/StatusItem.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <memory>

class QDBusServiceWatcher;

namespace quellix::platform {

class StatusNotifierItemAdaptor;

// One picture of the item's icon as the tray protocol carries it: ARGB32 pixels in network byte
// order, row by row.
struct StatusNotifierIconPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
    static StatusNotifierIconPixmap fromImage(const QImage &image);
};
using StatusNotifierIconPixmaps = QList<StatusNotifierIconPixmap>;

// The tooltip as the tray protocol carries it: an icon (none here), a title and a text.
struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierIconPixmaps pixmaps;
    QString title;
    QString text;
};

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierIconPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierIconPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip);

// The app's tray item as a StatusNotifierItem of its own on the session bus, used where a
// StatusNotifierWatcher runs (the Wayland desktops' bars, KDE Plasma): unlike the toolkit's,
// it keeps the point the tray host names with its `Activate(x, y)` call, the only place of the
// item such a host gives (it reports no geometry), so that the panel opens below it. The item is
// registered with the watcher when made and again whenever a watcher appears; it goes from the
// bus with the object. Main thread only.
class StatusNotifierItem final : public StatusItem {
    Q_OBJECT

public:
    static const QString watcherService;

    // Whether a StatusNotifierWatcher runs on `bus`.
    static bool isWatcherRunning(const QDBusConnection &bus);

    // Registers the item on its own connection to the session bus (`connectionName`: one per item).
    explicit StatusNotifierItem(const QString &connectionName = QString());
    ~StatusNotifierItem() override;

    void setImage(const QIcon &image) override;
    QIcon image() const override { return m_icon; }
    void setTitle(const QString &title) override;
    QString title() const override { return m_title; }
    void setLength(Length length) override { m_length = length; }
    Length length() const override { return m_length; }
    QString toolTip() const override { return m_toolTip; }
    std::optional<QRect> geometry() const override { return std::nullopt; }
    std::optional<QPoint> lastClickPosition() const override { return m_lastActivation; }

    // The item's well-known name on the bus, as handed to the watcher.
    QString serviceName() const { return m_serviceName; }

    // What the adaptor exports.
    StatusNotifierIconPixmaps iconPixmaps() const { return m_pixmaps; }
    StatusNotifierToolTip dbusToolTip() const;
    // A host's activation (a primary click): `x`, `y` in screen coordinates, (0, 0) when the
    // host names no point.
    void activate(int x, int y);

private:
    void registerWithWatcher();

    StatusNotifierItemAdaptor *m_adaptor = nullptr;
    QDBusConnection m_bus;
    QString m_serviceName;
    QDBusServiceWatcher *m_watcherWatch = nullptr;
    QIcon m_icon;
    StatusNotifierIconPixmaps m_pixmaps;
    QString m_title;
    QString m_toolTip;
    Length m_length = Length::square;
    std::optional<QPoint> m_lastActivation;
};

// The item's interface on the bus (org.kde.StatusNotifierItem): what a tray host reads and calls.
class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(quellix::platform::StatusNotifierIconPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(quellix::platform::StatusNotifierIconPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(quellix::platform::StatusNotifierIconPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(quellix::platform::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem *item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("quellix-desktop"); }
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString emptyText() const { return {}; }
    StatusNotifierIconPixmaps iconPixmap() const;
    StatusNotifierIconPixmaps noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString &orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    StatusNotifierItem *m_item;
};

} // namespace quellix::platform

Q_DECLARE_METATYPE(quellix::platform::StatusNotifierIconPixmap)
Q_DECLARE_METATYPE(quellix::platform::StatusNotifierToolTip)
