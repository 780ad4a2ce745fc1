/*
 * Shows the team filter list as a separate window hung below a trigger in the main panel, and
 * keeps its content, size and position in step. The incident state feeds the list through its
 * change signals, and a choice goes back to it as a closed flag followed by a new filter. Content
 * height and window placement depend on each other: the placement limits the height of the
 * content, and the content's size hint goes into the next placement. A main panel has to be
 * attached before anything can be shown.
 */
#include "menubar/MenuBarDropdownController.h"

#include "design/Dropdown.h"
#include "design/MenuPrimitives.h"

#include "design/Look.h"
#include "platform/X11DesktopHints.h"
#include "state/IncidentState.h"
#include "views/IncidentTeamDropdown.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <qcoro/qcorotask.h>

namespace quellix {

namespace {

// Both parameters are taken by value so that the coroutine's frame keeps the state and the filter
// alive while it is suspended; references could dangle once the caller returns.
QCoro::Task<> setFilterTask(std::shared_ptr<IncidentState> state, IncidentTeamFilter filter)
{
    co_await state->setFilter(std::move(filter));
}

// A point outside every screen falls back to the primary screen, and with no screen at all the
// result is an empty rectangle.
QRectF availableAreaAt(const QPoint &point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? QRectF(screen->availableGeometry()) : QRectF();
}

Qt::WindowFlags dropdownFlags()
{
    const Qt::WindowFlags flags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    // Placed under the list's trigger by the app, as the panel it hangs from is.
    if (platform::X11DesktopHints::windowManagerMisplacesWindows())
        return flags | Qt::X11BypassWindowManagerHint;
    return flags;
}

} // namespace

MenuBarDropdownPanel::MenuBarDropdownPanel()
    : QWidget(nullptr, dropdownFlags())
{
    setObjectName(QStringLiteral("menuBarDropdownPanel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11NetWmWindowTypePopupMenu);
    setFocusPolicy(Qt::NoFocus);
    resize(int(MenuBarDropdownPlacement::kWidth), int(MenuBarDropdownPlacement::kDefaultContentHeight));
    Looks::setSurfaceLook(this, Look::native);
}

void MenuBarDropdownPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    platform::X11DesktopHints::makeSticky(this);
    MenuPrimitives::roundCornersWithoutCompositor(this, DropdownMenu::cornerRadius);
}

void MenuBarDropdownPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    MenuPrimitives::roundCornersWithoutCompositor(this, DropdownMenu::cornerRadius);
}

MenuBarDropdownController::MenuBarDropdownController(std::shared_ptr<IncidentState> incidentState, QObject *parent)
    : QObject(parent), m_incidentState(std::move(incidentState)), m_panel(new MenuBarDropdownPanel),
      m_screenArea(availableAreaAt)
{
}

MenuBarDropdownController::~MenuBarDropdownController()
{
    // The panel is a child of the main panel once attached; delete it only when it is not.
    if (m_panel && !m_panel->parentWidget())
        delete m_panel.data();
}

// May be called again: the parent is updated each time, but the list and its connections are built
// only once. A null panel leaves the window's parent as it is and merely makes show() do nothing.
void MenuBarDropdownController::attach(QWidget *panel)
{
    m_mainPanel = panel;
    if (!m_panel)
        return;
    if (panel) {
        // A child window of the panel: it stays above it and goes with it.
        m_panel->setParent(panel, m_panel->windowFlags());
        Looks::setSurfaceLook(m_panel, Look::native);
    }
    if (!m_dropdown) {
        auto *layout = new QVBoxLayout(m_panel);
        layout->setContentsMargins(0, 0, 0, 0);
        m_dropdown = new IncidentTeamDropdown(m_panel);
        layout->addWidget(m_dropdown);
        m_dropdown->onSelect = [this](const IncidentTeamFilter &filter) {
            // The dropdown closes at once; the store applies the filter in its own time.
            m_incidentState->setMenuBarFilterDropdownOpen(false);
            setFilterTask(m_incidentState, filter);
        };
        // Changes that arrive while the window is hidden are dropped, because show() fills the
        // list afresh.
        for (auto signal : {&IncidentState::selectedFilterChanged, &IncidentState::availableTeamsChanged,
                            &IncidentState::currentUserIdChanged, &IncidentState::isLoadingTeamsChanged,
                            &IncidentState::leadRoleIDChanged})
            connect(m_incidentState.get(), signal, this, [this] {
                if (isVisible())
                    refreshContent();
            });
    }
}

void MenuBarDropdownController::refreshContent()
{
    if (!m_dropdown)
        return;
    // An infinite or non-positive limit falls back to the default, as converting infinity to int
    // is undefined. Truncation keeps the list within the limit: 312.7 becomes 312.
    const int maxHeight = std::isfinite(m_placement.maxHeight) && m_placement.maxHeight > 0
                              ? int(m_placement.maxHeight)
                              : int(MenuBarDropdownPlacement::kMaxHeight);
    m_dropdown->setContent(m_incidentState->selectedFilter(), m_incidentState->availableTeams(),
                           m_incidentState->currentUserId(), m_incidentState->isLoadingTeams(),
                           m_incidentState->leadRoleID(), maxHeight);
    if (isVisible())
        reposition();
}

void MenuBarDropdownController::show()
{
    if (!m_mainPanel || !m_panel || m_panel->isVisible())
        return;
    // Place first for the height limit, fill the content within it, then fit to the content.
    reposition();
    refreshContent();
    reposition();
    if (m_placement.frame) {
        m_panel->show();
        m_panel->raise();
    }
}

void MenuBarDropdownController::hide()
{
    if (!m_panel || !m_panel->isVisible())
        return;
    m_panel->hide();
}

// Only hides the window; the list and its connections stay for a later attach().
void MenuBarDropdownController::teardown()
{
    if (m_panel)
        m_panel->hide();
}

// The frame is relative to the main panel. It is stored even while the dropdown is hidden, so the
// next show() uses it.
void MenuBarDropdownController::updateTriggerFrame(const QRectF &frame)
{
    if (frame == m_triggerFrame)
        return;
    m_triggerFrame = frame;
    if (isVisible())
        reposition();
}

bool MenuBarDropdownController::owns(const QWindow *window) const
{
    return window && m_panel && m_panel->windowHandle() == window;
}

// Global position minus the panel's origin gives panel coordinates: with the panel at (1000, 30),
// a click at (1050, 90) is tested as (50, 60).
bool MenuBarDropdownController::hitsTriggerButton(const platform::PointerEvent &event) const
{
    if (!m_mainPanel || !event.window || m_mainPanel->windowHandle() != event.window)
        return false;
    const QPointF local = QPointF(event.globalPosition) - QPointF(m_mainPanel->geometry().topLeft());
    return m_triggerFrame.contains(local);
}

void MenuBarDropdownController::reposition()
{
    if (!m_mainPanel || !m_panel)
        return;
    const QRectF main = m_mainPanel->geometry();
    // The trigger's bottom-left corner in screen coordinates selects the screen whose available
    // area bounds the dropdown.
    const QPoint anchor = (main.topLeft() + m_triggerFrame.bottomLeft()).toPoint();
    std::optional<double> contentHeight;
    if (m_dropdown)
        contentHeight = m_dropdown->sizeHint().height();
    const MenuBarDropdownPlacement placement =
        MenuBarDropdownPlacement::place(main, m_triggerFrame, m_screenArea(anchor), contentHeight);
    const bool maxChanged = placement.maxHeight != m_placement.maxHeight;
    m_placement = placement;
    ++m_placementCount;
    // refreshContent() calls back into this method. The new placement is stored beforehand, so the
    // nested call compares against it and the recursion ends once the limit stops changing.
    if (maxChanged && m_dropdown && m_panel->isVisible())
        refreshContent();
    // Reads the member, not the local placement, since a nested call may have replaced it.
    if (!m_placement.frame) {
        // An X11 window cannot be zero pixels high: with no room the dropdown is not shown.
        m_panel->hide();
        return;
    }
    const QRectF &frame = *m_placement.frame;
    // A height such as 0.4 rounds to 0, so it is raised to one pixel.
    const QRect rounded(int(std::lround(frame.x())), int(std::lround(frame.y())), int(std::lround(frame.width())),
                        std::max(1, int(std::lround(frame.height()))));
    if (m_panel->geometry() != rounded)
        m_panel->setGeometry(rounded);
}

} // namespace quellix
