#include "platform/LinuxStatusItem.h"

#include "platform/StatusNotifierItem.h"

#include <QCursor>
#include <QTextDocument>

namespace quellix::platform {

LinuxStatusItem::LinuxStatusItem()
{
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger)
            return;
        m_lastClick = QCursor::pos();
        emit clicked();
    });
}

LinuxStatusItem::~LinuxStatusItem()
{
    m_tray.hide();
}

void LinuxStatusItem::setImage(const QIcon &image)
{
    m_tray.setIcon(image);
    // A tray shows nothing for an item without an image; it appears with its first one.
    if (!image.isNull() && !m_tray.isVisible())
        m_tray.show();
}

void LinuxStatusItem::setTitle(const QString &title)
{
    m_title = title;
    m_toolTip = title.trimmed();
    m_tray.setToolTip(trayToolTip(m_toolTip));
}

QString LinuxStatusItem::trayToolTip(const QString &plainText)
{
    if (!Qt::mightBeRichText(plainText))
        return plainText;
    return QStringLiteral("<qt>") + plainText.toHtmlEscaped() + QStringLiteral("</qt>");
}

std::optional<QRect> LinuxStatusItem::geometry() const
{
    const QRect rect = m_tray.geometry();
    if (!rect.isValid() || rect.isEmpty())
        return std::nullopt;
    return rect;
}

bool LinuxStatusBar::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

std::unique_ptr<StatusItem> LinuxStatusBar::makeStatusItem()
{
    // Where a StatusNotifierWatcher runs, the item of our own, which keeps the point its host
    // activates it at; else the toolkit's (an XEmbed tray).
    if (StatusNotifierItem::isWatcherRunning(QDBusConnection::sessionBus()))
        return std::make_unique<StatusNotifierItem>();
    return std::make_unique<LinuxStatusItem>();
}

} // namespace quellix::platform
