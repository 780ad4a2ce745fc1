#pragma once

#include "base/LoggerFactory.h"
#include "base/TimerSource.h"
#include "island/ContentType.h"
#include "island/NotchGeometry.h"
#include "island/WindowPhaseController.h"
#include "platform/PointerSource.h"
#include "platform/Screens.h"
#include "state/NotificationPresenter.h"
#include "state/TestNotificationOutcome.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

namespace quellix {

class AppWarningManager;
class EscalationService;
class IncidentRepository;
class IncidentState;
class NotificationHandler;
struct PluginNotice;

// The island's model: what it shows (`contentType`), whether it is open (`status`), how large
// it must be, and what a click or hover does. It presents for the island's notification
// handler, asks the phase machine to expand or collapse, and hears when the window collapsed.
// Main thread only; own it with std::shared_ptr (the handler holds it weakly).
class IslandViewModel final : public QObject,
                              public WindowSizeProvider,
                              public WindowPhaseObserver,
                              public NotificationPresenter,
                              public std::enable_shared_from_this<IslandViewModel> {
    Q_OBJECT

public:
    static constexpr double kPinnedBarWidth = 440;
    static constexpr int kPinnedBarIconCount = 3;
    static constexpr double kWindowSideInset = 19;
    static constexpr std::chrono::milliseconds kHoverExpandDelay{300};
    static constexpr std::chrono::milliseconds kWelcomeToIncidentsDelay{2500};

    static std::shared_ptr<IslandViewModel> create(const platform::ScreenInfo &screen,
                                                   std::shared_ptr<IncidentState> incidentState,
                                                   std::shared_ptr<IncidentRepository> incidentRepository,
                                                   std::shared_ptr<NotificationHandler> notificationHandler,
                                                   std::shared_ptr<AppWarningManager> warningManager,
                                                   std::shared_ptr<TimerSource> timers = TimerSource::system());
    ~IslandViewModel() override;

    // ---- state ---------------------------------------------------------------------------
    IslandStatus status() const { return m_status; }
    const ContentType &contentType() const { return m_contentType; }
    QSizeF measuredContentSize() const { return m_measuredContentSize; }
    const NotchGeometry &geometry() const { return m_geometry; }
    bool hasPhysicalNotch() const { return m_hasPhysicalNotch; }
    const platform::ScreenInfo &currentScreen() const { return m_currentScreen; }
    bool isHoverExpanded() const { return m_isHoverExpanded; }
    bool hasPendingHoverExpand() const { return m_hoverExpandTask != nullptr; }
    const std::optional<std::pair<ContentType, QSizeF>> &lastMeasurement() const { return m_lastMeasurement; }

    // Inside show(): the page is set and the island opened, the window's frame follows last.
    bool isPresenting() const { return m_presenting; }
    ContentType homeContentType() const;
    bool windowAppearsCollapsed() const;
    bool hasAnyIncidentContent() const;

    const std::shared_ptr<IncidentState> &incidentState() const { return m_incidentState; }
    const std::shared_ptr<IncidentRepository> &incidentRepository() const { return m_incidentRepository; }
    const std::shared_ptr<NotificationHandler> &notificationHandler() const { return m_notificationHandler; }
    const std::shared_ptr<AppWarningManager> &warningManager() const { return m_warningManager; }
    const std::shared_ptr<TimerSource> &timers() const { return m_timers; }
    std::shared_ptr<EscalationService> escalationService() const;

    // ---- wiring (set by the window controller and the application) -------------------------
    // Held weakly through `intentObject`, which must be the receiver's QObject.
    void setWindowIntent(WindowIntentReceiver *intent, QObject *intentObject);
    std::function<QRectF()> windowFrameProvider;
    std::function<void()> onSwitchToMenuBar;
    std::function<void(const platform::ScreenInfo &)> onMoveToScreen;
    std::function<QCoro::Task<TestNotificationOutcome>()> onSendTestNotification;
    std::function<void()> onClearTestBanner;
    // Opens the desktop's notification settings; unset where the desktop has no known panel
    // (the alert then offers no "Open Settings" button).
    std::function<void()> onOpenNotificationSettings;
    // True while a window modal to the whole application is open; clicks are then ignored.
    std::function<bool()> hasModalWindow;

    // Written by the root view and the dropdown overlays.
    void setNotchSizeForHitTest(QSizeF size) { m_notchSizeForHitTest = size; }
    QSizeF notchSizeForHitTest() const { return m_notchSizeForHitTest; }
    void setDropdownFrameInWindow(QRectF frame) { m_dropdownFrameInWindow = frame; }
    QRectF dropdownFrameInWindow() const { return m_dropdownFrameInWindow; }

    // ---- navigation ----------------------------------------------------------------------
    void open();
    void close();
    void selectIncident(const Incident &incident);
    void deselectIncident();
    void expandPinnedIncident();
    void toggleMenu();
    void navigateToMenu();
    void showTerminalSettings();
    void showDisplaySelection();
    void showMCPHelp();
    void showUpdateSettings();
    void showWelcome();
    void toggleDescription();
    void dismissEvent(bool trackDismissal);
    void viewEvent();
    void dismissTestNotification();
    void sendTestNotification();
    void openNoticeLearnMore();
    void dismissNotice(const PluginNotice &notice);

    // ---- NotificationPresenter -------------------------------------------------------------
    bool appearsCollapsed() const override { return windowAppearsCollapsed(); }
    // Open on that escalation's prompt; a notch click or another page takes it off screen.
    bool isPresentingEscalation(const QString &escalationId) const override;
    void presentEscalation(const Escalation &escalation) override;
    void presentEventNotification(const Incident &incident, const Event &event) override;
    void transitionToIncidentDetail(const Incident &incident) override;
    void onNotificationDismissed() override;

    // ---- WindowPhaseObserver ---------------------------------------------------------------
    void windowDidCollapse() override;
    void windowDidBecomeInteractive() override {}

    // ---- WindowSizeProvider ----------------------------------------------------------------
    QSizeF effectiveCollapsedSize() const override;
    QSizeF effectiveExpandedSize() const override;
    QMetaObject::Connection connectSizeDidChange(QObject *context, std::function<void()> handler) override;
    void screenDidChange(const platform::ScreenInfo &screen) override { updateGeometry(screen); }

    // ---- sizing, geometry and pointer ------------------------------------------------------
    void updateContentSize(QSizeF size);
    void resetMeasuredContentSize();
    void updateGeometry(const platform::ScreenInfo &screen);
    void handlePinBarHover(bool isOver);
    void handleMouseDown();
    // Whether the last left press that one of the app's windows received was the one that
    // opened or closed the island, in `window`; answered once per press. The root view keeps
    // such a press and its release from the widgets the change put under the pointer.
    bool takeStatusChangingPress(const QWindow *window);
    bool isPointInOpenDropdownShapes(QPointF point, const QRectF &panelFrame) const;

    // The page's name as written in log lines.
    static QString describe(const ContentType &contentType);

signals:
    void statusChanged();
    void contentTypeChanged();
    void measuredContentSizeChanged();
    void geometryChanged();
    void isHoverExpandedChanged();
    // The page or the measured size changed: the window's frame may have to follow.
    void sizeDidChange();
    // Something the island's views read changed (the store or the notices).
    void changed();
    // A page that opened the island is set and the window has its frame: the view draws now.
    void pagePresented();

private:

    IslandViewModel(const platform::ScreenInfo &screen, std::shared_ptr<IncidentState> incidentState,
                    std::shared_ptr<IncidentRepository> incidentRepository,
                    std::shared_ptr<NotificationHandler> notificationHandler,
                    std::shared_ptr<AppWarningManager> warningManager, std::shared_ptr<TimerSource> timers);

    void navigate(const ContentType &page);
    void show(const ContentType &page);
    void performOpen();
    void performClose();

    void setStatus(IslandStatus status);
    void setContentType(const ContentType &page);
    void setMeasuredContentSize(QSizeF size);
    void setHoverExpanded(bool value);
    void cancelHoverExpand();

    void setupEventMonitoring();
    void setupIncidentStateObservation();
    void scheduleWelcomeToIncidents();
    void refreshGeometryIfNeeded() const;
    WindowIntentReceiver *intent() const { return m_intentObject ? m_intent : nullptr; }
    QRectF windowFrame() const { return windowFrameProvider ? windowFrameProvider() : QRectF(); }
    void showNotificationsOffAlert();
    static QCoro::Task<> runTestNotification(std::weak_ptr<IslandViewModel> weakSelf,
                                             std::function<QCoro::Task<TestNotificationOutcome>()> send);

    IslandStatus m_status = IslandStatus::closed;
    ContentType m_contentType = ContentType::incidents();
    QSizeF m_measuredContentSize{0, 0};
    WindowIntentReceiver *m_intent = nullptr;
    QPointer<QObject> m_intentObject;
    std::shared_ptr<IncidentState> m_incidentState;
    std::shared_ptr<NotificationHandler> m_notificationHandler;
    std::shared_ptr<IncidentRepository> m_incidentRepository;
    std::shared_ptr<AppWarningManager> m_warningManager;
    // Refreshed lazily when a size is read, hence mutable.
    mutable NotchGeometry m_geometry;
    mutable bool m_hasPhysicalNotch = false;
    mutable platform::ScreenInfo m_currentScreen;
    bool m_isHoverExpanded = false;
    bool m_presenting = false;
    std::shared_ptr<TimerHandle> m_hoverExpandTask;
    std::optional<std::pair<ContentType, QSizeF>> m_lastMeasurement;
    QSizeF m_notchSizeForHitTest{0, 0};
    QRectF m_dropdownFrameInWindow;
    std::shared_ptr<TimerSource> m_timers;
    QPointer<QWindow> m_statusChangingPress;
    OLogger m_log;
};

} // namespace quellix
