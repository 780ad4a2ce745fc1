/*
 * Puts the app into the system tray as an icon with a two-entry menu. setup() builds the menu and
 * icon and teardown() removes them, and the pair can be repeated; the view model is made once in
 * the constructor and survives both. Showing the surface just opens the menu at the icon.
 */
#include "app/TrayMenuBarSurface.h"

#include "base/UIMode.h"
#include "design/IconLibrary.h"
#include "menubar/MenuBarViewModel.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace quellix {

using namespace Qt::StringLiterals;

TrayMenuBarSurface::TrayMenuBarSurface(MenuBarSurfaceParts parts)
    : m_parts(std::move(parts)),
      m_viewModel(std::make_unique<MenuBarViewModel>(m_parts.incidentState, m_parts.incidentRepository,
                                                     m_parts.escalationRepository, m_parts.warningManager))
{
}

TrayMenuBarSurface::~TrayMenuBarSurface()
{
    teardown();
}

void TrayMenuBarSurface::setup()
{
    // A second setup() without a teardown() changes nothing.
    if (m_statusItem)
        return;
    m_menu = std::make_unique<QMenu>();
    QAction *switchMode = m_menu->addAction(QString());
    // The label is set each time the menu opens, because the mode may have changed since setup().
    QObject::connect(m_menu.get(), &QMenu::aboutToShow, switchMode, [switchMode] {
        switchMode->setText(UIModes::current() == UIMode::menuBar ? u"Switch to Island"_s : u"Switch to Menu Bar"_s);
    });
    // A copy, so the handler does not reach back into this object. It may be empty, and calling an
    // empty std::function throws.
    std::function<void()> onSwitch = m_parts.onSwitchToNotch;
    QObject::connect(switchMode, &QAction::triggered, switchMode, [onSwitch] {
        if (onSwitch)
            onSwitch();
    });
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(u"Quit Quellix"_s);
    QObject::connect(quit, &QAction::triggered, quit, [] { QCoreApplication::quit(); });

    m_statusItem = std::make_unique<QSystemTrayIcon>();
    const QImage mark = IconLibrary::image(u"quellix-flame"_s, QSizeF(22, 22), QColor(Qt::white), 2.0);
    m_statusItem->setIcon(QIcon(QPixmap::fromImage(mark)));
    m_statusItem->setToolTip(u"Quellix"_s);
    m_statusItem->setContextMenu(m_menu.get());
    // Only logged: Qt adds a visible icon by itself if a tray appears later.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qInfo("No system tray on this desktop; the island stays reachable");
    m_statusItem->show();
}

void TrayMenuBarSurface::show()
{
    // Does nothing outside setup() and teardown(), or while the menu is already open.
    if (m_statusItem && m_menu && !m_menu->isVisible())
        m_menu->popup(m_statusItem->geometry().bottomLeft());
}

void TrayMenuBarSurface::showPersistent()
{
    show();
}

void TrayMenuBarSurface::teardown()
{
    if (m_statusItem)
        m_statusItem->hide();
    // The icon goes first because it keeps a plain pointer to the menu, which setContextMenu()
    // does not take over.
    m_statusItem.reset();
    m_menu.reset();
}

} // namespace quellix
