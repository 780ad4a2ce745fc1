/*
 * Runs the menu-bar panel: the tray item, the panel window with its root view, and the filter
 * dropdown, all fed by the incident state and the view model. setup() builds the tray item and
 * content and subscribes; teardown() undoes that, after which setup() may run again. Every opening
 * goes through showPanel(), and closings other than teardown() through closePanel(), so the click
 * monitor and dropdown follow the panel's visibility. Whether the dropdown is open is a flag in
 * the incident state, which several handlers here clear and applyFilterDropdownFlag() carries out.
 */
#include "menubar/MenuBarController.h"

#include "base/AnalyticsEvents.h"
#include "base/Constants.h"
#include "base/DisplayPreference.h"
#include "base/EventMonitor.h"
#include "design/IconLibrary.h"
#include "design/Tokens.h"
#include "menubar/MenuBarAlertDialogs.h"
#include "menubar/MenuBarDropdownController.h"
#include "menubar/MenuBarPanel.h"
#include "menubar/MenuBarPanelHost.h"
#include "menubar/MenuBarPanelPlacement.h"
#include "menubar/MenuBarViewModel.h"
#include "menubar/StatusItemAppearance.h"
#include "platform/DesktopSwitches.h"
#include "platform/Dialogs.h"
#include "platform/Screens.h"
#include "state/AppWarningManager.h"
#include "state/IncidentState.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <qcoro/qcorotask.h>

namespace quellix {

namespace {

// The view model reaches the controller only through this, held weakly.
class ControllerHost final : public MenuBarPanelHost {
public:
    explicit ControllerHost(MenuBarController *controller) : m_controller(controller) {}
    void show() override
    {
        if (m_controller)
            m_controller->show();
    }
    void close() override
    {
        if (m_controller)
            m_controller->close();
    }
    void restoreTransientBehavior() override
    {
        if (m_controller)
            m_controller->restoreTransientBehavior();
    }

private:
    // Becomes null when the controller is destroyed, so a call from a view model that outlives it
    // does nothing.
    QPointer<MenuBarController> m_controller;
};

QIcon badgeIcon()
{
    // The flame in the island's colours on a rounded tile, at the sizes trays ask for: trays
    // draw on light and on dark bars alike, and a template image that adapts to the bar does
    // not exist here.
    QIcon icon;
    for (const int side : {16, 18, 22, 24, 32, 48, 64}) {
        // The flame is asked for at 0.7 of the tile's side, and the corner radius is a quarter of
        // it: 11.2 and 4 for the 16 tile.
        const QImage flame = IconLibrary::image(QStringLiteral("quellix-flame-badge"), QSizeF(side * 0.7, side * 0.7),
                                                Tokens::color(ColorToken::contentPrimary), 1.0);
        // One size that cannot be drawn gives up the whole icon, so the tray never gets a set with
        // sizes missing.
        if (flame.isNull())
            return {};
        QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels; without this the corners outside the rounded tile
        // would show whatever was in memory.
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Constants::Colors::islandBackground());
        painter.drawRoundedRect(QRectF(0, 0, side, side), side * 0.25, side * 0.25);
        painter.drawImage(QPointF((side - flame.width()) / 2.0, (side - flame.height()) / 2.0), flame);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(tile));
    }
    return icon;
}

// A monotonic clock: setting the system time cannot stretch or shrink the grace period measured in
// statusItemClicked().
std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// The state is taken by value, so the coroutine's frame keeps it alive until the fetch ends, even
// if the controller has gone by then.
QCoro::Task<> fetchMyIncidentsTask(std::shared_ptr<IncidentState> state)
{
    co_await state->fetchMyIncidents();
}

// The callback captures the bare controller pointer, so it runs only if the guarded pointer still
// holds once the refresh is over.
QCoro::Task<> refreshAllStateTask(std::shared_ptr<IncidentState> state, QPointer<MenuBarController> controller,
                                  std::function<void()> then)
{
    co_await state->refreshAllState();
    if (controller)
        then();
}

// Kept per process, not per controller, so a repeated setup() does not log the same notice again.
bool noTrayLogged = false;
bool noDesktopSwitchesLogged = false;

} // namespace

// Creates the panel, view model and dropdown but no tray item and no subscriptions; those wait for
// setup(). The escalation repository is passed on to the view model and not kept here.
MenuBarController::MenuBarController(std::shared_ptr<QObject> appModel, std::shared_ptr<QObject> authManager,
                                     std::shared_ptr<IncidentState> incidentState,
                                     std::shared_ptr<IncidentRepository> incidentRepository,
                                     std::shared_ptr<EscalationRepository> escalationRepository,
                                     std::shared_ptr<IntegrationStateSource> integrationState,
                                     std::shared_ptr<AppWarningManager> warningManager,
                                     std::function<void()> onSwitchToNotch, Options options, QObject *parent)
    : QObject(parent), m_appModel(std::move(appModel)), m_authManager(std::move(authManager)),
      m_incidentState(std::move(incidentState)), m_incidentRepository(std::move(incidentRepository)),
      m_integrationState(std::move(integrationState)), m_warningManager(std::move(warningManager)),
      m_onSwitchToNotch(std::move(onSwitchToNotch)), m_options(std::move(options)),
      m_log(LoggerFactory::logger(QStringLiteral("menubar")))
{
    // Defaults must be filled in before the view model is made, since it is handed the same
    // timers.
    if (!m_options.timers)
        m_options.timers = TimerSource::system();
    if (!m_options.now)
        m_options.now = steadyNow;
    // Has no parent, so the destructor deletes it.
    m_panel = new MenuBarPanel;
    m_viewModel = std::make_shared<MenuBarViewModel>(m_incidentState, m_incidentRepository, std::move(escalationRepository),
                                                     m_warningManager, m_options.timers);
    m_dropdown = new MenuBarDropdownController(m_incidentState, this);
    m_host = std::make_shared<ControllerHost>(this);
    m_viewModel->setController(m_host);
    // Dialogs supplied in the options replace the alerts altogether; onOpenNotificationSettings
    // from the options is then not attached to them here.
    if (m_options.dialogs) {
        m_dialogs = m_options.dialogs;
    } else {
        auto dialogs = std::make_shared<MenuBarAlertDialogs>();
        dialogs->onOpenNotificationSettings = m_options.onOpenNotificationSettings;
        m_dialogs = dialogs;
    }
    m_viewModel->setDialogs(m_dialogs);
}

// Subscriptions go first, so nothing that happens while the parts are deleted comes back through
// them. The dropdown is a child of this object but is deleted by hand, before the panel it was
// attached to.
MenuBarController::~MenuBarController()
{
    for (const auto &connection : m_connections)
        disconnect(connection);
    m_clickMonitor.reset();
    m_statusItem.reset();
    delete m_dropdown;
    // The root view's frame callback tests this pointer, and its guarded controller pointer still
    // holds during this destructor; cleared, it stops a late call from reaching the deleted
    // dropdown.
    m_dropdown = nullptr;
    delete m_panel;
}

bool MenuBarController::isPanelVisible() const
{
    return m_panel && m_panel->isVisible();
}

bool MenuBarController::isClickMonitorRunning() const
{
    return m_clickMonitor && m_clickMonitor->isRunning();
}

// ---- set-up -------------------------------------------------------------------------------------

void MenuBarController::setup()
{
    // A second call does nothing until teardown() has cleared the flag; otherwise each signal
    // would be connected twice.
    if (m_setUp)
        return;
    m_setUp = true;
    createStatusItem();
    setupPanelContent();
    m_dropdown->attach(m_panel);
    observeScreenChanges();

    m_connections.append(connect(m_incidentState.get(), &IncidentState::pinnedIncidentChanged, this, [this] {
        updateStatusItemAppearance();
        // While the panel is open a pin change leaves its content alone.
        if (!isPanelVisible())
            m_viewModel->syncContentToPinnedState();
    }));
    m_connections.append(connect(m_incidentState.get(), &IncidentState::isMenuBarFilterDropdownOpenChanged, this,
                                 &MenuBarController::applyFilterDropdownFlag));
    m_connections.append(connect(m_viewModel.get(), &MenuBarViewModel::contentTypeChanged, this, [this] {
        // The filter belongs to the incident list, so moving to other content clears its flag;
        // hiding the dropdown is left to the handler of the flag's change.
        if (m_viewModel->contentType().kind() != ContentType::Kind::incidents
            && m_incidentState->isMenuBarFilterDropdownOpen())
            m_incidentState->setMenuBarFilterDropdownOpen(false);
    }));
    // The application losing activation counts as a click elsewhere.
    m_connections.append(connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                 [this](Qt::ApplicationState state) {
                                     // The empty event goes through the same checks as a real
                                     // press, so a panel kept open by showPersistent() stays.
                                     if (state == Qt::ApplicationInactive && isPanelVisible())
                                         handleClickOutside(platform::PointerEvent{});
                                 }));

    // The current values, as the subscriptions would deliver them.
    updateStatusItemAppearance();
    if (!isPanelVisible())
        m_viewModel->syncContentToPinnedState();
    applyFilterDropdownFlag();

    // Not awaited: the tray first shows what the state already holds and is updated again when the
    // refresh ends.
    refreshAllStateTask(m_incidentState, QPointer<MenuBarController>(this), [this] { updateStatusItemAppearance(); });
}

// Returns to the state before setup(), keeping the panel window, view model and dropdown for
// another one. The panel is hidden directly rather than through closePanel(), so no
// panelDismissed() is sent from here.
void MenuBarController::teardown()
{
    for (const auto &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    stopClickMonitor();
    m_dropdown->teardown();
    m_statusItem.reset();
    m_panel->setContent(nullptr);
    // placePanel() and fitPanelToContent() take null as having no content and skip the sizing.
    m_root = nullptr;
    m_panel->hide();
    m_setUp = false;
}

void MenuBarController::createStatusItem()
{
    platform::StatusBar &bar = platform::StatusBar::instance();
    if (!bar.isAvailable() && !noTrayLogged) {
        noTrayLogged = true;
        m_log.info(QStringLiteral("No system tray is available: the tray item is not shown; the menu-bar panel "
                                  "opens from notifications, links and a second launch"));
    }
    // Asked for even when no tray is available. The result may be null, and every later use of the
    // item tests for that.
    m_statusItem = bar.makeStatusItem();
    if (!m_statusItem)
        return;
    const QIcon icon = badgeIcon();
    // Without the badge asset the item keeps its previous image.
    if (!icon.isNull())
        m_statusItem->setImage(icon);
    // Not added to m_connections: this connection ends with the item, which teardown() releases.
    connect(m_statusItem.get(), &platform::StatusItem::clicked, this, &MenuBarController::statusItemClicked);
}

void MenuBarController::updateStatusItemAppearance()
{
    if (!m_statusItem)
        return;
    const StatusItemAppearance appearance = StatusItemAppearance::forPin(m_incidentState->pinnedIncident());
    m_statusItem->setLength(appearance.length == StatusItemAppearance::Length::variable
                                ? platform::StatusItem::Length::variable
                                : platform::StatusItem::Length::square);
    m_statusItem->setTitle(appearance.title);
}

void MenuBarController::setupPanelContent()
{
    MenuBarRootView::Options rootOptions;
    rootOptions.timers = m_options.timers;
    rootOptions.quit = m_options.quit;
    rootOptions.settingsScreens = m_options.settingsScreens;
    rootOptions.makeDebugInModel = m_options.makeDebugInModel;
    rootOptions.debugInControl = m_options.debugInControl;
    // The callback below is held by the view, so it gets a guarded pointer instead of this
    // object's bare address.
    const QPointer<MenuBarController> self(this);
    m_root = new MenuBarRootView(
        m_viewModel, m_onSwitchToNotch,
        [self](const QRectF &frame) {
            if (self && self->m_dropdown)
                self->m_dropdown->updateTriggerFrame(frame);
        },
        m_integrationState, rootOptions);
    m_panel->setContent(m_root);
    connect(m_root, &MenuBarRootView::preferredSizeChanged, this, &MenuBarController::fitPanelToContent);
    connect(m_root, &MenuBarRootView::pageChanged, m_panel, &MenuBarPanel::watchTextFields);
    // The size signal reports later changes only, so the first fit is made by hand.
    fitPanelToContent();
}

void MenuBarController::observeScreenChanges()
{
    m_connections.append(connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        // A screen plugged in later needs its own geometry connections, or changes to it would
        // leave the panel where it was.
        watchScreen(screen);
        closePanelOnScreenChange();
    }));
    m_connections.append(
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &MenuBarController::closePanelOnScreenChange));
    m_connections.append(
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &MenuBarController::closePanelOnScreenChange));
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);

    // A switch to another desktop (workspace) counts as a screen change.
    platform::DesktopSwitches &desktops = platform::DesktopSwitches::instance();
    if (!desktops.isFollowing() && !noDesktopSwitchesLogged) {
        noDesktopSwitchesLogged = true;
        m_log.info(QStringLiteral("Desktop switches cannot be followed on this display: a switch does not close "
                                  "the menu-bar panel"));
    }
    m_connections.append(connect(&desktops, &platform::DesktopSwitches::currentDesktopChanged, this,
                                 &MenuBarController::closePanelOnScreenChange));
    // A panel that bypasses the window manager is never activated, so the app losing activation
    // does not tell it that the user went elsewhere; the desktop making another window the
    // active one does (a click on a window that is not the X server's, such as a Wayland one,
    // reaches no click monitor).
    if (m_panel->bypassesWindowManager())
        m_connections.append(connect(&desktops, &platform::DesktopSwitches::activeWindowChanged, this, [this] {
            // One of the app's own dialogs taking the activation is no going elsewhere.
            if (isPanelVisible() && !platform::Dialogs::isDialogWindow(QGuiApplication::focusWindow()))
                handleClickOutside(platform::PointerEvent{});
        }));
}

// Connections to a removed screen end with its QScreen; their entries stay in m_connections until
// teardown(), where disconnecting them has no effect.
void MenuBarController::watchScreen(QScreen *screen)
{
    m_connections.append(
        connect(screen, &QScreen::geometryChanged, this, &MenuBarController::closePanelOnScreenChange));
    m_connections.append(
        connect(screen, &QScreen::availableGeometryChanged, this, &MenuBarController::closePanelOnScreenChange));
}

// The dropdown needs both the flag and a visible panel. A flag set while the panel is closed takes
// effect when showPanel() calls this again.
void MenuBarController::applyFilterDropdownFlag()
{
    if (m_incidentState->isMenuBarFilterDropdownOpen() && isPanelVisible())
        m_dropdown->show();
    else
        m_dropdown->hide();
}

// ---- opening and closing ------------------------------------------------------------------------

void MenuBarController::show()
{
    if (!isPanelVisible())
        showPanel();
}

// Also turns a panel that is already open into a persistent one. Clicks elsewhere and screen
// changes then leave it open, while close(), toggle() and a click on the tray item still close it.
void MenuBarController::showPersistent()
{
    m_persistent = true;
    show();
}

// Does not close the panel; it only lets the next click elsewhere or screen change do so.
void MenuBarController::restoreTransientBehavior()
{
    m_persistent = false;
}

void MenuBarController::close()
{
    if (isPanelVisible())
        closePanel();
}

void MenuBarController::toggle()
{
    if (isPanelVisible())
        closePanel();
    else
        showPanel();
}

// Toggles the panel, except for a click whose press has just closed it. If the press closed it at
// 1000 ms and the click arrives at 1080 ms, the difference of 80 ms is compared with
// kTrayClickGrace.
void MenuBarController::statusItemClicked()
{
    // The press of this click may already have closed the panel as a click elsewhere (a tray
    // drawn by another process); its release must not open it again.
    const bool secondHalfOfClosingClick =
        m_closedByOutsideClickAt && m_options.now() - *m_closedByOutsideClickAt < kTrayClickGrace;
    // Cleared on every click, so one closing press swallows one click at most and the next click
    // opens the panel.
    m_closedByOutsideClickAt.reset();
    if (isPanelVisible()) {
        closePanel();
        return;
    }
    if (secondHalfOfClosingClick)
        return;
    // The click position stands in as the anchor for trays that do not report where the item is.
    showPanel(m_statusItem ? m_statusItem->lastClickPosition() : std::nullopt);
}

void MenuBarController::showPanel(std::optional<QPoint> pointerAtClick)
{
    const std::optional<Incident> &pinned = m_incidentState->pinnedIncident();
    m_log.track(MenuBarOpened(pinned ? std::optional<QString>(pinned->id) : std::nullopt));

    // Remembered because placePanel() runs again when the screen changes under a persistent panel.
    // An opening without a click stores none, so an old position is not reused.
    m_pointerAtClick = pointerAtClick;
    // Placed before it is shown, so it does not appear at its former position first.
    placePanel();
    m_panel->show();
    m_panel->raise();
    // Bypassing the window manager, it leaves the focus where it is; its search field takes
    // the keys when pressed.
    if (!m_panel->bypassesWindowManager())
        m_panel->activateWindow();
    startClickMonitor();
    // Must follow the panel's show(), because the dropdown is opened only while the panel is
    // visible.
    applyFilterDropdownFlag();
    // Runs in the background; the panel opens at once with the incidents already held.
    fetchMyIncidentsTask(m_incidentState);
}

// Works for persistent panels too: callers that must respect persistence check it themselves.
void MenuBarController::closePanel()
{
    if (m_incidentState->isMenuBarFilterDropdownOpen())
        m_incidentState->setMenuBarFilterDropdownOpen(false);
    m_dropdown->hide();
    stopClickMonitor();
    m_panel->hide();
    // Told last, when isPanelVisible() is already false, so whatever the view model does in
    // response meets a closed panel.
    m_viewModel->panelDismissed();
}

void MenuBarController::closePanelOnScreenChange()
{
    if (!isPanelVisible())
        return;
    if (!m_persistent)
        closePanel();
    else
        placePanel();  // a panel kept open stays inside the screen as it is now
}

// The height limit is set before fitting, since the size hint read there may depend on it, and the
// move comes last. The limit is cut to whole pixels: 612.7 becomes 612, so the content never
// exceeds the room given.
void MenuBarController::placePanel()
{
    const MenuBarPanelPlacement::Frame frame = panelFrame(m_pointerAtClick);
    if (m_root)
        m_root->setMaxHeight(int(frame.maxHeight));
    fitPanelToContent();
    m_panel->move(frame.origin.toPoint());
}

void MenuBarController::fitPanelToContent()
{
    if (!m_root)
        return;
    // An empty view can have a hint of 0, and a widget without a hint reports -1; the window keeps
    // at least one pixel.
    const int height = std::max(1, m_root->sizeHint().height());
    if (m_panel->height() != height || m_panel->width() != MenuBarPanel::kWidth)
        m_panel->resize(MenuBarPanel::kWidth, height);   // the panel hangs from its top edge
}

// Works out where the panel goes from the tray item's rectangle, the position of the click, or
// neither. The anchor pairs the item with the screen it lies on; without one, only the preferred
// screen's area guides the placement.
MenuBarPanelPlacement::Frame MenuBarController::panelFrame(std::optional<QPoint> pointerAtClick) const
{
    const std::optional<QRect> trayGeometry = m_statusItem ? m_statusItem->geometry() : std::nullopt;
    std::optional<QRectF> item = MenuBarPanelPlacement::itemRect(
        trayGeometry ? std::optional<QRectF>(QRectF(*trayGeometry)) : std::nullopt,
        pointerAtClick ? std::optional<QPointF>(QPointF(*pointerAtClick)) : std::nullopt);

    // Stays an empty rectangle when no screen can be resolved.
    QRectF preferred;
    if (const auto screen = DisplayPreference::resolveScreen())
        preferred = screen->availableGeometry;

    std::optional<MenuBarPanelPlacement::Anchor> anchor;
    if (item) {
        // The centre decides the screen: an item 30 wide starting at x 1900 has its centre at
        // 1915, so it belongs to a screen covering 0 to 1919 although it reaches into the next
        // one.
        const QPoint centre = item->center().toPoint();
        for (const platform::ScreenInfo &screen : platform::Screens::instance().screens())
            if (screen.geometry.contains(centre)) {
                // The last value is true when the tray gave no usable rectangle for the item.
                anchor = MenuBarPanelPlacement::Anchor{*item, QRectF(screen.availableGeometry), QRectF(screen.geometry),
                                                       !trayGeometry || trayGeometry->isEmpty()};
                // Where screens overlap, as mirrored ones do, the first in the list is taken.
                break;
            }
    }
    return MenuBarPanelPlacement::frame(anchor, preferred, MenuBarPanel::kWidth);
}

// ---- clicks elsewhere ---------------------------------------------------------------------------

void MenuBarController::startClickMonitor()
{
    // Ends any earlier monitor first, so one press is never handled twice.
    stopClickMonitor();
    const QPointer<MenuBarController> self(this);
    m_clickMonitor = std::make_unique<EventMonitor>(platform::PointerEventType::leftMouseDown,
                                                    [self](const platform::PointerEvent &event) {
                                                        if (self)
                                                            self->handleClickOutside(event);
                                                    });
    m_clickMonitor->start();
}

// A press elsewhere leads here from inside the monitor's own handler, through closePanel(). The
// handler therefore must do nothing more once handleClickOutside() returns.
void MenuBarController::stopClickMonitor()
{
    if (m_clickMonitor)
        m_clickMonitor->stop();
    m_clickMonitor.reset();
}

// Decides whether a press closes the panel, only the dropdown, or nothing. The exceptions are
// tested first, and a press that matches none of them closes the panel.
void MenuBarController::handleClickOutside(const platform::PointerEvent &event)
{
    if (m_persistent)
        return;
    // A press on the tray item: its own action toggles the panel.
    if (m_statusItem)
        if (const auto item = m_statusItem->geometry(); item && item->contains(event.globalPosition))
            return;
    // The dropdown has a window of its own, so without this test choosing a filter would close the
    // panel.
    if (m_dropdown->owns(event.window))
        return;
    // A press in one of the app's dialogs (the folder chooser the workspace panel opened, an
    // alert) is not a click away from the panel.
    if (platform::Dialogs::isDialogWindow(event.window))
        return;
    // The menu takes the press; choosing its item must not close the panel it acts on.
    if (isMenuOfPanel(event.window))
        return;
    // The null test matters: a panel without a native window yet has a null handle, which would
    // equal the null window of an event that names none.
    if (event.window && event.window == m_panel->windowHandle()) {
        // A press on the trigger button is left to the button; clearing the flag here as well
        // would let its own action open the dropdown again.
        if (m_incidentState->isMenuBarFilterDropdownOpen() && !m_dropdown->hitsTriggerButton(event))
            m_incidentState->setMenuBarFilterDropdownOpen(false);
        return;
    }
    closePanel();
    // Set only when a press elsewhere or a lost activation really closed the panel;
    // statusItemClicked() reads it to recognise the second half of that click.
    m_closedByOutsideClickAt = m_options.now();
}

// A popup menu is a top-level window, so its window says nothing about the panel. This finds the
// widget behind the window and climbs its parents: a menu whose parent is a field in the panel
// reaches the panel and gives true.
bool MenuBarController::isMenuOfPanel(const QWindow *window) const
{
    if (!window || window->type() != Qt::Popup)
        return false;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != window)
            continue;
        for (const QWidget *owner = top->parentWidget(); owner; owner = owner->parentWidget()) {
            if (owner == m_panel)
                return true;
        }
        // A window belongs to one top-level widget, so the search ends with the first match.
        return false;
    }
    return false;
}

} // namespace quellix
