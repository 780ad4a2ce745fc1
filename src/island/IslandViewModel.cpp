/*
 * Drives the island: which page it shows, whether it is open or closed, and how large its window
 * should be. Clicks, hovers, incident state changes and arriving notifications end in navigate,
 * show, performOpen or performClose, which set page and status through setters that signal real
 * changes and ask the window to expand or collapse. Views report their measured size through
 * updateContentSize, and the size getters combine it with the notch geometry. Timers and the mouse
 * stream reach the model through weak pointers, so create finishes the setup after a shared_ptr
 * owns the model.
 */
#include "island/IslandViewModel.h"

#include "base/AnalyticsEvents.h"
#include "base/DialogHelper.h"
#include "base/DisplayPreference.h"
#include "base/EventMonitors.h"
#include "base/SafeURL.h"
#include "core/EscalationService.h"
#include "design/NoticeBannerView.h"
#include "platform/Dialogs.h"
#include "state/AppWarningManager.h"
#include "state/IncidentState.h"
#include "state/NotificationHandler.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace quellix {

namespace {

// The screen as it is now: a live QScreen's frames replace the ones stored with it.
platform::ScreenInfo liveScreen(const platform::ScreenInfo &info)
{
    // With no live screen behind it, the info comes back with its stored frames unchanged.
    platform::ScreenInfo live = info;
    if (info.screen) {
        live.geometry = info.screen->geometry();
        live.availableGeometry = info.screen->availableGeometry();
    }
    return live;
}

// Drops the fraction rather than rounding, so 412.9 is logged as 412.
QString whole(double value)
{
    return QString::number(static_cast<qint64>(value));
}

// Zero by zero stands for "not measured yet". A default QSizeF is -1 by -1 and would not match,
// which is why resets write {0, 0} explicitly.
bool isZero(QSizeF size)
{
    return size.width() == 0 && size.height() == 0;
}

} // namespace

// The two setup calls and setPresenter cannot move into the constructor: weak_from_this() is empty
// until the shared_ptr exists, and callbacks built from an empty pointer would do nothing.
std::shared_ptr<IslandViewModel> IslandViewModel::create(const platform::ScreenInfo &screen,
                                                         std::shared_ptr<IncidentState> incidentState,
                                                         std::shared_ptr<IncidentRepository> incidentRepository,
                                                         std::shared_ptr<NotificationHandler> notificationHandler,
                                                         std::shared_ptr<AppWarningManager> warningManager,
                                                         std::shared_ptr<TimerSource> timers)
{
    std::shared_ptr<IslandViewModel> model(new IslandViewModel(screen, std::move(incidentState),
                                                               std::move(incidentRepository),
                                                               std::move(notificationHandler),
                                                               std::move(warningManager), std::move(timers)));
    model->setupEventMonitoring();
    model->setupIncidentStateObservation();
    // The model holds the handler strongly, so the handler gets a weak pointer back; two strong
    // ones would keep both alive for good.
    model->m_notificationHandler->setPresenter(std::weak_ptr<NotificationPresenter>(model));
    return model;
}

IslandViewModel::IslandViewModel(const platform::ScreenInfo &screen, std::shared_ptr<IncidentState> incidentState,
                                 std::shared_ptr<IncidentRepository> incidentRepository,
                                 std::shared_ptr<NotificationHandler> notificationHandler,
                                 std::shared_ptr<AppWarningManager> warningManager,
                                 std::shared_ptr<TimerSource> timers)
    : m_incidentState(std::move(incidentState))
    , m_notificationHandler(std::move(notificationHandler))
    , m_incidentRepository(std::move(incidentRepository))
    , m_warningManager(std::move(warningManager))
    , m_timers(std::move(timers))
    , m_log(LoggerFactory::logger(QStringLiteral("island")))
{
    // The app's own dialogs block no window of it (they are modal to no parent), so the
    // island answers clicks while one is open; only a window modal to the whole application
    // would keep them from it.
    hasModalWindow = [] {
        const QWindow *modal = QGuiApplication::modalWindow();
        return modal && modal->modality() == Qt::ApplicationModal;
    };
    // The frames are refreshed first because the geometry and the notch flag are both computed
    // from m_currentScreen.
    m_currentScreen = liveScreen(screen);
    m_geometry = NotchGeometry::forScreen(m_currentScreen);
    m_hasPhysicalNotch = quellix::hasPhysicalNotch(m_currentScreen);
}

IslandViewModel::~IslandViewModel()
{
    if (m_hoverExpandTask)
        m_hoverExpandTask->cancel();
}

// ---- derived values -------------------------------------------------------------------------

ContentType IslandViewModel::homeContentType() const
{
    // The page the island returns to on closing: the pinned incident if there is one, otherwise
    // the list.
    if (const auto &pinned = m_incidentState->pinnedIncident())
        return ContentType::pinning(*pinned);
    return ContentType::incidents();
}

// The window's own answer wins because it can lag behind m_status: during the closing animation
// the status is already closed while the window is still large. Without a receiver, the status is
// all there is to go by.
bool IslandViewModel::windowAppearsCollapsed() const
{
    if (const auto *receiver = intent())
        return receiver->appearsCollapsed();
    return m_status == IslandStatus::closed;
}

bool IslandViewModel::hasAnyIncidentContent() const
{
    return !m_incidentState->incidents().isEmpty() || m_incidentState->pinnedIncident().has_value();
}

std::shared_ptr<EscalationService> IslandViewModel::escalationService() const
{
    return m_notificationHandler->escalationService();
}

void IslandViewModel::setWindowIntent(WindowIntentReceiver *intent, QObject *intentObject)
{
    // The receiver counts only together with its QObject: a null intentObject clears it, whatever
    // intent holds.
    m_intent = intentObject ? intent : nullptr;
    m_intentObject = intentObject;
}

// ---- setters ----------------------------------------------------------------------------------

void IslandViewModel::setStatus(IslandStatus status)
{
    // Repeated calls with the same status stay silent, so performOpen can run on an open island
    // without a second statusChanged.
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void IslandViewModel::setContentType(const ContentType &page)
{
    // An equal page changes nothing the window or the views show.
    if (m_contentType == page)
        return;
    // Stored before the signals so that slots read the new page. The size signal follows because
    // both size getters depend on the page: one on its preferred size, the other on whether it is
    // a pinning page.
    m_contentType = page;
    emit contentTypeChanged();
    emit sizeDidChange();
}

void IslandViewModel::setMeasuredContentSize(QSizeF size)
{
    // Many transitions reset the size to zero; when it is zero already, this keeps them from
    // causing another round of resizing.
    if (m_measuredContentSize == size)
        return;
    m_measuredContentSize = size;
    emit measuredContentSizeChanged();
    emit sizeDidChange();
}

void IslandViewModel::setHoverExpanded(bool value)
{
    if (m_isHoverExpanded == value)
        return;
    m_isHoverExpanded = value;
    emit isHoverExpandedChanged();
}

void IslandViewModel::cancelHoverExpand()
{
    // The member is emptied before the cancel, so a second call finds no handle and does nothing.
    if (const auto task = std::exchange(m_hoverExpandTask, nullptr))
        task->cancel();
}

// ---- transitions ------------------------------------------------------------------------------

void IslandViewModel::navigate(const ContentType &page)
{
    // The old page's measurement must not size the new one. Until the views measure again,
    // effectiveExpandedSize uses the cached size if it belongs to the page, or else passes on zero
    // with the page's preferred size.
    setMeasuredContentSize({0, 0});
    setContentType(page);
}

// Unlike navigate, this stops the notification timers and can open the island. If the window is
// already large, just the page is swapped. A page that is neither a prompt nor an event card,
// arriving while the window is still shrinking, is set without reopening the island.
void IslandViewModel::show(const ContentType &page)
{
    m_notificationHandler->cancelActiveTimers();
    setMeasuredContentSize({0, 0});
    // A prompt or event card that arrives while the island is still closing (closed, window
    // not yet collapsed) opens it again; otherwise it would be set on a closed island and never
    // seen.
    const bool presented = page.kind() == ContentType::Kind::escalationPrompt
        || page.kind() == ContentType::Kind::eventExpanded;
    if (windowAppearsCollapsed() || (presented && m_status == IslandStatus::closed)) {
        // The page first, then the status: a view opens straight onto the arriving page (a
        // prompt is built once, with nothing built for the home page on its way) and measures
        // it; then the window takes the large frame, sized from that measurement, at once: one
        // change of the window's geometry, before the page's first frame is drawn.
        m_presenting = true;
        setContentType(page);
        setStatus(IslandStatus::opened);
        if (auto *receiver = intent())
            receiver->requestExpand();
        // The flag is true while the setters' signals and requestExpand run, and is dropped before
        // pagePresented, so directly connected slots of that signal already see the presentation
        // as finished.
        m_presenting = false;
        emit pagePresented();
        return;
    }
    setContentType(page);
}

void IslandViewModel::performOpen()
{
    // Counts real openings: a call on an open island is not tracked, though the window is still
    // asked to expand. Pages opened by show set the status there and do not pass through this
    // event.
    if (m_status == IslandStatus::closed) {
        const auto &pinned = m_incidentState->pinnedIncident();
        m_log.track(IslandOpened(pinned ? std::optional<QString>(pinned->id) : std::nullopt));
    }
    // The window is asked first, so it has its request before slots of statusChanged run; show
    // does these two steps the other way round.
    if (auto *receiver = intent())
        receiver->requestExpand();
    setStatus(IslandStatus::opened);
}

void IslandViewModel::performClose()
{
    // A prompt closed by a click stops holding back later pages and its time-out ends: it is
    // answered "timeout" only after standing on screen for the whole time-out.
    m_notificationHandler->cancelActiveTimers();
    // Both hover traces go: the flag, so a later pointer exit does not close the island again, and
    // the pending timer, so it does not reopen what was just closed.
    setHoverExpanded(false);
    cancelHoverExpand();
    if (auto *receiver = intent())
        receiver->requestCollapse();
    setStatus(IslandStatus::closed);
    // The page is set without navigate, which would zero the measurement at once. The old size
    // stays in place while the window shrinks, and windowDidCollapse clears it.
    setContentType(homeContentType());
}

// ---- operations -------------------------------------------------------------------------------

void IslandViewModel::open()
{
    performOpen();
}

void IslandViewModel::close()
{
    performClose();
}

void IslandViewModel::selectIncident(const Incident &incident)
{
    // Records the view and then navigates; transitionToIncidentDetail makes the same move without
    // the event.
    m_log.track(IncidentViewed(incident.id));
    navigate(ContentType::incidentDetail(IncidentHeaderInfo(incident)));
}

void IslandViewModel::deselectIncident()
{
    // Goes to the list even when an incident is pinned, unlike homeContentType.
    navigate(ContentType::incidents());
}

void IslandViewModel::expandPinnedIncident()
{
    if (m_contentType.kind() != ContentType::Kind::pinning)
        return;
    // Copied before performOpen, whose signals run other code that may replace m_contentType; the
    // detail page must be built from the incident that was on the bar at the time of the call.
    const Incident pinned = m_contentType.incident();
    performOpen();
    navigate(ContentType::incidentDetail(IncidentHeaderInfo(pinned)));
}

void IslandViewModel::toggleMenu()
{
    m_notificationHandler->cancelActiveTimers();
    // From the menu this leads to the list, and from every other page to the menu. The page from
    // before the menu is not remembered.
    navigate(m_contentType.kind() == ContentType::Kind::menu ? ContentType::incidents() : ContentType::menu());
}

void IslandViewModel::navigateToMenu()
{
    navigate(ContentType::menu());
}

void IslandViewModel::showTerminalSettings()
{
    navigate(ContentType::terminalSettings());
}

void IslandViewModel::showDisplaySelection()
{
    navigate(ContentType::displaySelection());
}

void IslandViewModel::showMCPHelp()
{
    navigate(ContentType::mcpHelp());
}

void IslandViewModel::showUpdateSettings()
{
    navigate(ContentType::updateSettings());
}

void IslandViewModel::showWelcome()
{
    show(ContentType::welcome());
    // With incidents already loaded, the move to the list is scheduled now. Otherwise the
    // observers in setupIncidentStateObservation schedule it when content arrives while the
    // welcome page is still showing.
    if (hasAnyIncidentContent())
        scheduleWelcomeToIncidents();
}

void IslandViewModel::toggleDescription()
{
    // Switches between the short and the full detail page with the same header info; on any other
    // page nothing happens.
    if (m_contentType.kind() == ContentType::Kind::incidentDetail)
        navigate(ContentType::incidentDetailExpanded(m_contentType.headerInfo()));
    else if (m_contentType.kind() == ContentType::Kind::incidentDetailExpanded)
        navigate(ContentType::incidentDetail(m_contentType.headerInfo()));
}

void IslandViewModel::dismissEvent(bool trackDismissal)
{
    if (m_contentType.kind() == ContentType::Kind::escalationPrompt) {
        // The pipeline closes the island once the escalation is cleared.
        if (const auto service = escalationService())
            service->dismiss(m_contentType.escalation());
        return;
    }
    // Must run before performClose, which replaces the page these ids are read from.
    if (trackDismissal && m_contentType.kind() == ContentType::Kind::eventExpanded) {
        m_log.track(EventNotificationDismissed(m_contentType.incident().id, m_contentType.event().id,
                                               m_contentType.event().type.rawValue()));
    }
    m_notificationHandler->clearNotificationState();
    performClose();
}

void IslandViewModel::viewEvent()
{
    if (m_contentType.kind() != ContentType::Kind::eventExpanded)
        return;
    // Copied first, since the incident is still needed after the notification state is cleared.
    // The island stays open and changes from the event card to the detail page.
    const Incident incident = m_contentType.incident();
    m_notificationHandler->clearNotificationState();
    navigate(ContentType::incidentDetail(IncidentHeaderInfo(incident)));
}

void IslandViewModel::dismissTestNotification()
{
    // A late call, made after another page has taken over, must not close that page.
    if (m_contentType.kind() != ContentType::Kind::testNotification)
        return;
    if (onClearTestBanner)
        onClearTestBanner();
    performClose();
}

void IslandViewModel::transitionToIncidentDetail(const Incident &incident)
{
    navigate(ContentType::incidentDetail(IncidentHeaderInfo(incident)));
}

void IslandViewModel::sendTestNotification()
{
    if (!onSendTestNotification)
        return;
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. It takes a weak pointer and its own copy of the callback, so it relies on no
    // reference to a member.
    runTestNotification(weak_from_this(), onSendTestNotification);
}

QCoro::Task<> IslandViewModel::runTestNotification(std::weak_ptr<IslandViewModel> weakSelf,
                                                   std::function<QCoro::Task<TestNotificationOutcome>()> send)
{
    // The model is kept until the outcome has been acted on.
    std::shared_ptr<IslandViewModel> self = weakSelf.lock();
    if (!self)
        co_return;
    // The callback is a by-value parameter and so lives in this coroutine's frame. If it is a
    // coroutine lambda, its captures sit in that object, which has to outlast the awaited task.
    QCoro::Task<TestNotificationOutcome> sending = send();
    const TestNotificationOutcome outcome = co_await std::move(sending);
    // Each payload is read only under its own kinds: notification() for sent, alert() for the
    // muted and already-active cases.
    switch (outcome.kind()) {
    case TestNotificationOutcome::Kind::sent:
        self->show(ContentType::testNotification(*outcome.notification()));
        break;
    case TestNotificationOutcome::Kind::notificationsMuted:
    case TestNotificationOutcome::Kind::existingEscalationActive: {
        const auto alert = *outcome.alert();
        DialogHelper::showInfo(alert.title, alert.message, true);
        break;
    }
    case TestNotificationOutcome::Kind::systemNotificationsDenied:
        self->showNotificationsOffAlert();
        break;
    }
}

void IslandViewModel::showNotificationsOffAlert()
{
    // Desktop notification servers have no per-app switch: the alert points at the desktop's
    // own notification settings, with a button only where there is a known panel to open.
    platform::AlertRequest request;
    request.title = QStringLiteral("Desktop notifications are off");
    request.message = QStringLiteral("You won't see notifications until you enable them for Quellix "
                                     "in your desktop's notification settings.");
    request.style = platform::AlertStyle::informational;
    request.alwaysOnTop = true;
    if (onOpenNotificationSettings)
        request.buttons = {QStringLiteral("Open Settings"), QStringLiteral("Cancel")};
    else
        request.buttons = {QStringLiteral("OK")};
    // The answer comes later, when this model may be gone: it takes what it needs along.
    DialogHelper::openAlert(request, [open = onOpenNotificationSettings](int chosen) {
        // Button 0 means "Open Settings" only when the callback exists. With the single "OK"
        // button, the answer is also 0, but open is empty and nothing runs.
        if (open && chosen == 0)
            open();
    });
}

void IslandViewModel::openNoticeLearnMore()
{
    SafeURL::openWeb(NoticeContent::learnMoreURL());
}

void IslandViewModel::dismissNotice(const PluginNotice &notice)
{
    m_warningManager->dismiss(notice);
}

// ---- presenter ----------------------------------------------------------------------------------

void IslandViewModel::presentEscalation(const Escalation &escalation)
{
    show(ContentType::escalationPrompt(escalation));
}

void IslandViewModel::presentEventNotification(const Incident &incident, const Event &event)
{
    show(ContentType::eventExpanded(incident, event));
}

bool IslandViewModel::isPresentingEscalation(const QString &escalationId) const
{
    // The kind is tested before the escalation is read, since other pages carry none. After
    // performClose the answer is false at once, even while the window is still shrinking.
    return m_status == IslandStatus::opened && m_contentType.kind() == ContentType::Kind::escalationPrompt
        && m_contentType.escalation().id == escalationId;
}

void IslandViewModel::onNotificationDismissed()
{
    performClose();
}

void IslandViewModel::windowDidCollapse()
{
    // Completes performClose once the window is small. m_lastMeasurement is kept, so opening the
    // same page again can start from its previous size.
    setMeasuredContentSize({0, 0});
}

// ---- observation ------------------------------------------------------------------------------

void IslandViewModel::setupIncidentStateObservation()
{
    IncidentState *store = m_incidentState.get();
    // Capturing this is enough here because the model is also the context object of the
    // connections, and Qt drops them when it is destroyed.
    const auto announce = [this] { emit changed(); };
    for (const auto signal : {&IncidentState::pinnedIncidentChanged, &IncidentState::pinnedIncidentEventsChanged,
                              &IncidentState::statusStatesChanged, &IncidentState::availableStatusesChanged,
                              &IncidentState::collapsedStatusIdsChanged, &IncidentState::isLoadingIncidentsChanged,
                              &IncidentState::hasIncidentsErrorChanged, &IncidentState::searchQueryChanged,
                              &IncidentState::selectedFilterChanged, &IncidentState::availableTeamsChanged,
                              &IncidentState::isLoadingTeamsChanged, &IncidentState::featureAccessChanged})
        connect(store, signal, this, announce);

    if (m_warningManager) {
        connect(m_warningManager.get(), &AppWarningManager::activeNoticesChanged, this, [this] {
            // The live size was taken with the earlier set of notices. Zeroing it sends
            // effectiveExpandedSize back to the cached or preferred size until the views measure
            // again.
            setMeasuredContentSize({0, 0});
            emit changed();
        });
    }

    // Follows the pin only while the window is small, so a page someone is reading is not
    // replaced. A new pin takes over the collapsed page whatever it was; after unpinning, a
    // pinning page falls back to home, which is then the list.
    connect(store, &IncidentState::pinnedIncidentChanged, this, [this] {
        if (!windowAppearsCollapsed())
            return;
        if (const auto &pinned = m_incidentState->pinnedIncident())
            navigate(ContentType::pinning(*pinned));
        else if (m_contentType.kind() == ContentType::Kind::pinning)
            navigate(homeContentType());
    });

    // Covers content that arrives after showWelcome found none. On a pin change this runs last,
    // since Qt calls slots in the order they were connected: if the handler above has already
    // moved to the pinning page, nothing is scheduled.
    const auto leaveWelcome = [this] {
        if (m_contentType.kind() == ContentType::Kind::welcome && hasAnyIncidentContent())
            scheduleWelcomeToIncidents();
    };
    connect(store, &IncidentState::statusStatesChanged, this, leaveWelcome);
    connect(store, &IncidentState::pinnedIncidentChanged, this, leaveWelcome);
}

void IslandViewModel::scheduleWelcomeToIncidents()
{
    // Earlier blocks are not cancelled: each checks the page again when it runs.
    m_timers->singleShot(kWelcomeToIncidentsDelay, [weak = weak_from_this()] {
        const auto self = weak.lock();
        // With two timers pending, the first moves to the list and the second finds that page and
        // does nothing.
        if (self && self->m_contentType.kind() == ContentType::Kind::welcome)
            self->navigate(ContentType::incidents());
    });
}

// ---- sizing -----------------------------------------------------------------------------------

QSizeF IslandViewModel::effectiveCollapsedSize() const
{
    // Although this getter is const, the call can replace the geometry and emit geometryChanged
    // before the size is computed.
    refreshGeometryIfNeeded();
    return IslandSizeCalculator(m_geometry.deviceNotchRect.size()).collapsedSize(m_contentType.isPinning());
}

// Picks the best known size of the page: the live measurement, then the cached one if it was taken
// on an equal page, then zero, which leaves the calculator with the preferred size. For example,
// if the menu was last measured at 360x280 and navigate has just zeroed the live size, returning
// to the menu yields 360x280 from the cache.
QSizeF IslandViewModel::effectiveExpandedSize() const
{
    refreshGeometryIfNeeded();
    QSizeF measured(0, 0);
    QString source = QStringLiteral("fallback");
    if (!isZero(m_measuredContentSize)) {
        measured = m_measuredContentSize;
        source = QStringLiteral("live");
    } else if (m_lastMeasurement && m_lastMeasurement->first == m_contentType) {
        measured = m_lastMeasurement->second;
        source = QStringLiteral("cache");
    }
    const double notchHeight = m_geometry.deviceNotchRect.height();
    const QSizeF result = IslandSizeCalculator(m_geometry.deviceNotchRect.size())
                              .expandedSize(measured, m_contentType.preferredSize());
    m_log.debug(QStringLiteral("[SIZE] effectiveExpanded: src=") + source + QStringLiteral(" measured=")
                + whole(measured.height()) + QStringLiteral("h result=") + whole(result.height())
                + QStringLiteral("h notch=") + whole(notchHeight) + QStringLiteral(" content=")
                + describe(m_contentType));
    return result;
}

// Returns the connection so the caller can disconnect early; otherwise it ends when either the
// model or the context object is destroyed.
QMetaObject::Connection IslandViewModel::connectSizeDidChange(QObject *context, std::function<void()> handler)
{
    return connect(this, &IslandViewModel::sizeDidChange, context, std::move(handler));
}

void IslandViewModel::updateContentSize(QSizeF size)
{
    // A view may still report a size after closing has begun. Taking it would overwrite the reset
    // and pair the size with the home page that performClose has set.
    if (m_status != IslandStatus::opened) {
        m_log.debug(QStringLiteral("[SIZE] updateContentSize REJECTED: status=") + QStringLiteral("closed")
                    + QStringLiteral(" size=") + whole(size.width()) + QStringLiteral("x") + whole(size.height()));
        return;
    }
    m_log.debug(QStringLiteral("[SIZE] updateContentSize: ") + whole(size.width()) + QStringLiteral("x")
                + whole(size.height()) + QStringLiteral(" content=") + describe(m_contentType));
    // Cached before the setter, whose signals lead to size queries. One entry is kept: measuring
    // the list and then the menu leaves just the menu's size.
    m_lastMeasurement = std::make_pair(m_contentType, size);
    setMeasuredContentSize(size);
}

// Also forgets the cached size, unlike navigate and windowDidCollapse, so until the next
// measurement the page is sized from its preferred size.
void IslandViewModel::resetMeasuredContentSize()
{
    setMeasuredContentSize({0, 0});
    m_lastMeasurement.reset();
}

void IslandViewModel::updateGeometry(const platform::ScreenInfo &screen)
{
    m_currentScreen = liveScreen(screen);
    const NotchGeometry geometry = NotchGeometry::forScreen(m_currentScreen);
    // The screen and the notch flag are refreshed even if the geometry turns out equal; the signal
    // is sent only for a changed geometry.
    m_hasPhysicalNotch = quellix::hasPhysicalNotch(m_currentScreen);
    if (geometry == m_geometry)
        return;
    // Stored before the signal, so a slot that asks for a size works with the new geometry.
    m_geometry = geometry;
    emit geometryChanged();
}

void IslandViewModel::refreshGeometryIfNeeded() const
{
    const platform::ScreenInfo live = liveScreen(m_currentScreen);
    // A quick test made on each size query. It compares the notch height and the top edge of the
    // screen; other changes reach the model through updateGeometry.
    if (m_geometry.deviceNotchRect.height() == notchSize(live).height()
        && m_geometry.screenRect.top() == QRectF(live.geometry).top())
        return;
    // Lets the const size getters bring the geometry up to date. The cast is valid because create
    // builds the model as a non-const object.
    const_cast<IslandViewModel *>(this)->updateGeometry(live);
}

QString IslandViewModel::describe(const ContentType &contentType)
{
    // There is no default label, so a compiler that checks enum switches can point out a newly
    // added kind. Each case reads just the payload its own kind carries.
    switch (contentType.kind()) {
    case ContentType::Kind::incidentDetail: return QStringLiteral("incidentDetail(") + contentType.headerInfo().id + u')';
    case ContentType::Kind::incidentDetailExpanded:
        return QStringLiteral("incidentDetailExpanded(") + contentType.headerInfo().id + u')';
    case ContentType::Kind::escalationPrompt:
        return QStringLiteral("escalationPrompt(") + contentType.escalation().id + u')';
    case ContentType::Kind::testNotification: return QStringLiteral("testNotification");
    case ContentType::Kind::eventExpanded: return QStringLiteral("eventExpanded(") + contentType.event().id + u')';
    case ContentType::Kind::pinning: return QStringLiteral("pinning(") + contentType.incident().id + u')';
    case ContentType::Kind::incidents: return QStringLiteral("incidents");
    case ContentType::Kind::menu: return QStringLiteral("menu");
    case ContentType::Kind::terminalSettings: return QStringLiteral("terminalSettings");
    case ContentType::Kind::displaySelection: return QStringLiteral("displaySelection");
    case ContentType::Kind::mcpHelp: return QStringLiteral("mcpHelp");
    case ContentType::Kind::updateSettings: return QStringLiteral("updateSettings");
    case ContentType::Kind::welcome: return QStringLiteral("welcome");
    }
    return {};
}

// ---- pointer ----------------------------------------------------------------------------------

void IslandViewModel::setupEventMonitoring()
{
    // The process-wide mouse-down stream (global and local presses), which the island starts
    // once when it is built. A press in one of our windows reaches its widgets after this
    // handler: remember the window of one that opened or closed the island, so it does not
    // also act on what moved under it.
    connect(&EventMonitors::shared(), &EventMonitors::mouseDown, this,
            [weak = weak_from_this()](const platform::PointerEvent &event) {
                // The locked pointer keeps the model alive for the whole handler, even if a slot
                // triggered by the press releases the last other owner.
                const auto self = weak.lock();
                // A press in one of the app's dialogs (the folder chooser the workspace page
                // opened, an alert) is not a click away from the island: the island stays as it is.
                if (!self || platform::Dialogs::isDialogWindow(event.window))
                    return;
                const IslandStatus before = self->m_status;
                self->handleMouseDown();
                // A press that changes nothing also overwrites the member, so an older press
                // cannot linger. For example, a press on the closed notch turns closed into opened
                // and its window is stored; the next press inside the open page stores null.
                self->m_statusChangingPress = self->m_status != before ? event.window : nullptr;
            });
}

// Can be claimed once: whichever window asks, the stored press is cleared, so a second call
// returns false. A null window never matches, even when nothing is stored.
bool IslandViewModel::takeStatusChangingPress(const QWindow *window)
{
    const bool taken = window && m_statusChangingPress == window;
    m_statusChangingPress = nullptr;
    return taken;
}

void IslandViewModel::handlePinBarHover(bool isOver)
{
    if (isOver) {
        if (m_status != IslandStatus::closed || m_contentType.kind() != ContentType::Kind::pinning)
            return;
        // A newer hover replaces the handle; the older timer still checks the state when it fires.
        m_hoverExpandTask = m_timers->singleShot(kHoverExpandDelay, [weak = weak_from_this()] {
            const auto self = weak.lock();
            // Checked again because a click may have opened the island or the pin may have gone
            // during the delay.
            if (!self || self->m_status != IslandStatus::closed
                || self->m_contentType.kind() != ContentType::Kind::pinning)
                return;
            // Set before the expansion, so slots of the status and page signals already see that a
            // hover caused it.
            self->setHoverExpanded(true);
            self->expandPinnedIncident();
        });
        return;
    }
    cancelHoverExpand();
    // Leaving the bar closes only an island that hovering opened; one opened by a click has the
    // flag unset and stays. If the timer has not fired yet, cancelling it is all that is needed.
    if (m_isHoverExpanded) {
        setHoverExpanded(false);
        performClose();
    }
}

// Decides what a press means from the status and the page. The order of the tests matters: each
// early return shields its case from the general rule at the end, that a press outside an open
// island closes it.
void IslandViewModel::handleMouseDown()
{
    if (hasModalWindow && hasModalWindow())
        return;
    const QPointF point = platform::PointerSource::instance().cursorPosition();
    const NotchGeometry &geometry = m_geometry;
    // Read once at the start, so the tests below judge the page the press landed on.
    const auto kind = m_contentType.kind();

    if (m_status == IslandStatus::opened) {
        if (kind == ContentType::Kind::escalationPrompt) {
            // A prompt survives presses elsewhere; a press on the notch hides it without answering
            // it.
            if (geometry.isPointInNotch(point, true))
                performClose();
            return;
        }
        // An event card ignores presses here, inside or outside; it goes through calls such as
        // dismissEvent, viewEvent or onNotificationDismissed.
        if (kind == ContentType::Kind::eventExpanded)
            return;
        const QRectF frame = windowFrame();
        // A press inside turns a hover opening into a lasting one: with the flag cleared, the
        // pointer leaving the bar no longer closes the island. This comes before the notch test,
        // so the first press within the frame keeps the island open even on the notch.
        if (m_isHoverExpanded && halfOpenContains(frame, point)) {
            setHoverExpanded(false);
            return;
        }
        if (geometry.isPointInNotch(point, false)) {
            performClose();
            return;
        }
        const bool dropdownOpen = !m_dropdownFrameInWindow.isNull();
        // With a drop-down open, the window's frame is not used as the boundary: a press counts as
        // inside only on the panel or on the drop-down itself. This needs a known panel size;
        // while that is still zero, the next test leaves the island open.
        if (dropdownOpen && !isZero(m_notchSizeForHitTest) && !isPointInOpenDropdownShapes(point, frame)) {
            performClose();
            return;
        }
        if (dropdownOpen)
            return;
        // The frame is narrowed on both sides, not in height. If the inset were 20 and the frame
        // ran from x = 100 to 500, a press at x = 110 would close the island and one at 130 would
        // not.
        if (halfOpenContains(frame.adjusted(kWindowSideInset, 0, -kWindowSideInset, 0), point))
            return;
        performClose();
        return;
    }

    if (kind == ContentType::Kind::pinning) {
        if (!geometry.isPointInBar(point, kPinnedBarWidth))
            return;
        // The trailing part of the bar is reserved for its icons, so a press there does not expand
        // the incident.
        if (!geometry.isPointInBarTrailing(point, kPinnedBarWidth, kPinnedBarIconCount))
            expandPinnedIncident();
        return;
    }
    if (geometry.isPointInNotch(point, true))
        performOpen();
}

bool IslandViewModel::isPointInOpenDropdownShapes(QPointF point, const QRectF &panelFrame) const
{
    // The press comes in the same coordinates as the panel's frame, while both shapes are relative
    // to the window's top-left corner. With a frame at left 400, top 0, a press at (450, 30) is
    // tested as (50, 30).
    const QPointF inWindow(point.x() - panelFrame.left(), point.y() - panelFrame.top());
    return halfOpenContains(QRectF(QPointF(0, 0), m_notchSizeForHitTest), inWindow)
        || halfOpenContains(m_dropdownFrameInWindow, inWindow);
}

} // namespace quellix
