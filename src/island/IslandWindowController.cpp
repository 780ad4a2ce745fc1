/*
 * Assembles the island and keeps it placed. The constructor creates the view model, the window and
 * the view, then ties them to the phase machine through guarded pointers and callbacks, so that a
 * callback outliving its target finds it gone instead of dangling. Afterwards the screen signals
 * and logind's wake signal lead to refreshScreen(), which resolves the preferred screen and hands
 * it to moveToScreen(); a move requested through the view model enters at moveToScreen() directly.
 */
#include "island/IslandWindowController.h"

#include "base/DisplayPreference.h"
#include "base/EventMonitors.h"
#include "base/LoggerFactory.h"
#include "island/IslandView.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace quellix {

// The order of the steps matters: the window's first frame is computed from the view model's
// sizes, the view is a child of the window, and the watchers come last because a refresh reaches
// into the view model and the phase machine. `timers` is copied into the phase machine, not moved,
// because the view model takes it too.
IslandWindowController::IslandWindowController(const platform::ScreenInfo &screen, QObject *appModel,
                                               QObject *authManager, std::shared_ptr<IncidentState> incidentState,
                                               std::shared_ptr<IncidentRepository> incidentRepository,
                                               std::shared_ptr<NotificationHandler> notificationHandler,
                                               std::shared_ptr<IntegrationStateSource> integrationState,
                                               std::shared_ptr<AppWarningManager> warningManager,
                                               std::shared_ptr<TimerSource> timers, QObject *parent)
    : QObject(parent)
    , m_phaseController(timers)
    , m_currentScreen(screen)
    , m_appModel(appModel)
    , m_authManager(authManager)
    , m_integrationState(std::move(integrationState))
{
    m_viewModel = IslandViewModel::create(screen, std::move(incidentState), std::move(incidentRepository),
                                          std::move(notificationHandler), std::move(warningManager), timers);
    // The shared pointer monitors, which the view model listens to; a second start (a surface
    // switch builds the island again) replaces the monitors, never doubles them.
    EventMonitors::shared().start();

    const QRectF collapsed = WindowFrameCalculator::calculateCollapsedFrame(
        m_viewModel->effectiveCollapsedSize(), m_viewModel->geometry().screenRect,
        m_viewModel->geometry().deviceNotchRect.height());
    m_window = std::make_unique<IslandWindow>(collapsed.toRect());

    // The phase machine goes in twice, as the interface to call and as the QObject whose lifetime
    // is tracked; both must be the same object for the null check to protect the call.
    m_viewModel->setWindowIntent(&m_phaseController, &m_phaseController);
    QPointer<IslandWindow> window(m_window.get());
    m_viewModel->windowFrameProvider = [window] { return window ? window->frame() : QRectF(); };
    m_phaseController.setObserver(m_viewModel.get(), m_viewModel.get());
    QPointer<IslandWindowController> self(this);
    m_phaseController.configure(m_window.get(), m_window.get(), m_viewModel.get(), m_viewModel.get(),
                                [self, screen]() -> std::optional<platform::ScreenInfo> {
                                    // A ScreenInfo is a snapshot, so both rectangles are read
                                    // again from the live QScreen on each call. Once the
                                    // controller is gone, the screen captured at construction
                                    // stands in, so the result is never empty.
                                    platform::ScreenInfo current = self ? self->m_currentScreen : screen;
                                    if (current.screen) {
                                        current.geometry = current.screen->geometry();
                                        current.availableGeometry = current.screen->availableGeometry();
                                    }
                                    return current;
                                });
    m_view = new IslandView(m_viewModel, m_integrationState, m_window.get());
    // The window's resizeEvent() fits its children only on a later resize, so the new view needs
    // its first geometry set here.
    m_view->setGeometry(m_window->rect());
    QPointer<IslandWindow> focusWindow(m_window.get());
    // The connection lasts until the QObject base is destroyed, which is after the members, the
    // window among them; hence the guarded pointer.
    connect(m_view, &IslandView::pageChanged, this, [focusWindow](QWidget *page) {
        if (focusWindow)
            focusWindow->takeFocusOnTextFields(page);
    });
    m_window->setFrame(collapsed, false);
    // Once the event loop runs, the first prompt's fonts and code are loaded ahead of any page.
    QMetaObject::invokeMethod(m_view, &IslandView::warmUpPrompt, Qt::QueuedConnection);

    watchScreens();
    watchSleep();
    m_viewModel->onMoveToScreen = [self](const platform::ScreenInfo &target) {
        if (self)
            self->moveToScreen(target);
    };
}

// Others may still share the view model, so its callbacks and its intent are cleared before the
// members go. Members are then destroyed in reverse order: the window with its view first, the
// phase machine after the view model's reference.
IslandWindowController::~IslandWindowController()
{
    // The view model outlives the window only as long as the handler's weak reference allows.
    m_viewModel->windowFrameProvider = nullptr;
    m_viewModel->onMoveToScreen = nullptr;
    m_viewModel->setWindowIntent(nullptr, nullptr);
    // The island is the shared monitors' one listener: without it nothing watches the pointer
    // (a switch to the menu bar, the teardown before a sign-in).
    EventMonitors::shared().stop();
}

void IslandWindowController::refreshScreen()
{
    // When no screen resolves, the island stays where it was.
    if (const auto screen = DisplayPreference::resolveScreen())
        moveToScreen(*screen);
}

// The current screen is stored first because the callback given to the phase machine reads it, and
// the view model's geometry is updated before the phase machine reacts. There is no early return
// for an unchanged screen: its geometry may be what changed.
void IslandWindowController::moveToScreen(const platform::ScreenInfo &screen)
{
    m_currentScreen = screen;
    m_viewModel->updateGeometry(screen);
    m_phaseController.handleScreenChange();
}

void IslandWindowController::watchScreens()
{
    auto *app = qGuiApp;
    if (!app)
        return;
    // A new screen is watched before the refresh, since the preference may now resolve to it.
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watchScreen(screen);
        refreshScreen();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this] { refreshScreen(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { refreshScreen(); });
    // Screens already present emit no screenAdded, so they are hooked up here.
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
}

void IslandWindowController::watchScreen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, [this] { refreshScreen(); });
    // The available area counts as well: notchSize() takes the notch's height from its top edge,
    // so a panel growing from 24 to 32 pixels makes the notch taller though the screen's geometry
    // is unchanged.
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { refreshScreen(); });
}

void IslandWindowController::handlePrepareForSleep(bool start)
{
    // Screens may have come or gone while the machine slept.
    if (!start)
        refreshScreen();
}

namespace {

std::optional<QDBusConnection> &sleepBusOverride()
{
    static std::optional<QDBusConnection> bus;
    return bus;
}

// Reported once per process: every island built without the bus would repeat it.
bool &reportedMissingBus()
{
    static bool reported = false;
    return reported;
}

} // namespace

// Call this before building a controller: the constructor reads the override once, in
// watchSleep().
void IslandWindowController::setSleepBusForTesting(std::optional<QDBusConnection> bus)
{
    sleepBusOverride() = std::move(bus);
    reportedMissingBus() = false;
}

void IslandWindowController::watchSleep()
{
    QDBusConnection bus = sleepBusOverride().value_or(QDBusConnection::systemBus());
    // The slot is looked up by its text at run time, so renaming handlePrepareForSleep() or
    // changing its parameter breaks the connection without a compile error. A failure here leaves
    // the screen signals working.
    const bool connected =
        bus.isConnected()
        && bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                       SLOT(handlePrepareForSleep(bool)));
    if (!connected && !reportedMissingBus()) {
        reportedMissingBus() = true;
        LoggerFactory::logger(QStringLiteral("island"))
            .info(QStringLiteral("System bus unavailable; the island will not follow resume from sleep"));
    }
}

} // namespace quellix
