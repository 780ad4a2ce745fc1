/*
 * Drives the window through its phases and keeps its frame in step. Requests and timer shots meet
 * in transition(), which places the window, stores the phase, tells listeners and starts the next
 * timer. A full round trip is collapsed, expanding for 470 ms, expanded until a collapse is
 * requested, then collapsing for 500 ms. Size and phase changes also queue a later frame update,
 * computed from the phase and sizes current at that time. configure() has to supply the window,
 * size provider and screen function before any frame can be placed.
 */
#include "island/WindowPhaseController.h"

#include "island/NotchGeometry.h"

namespace quellix {

WindowPhaseController::WindowPhaseController(std::shared_ptr<TimerSource> timers, QObject *parent)
    : QObject(parent)
    , m_log(LoggerFactory::logger(QStringLiteral("window")))
    , m_timers(std::move(timers))
{
}

WindowPhaseController::~WindowPhaseController()
{
    cancelAutoTransition();
}

void WindowPhaseController::configure(WindowFrameTarget *window, QObject *windowObject,
                                      WindowSizeProvider *sizeProvider, QObject *sizeProviderObject,
                                      ScreenFunction getScreen)
{
    m_window = window;
    m_windowObject = windowObject;
    m_sizeProvider = sizeProvider;
    m_sizeProviderObject = sizeProviderObject;
    m_getScreen = std::move(getScreen);
    // Comes last because it subscribes to the provider stored just above. Calling configure()
    // again replaces the earlier subscriptions.
    setupFrameObservation();
}

void WindowPhaseController::setObserver(WindowPhaseObserver *observer, QObject *observerObject)
{
    m_observer = observer;
    m_observerObject = observerObject;
}

// Turns a running collapse around at once, as transition() cancels its timer. While already
// expanding, it only withdraws a collapse that was waiting for the expansion to end.
void WindowPhaseController::requestExpand()
{
    switch (m_phase) {
    case WindowPhase::collapsed:
    case WindowPhase::collapsing:
        transition(WindowPhase::expanding);
        break;
    case WindowPhase::expanding:
        m_pendingCollapseAfterExpand = false;
        break;
    case WindowPhase::expanded:
        break;
    }
}

void WindowPhaseController::requestCollapse()
{
    switch (m_phase) {
    case WindowPhase::expanded:
        transition(WindowPhase::collapsing);
        break;
    case WindowPhase::expanding:
        // The expansion is not cut short; the timer callback reads this flag. With a request 100
        // ms into expanding, the window still reaches expanded at 470 ms, starts collapsing right
        // away and is collapsed at about 970 ms.
        m_pendingCollapseAfterExpand = true;
        break;
    case WindowPhase::collapsed:
    case WindowPhase::collapsing:
        break;
    }
}

void WindowPhaseController::handleScreenChange()
{
    WindowSizeProvider *provider = m_sizeProviderObject ? m_sizeProvider : nullptr;
    if (!provider || !m_getScreen)
        return;
    // The provider hears of the screen first, so its sizes can follow before the frame is computed
    // from them.
    if (const auto screen = m_getScreen())
        provider->screenDidChange(*screen);
    updateFrameIfNeeded();
}

void WindowPhaseController::transition(WindowPhase target)
{
    const QString arrow = QStringLiteral(" \u2192 ");
    // A refused move leaves phase, frame and timer as they were and emits nothing.
    if (!WindowPhases::canTransition(m_phase, target)) {
        m_log.debug(QStringLiteral("[WindowFSM] Invalid transition: ") + WindowPhases::name(m_phase) + arrow
                    + WindowPhases::name(target));
        return;
    }
    // Without this, the 500 ms timer of a collapse that was turned back would still fire during
    // the new expansion.
    if (WindowPhases::shouldCancelTimerOnExit(m_phase))
        cancelAutoTransition();
    // The frame is computed for the target while m_phase still holds the old phase, so listeners
    // to phaseChanged find the window already placed.
    updateFrameForTargetPhase(target);
    const WindowPhase previous = m_phase;
    m_phase = target;
    emit phaseChanged(m_phase);
    m_log.debug(QStringLiteral("[WindowFSM] ") + WindowPhases::name(previous) + arrow + WindowPhases::name(target));
    notifyObserver(previous, target);
    // Goes by m_phase, not by `target`: if an observer requested another move from its callback,
    // the timer is set for the phase that move led to.
    scheduleAutoTransition();
}

void WindowPhaseController::cancelAutoTransition()
{
    if (m_autoTransition) {
        m_autoTransition->cancel();
        m_autoTransition.reset();
    }
}

void WindowPhaseController::scheduleAutoTransition()
{
    cancelAutoTransition();
    // Collapsed and expanded have no delay, so for them the method does no more than clear the old
    // timer.
    const auto delay = WindowPhases::autoTransitionDelay(m_phase);
    const auto target = WindowPhases::autoTransitionTarget(m_phase);
    if (!delay || !target)
        return;
    QPointer<WindowPhaseController> self(this);
    const WindowPhase to = *target;
    m_autoTransition = m_timers->singleShot(*delay, [self, to] {
        if (!self)
            return;
        // The shot has fired, so its handle is dropped before transition() looks for a timer to
        // cancel.
        self->m_autoTransition.reset();
        if (self->m_phase == WindowPhase::expanding && self->m_pendingCollapseAfterExpand) {
            self->m_pendingCollapseAfterExpand = false;
            // Passes through expanded because that is the path the observer hears about: it is
            // told the window became interactive before the collapse begins.
            self->transition(WindowPhase::expanded);
            if (self)
                self->transition(WindowPhase::collapsing);
            return;
        }
        self->transition(to);
    });
}

// Reports arrivals only. Turning back from collapsing to expanding calls neither method, since the
// window was neither interactive nor fully collapsed.
void WindowPhaseController::notifyObserver(WindowPhase previous, WindowPhase current)
{
    WindowPhaseObserver *observer = m_observerObject ? m_observer : nullptr;
    if (!observer)
        return;
    if (!WindowPhases::isInteractive(previous) && WindowPhases::isInteractive(current))
        observer->windowDidBecomeInteractive();
    if (previous != WindowPhase::collapsed && current == WindowPhase::collapsed)
        observer->windowDidCollapse();
}

std::optional<QRectF> WindowPhaseController::frameFor(WindowPhase phase, double *notchHeight, double *screenHeight) const
{
    // The raw interface pointer counts only while the QObject tracked beside it is alive.
    WindowSizeProvider *provider = m_sizeProviderObject ? m_sizeProvider : nullptr;
    if (!m_windowObject || !m_window || !provider || !m_getScreen)
        return std::nullopt;
    const auto screen = m_getScreen();
    if (!screen)
        return std::nullopt;
    // The two out parameters are optional and are written only when a frame is returned.
    const double notch = notchSize(*screen).height();
    if (notchHeight)
        *notchHeight = notch;
    if (screenHeight)
        *screenHeight = screen->geometry.height();
    return WindowFrameCalculator::calculateFrame(WindowPhases::needsExpandedFrame(phase),
                                                 provider->effectiveExpandedSize(),
                                                 provider->effectiveCollapsedSize(), QRectF(screen->geometry), notch);
}

void WindowPhaseController::updateFrameIfNeeded()
{
    double notch = 0, screenHeight = 0;
    const auto frame = frameFor(m_phase, &notch, &screenHeight);
    if (!frame)
        return;
    const QRectF current = m_window->frame();
    // A change of position alone does not count as animated, nor does any change outside the
    // collapsed phase.
    const bool animate = m_phase == WindowPhase::collapsed && current.size() != frame->size();
    m_log.debug(QStringLiteral("[FRAME] phase=%1 old=%2h new=%3h notch=%4 screenH=%5")
                    .arg(WindowPhases::name(m_phase))
                    .arg(static_cast<qint64>(current.height()))
                    .arg(static_cast<qint64>(frame->height()))
                    .arg(static_cast<qint64>(notch))
                    .arg(static_cast<qint64>(screenHeight)));
    m_window->setFrame(*frame, animate);
}

void WindowPhaseController::updateFrameForTargetPhase(WindowPhase target)
{
    if (const auto frame = frameFor(target, nullptr, nullptr))
        m_window->setFrame(*frame, false);
}

void WindowPhaseController::setupFrameObservation()
{
    // Dropping the old connections first keeps a repeated configure() from handling each change
    // twice.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    WindowSizeProvider *provider = m_sizeProviderObject ? m_sizeProvider : nullptr;
    if (!provider)
        return;
    // Both observations run after the change has been stored, on a later turn of the loop.
    QPointer<WindowPhaseController> self(this);
    m_connections.append(provider->connectSizeDidChange(this, [self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                // Size changes are passed over during a collapse; the move to collapsed computes
                // the frame from the sizes of that moment.
                if (self && self->m_phase != WindowPhase::collapsing)
                    self->updateFrameIfNeeded();
            },
            Qt::QueuedConnection);
    }));
    m_connections.append(connect(this, &WindowPhaseController::phaseChanged, this,
                                 [this](WindowPhase) { updateFrameIfNeeded(); }, Qt::QueuedConnection));
}

} // namespace quellix
