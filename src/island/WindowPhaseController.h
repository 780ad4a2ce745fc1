#pragma once

#include "base/LoggerFactory.h"
#include "base/TimerSource.h"
#include "island/WindowPhase.h"
#include "platform/Screens.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

namespace quellix {

// What the view model asks of the phase machine.
class WindowIntentReceiver {
public:
    virtual ~WindowIntentReceiver() = default;
    virtual void requestExpand() = 0;
    virtual void requestCollapse() = 0;
    virtual bool appearsCollapsed() const = 0;
};

// Supplies the island's sizes and tells when they change.
class WindowSizeProvider {
public:
    virtual ~WindowSizeProvider() = default;
    virtual QSizeF effectiveCollapsedSize() const = 0;
    virtual QSizeF effectiveExpandedSize() const = 0;
    // Calls `handler` (in `context`'s thread) whenever either size may have changed.
    virtual QMetaObject::Connection connectSizeDidChange(QObject *context, std::function<void()> handler) = 0;
    virtual void screenDidChange(const platform::ScreenInfo &screen) = 0;
};

// Hears when the island has fully collapsed or become interactive.
class WindowPhaseObserver {
public:
    virtual ~WindowPhaseObserver() = default;
    virtual void windowDidCollapse() = 0;
    virtual void windowDidBecomeInteractive() = 0;
};

// The window whose frame the machine places. A top-level window's geometry is set at once;
// `animate` only says whether the change is one the Part would animate.
class WindowFrameTarget {
public:
    virtual ~WindowFrameTarget() = default;
    virtual QRectF frame() const = 0;
    virtual void setFrame(const QRectF &frame, bool animate) = 0;
};

// The island's four-phase state machine: moves between phases on request, ends the two
// transitional phases by timer, and places the window for every phase. Main thread only.
class WindowPhaseController final : public QObject, public WindowIntentReceiver {
    Q_OBJECT
    Q_PROPERTY(int phase READ phaseValue NOTIFY phaseChanged)

public:
    using ScreenFunction = std::function<std::optional<platform::ScreenInfo>()>;

    explicit WindowPhaseController(std::shared_ptr<TimerSource> timers = TimerSource::system(),
                                   QObject *parent = nullptr);
    ~WindowPhaseController() override;

    WindowPhase phase() const { return m_phase; }
    int phaseValue() const { return static_cast<int>(m_phase); }

    // Objects are held weakly: each must be a QObject (or null), and the machine stops
    // using one once it is destroyed.
    void configure(WindowFrameTarget *window, QObject *windowObject, WindowSizeProvider *sizeProvider,
                   QObject *sizeProviderObject, ScreenFunction getScreen);
    void setObserver(WindowPhaseObserver *observer, QObject *observerObject);

    void requestExpand() override;
    void requestCollapse() override;
    bool appearsCollapsed() const override { return WindowPhases::appearsCollapsed(m_phase); }

    void handleScreenChange();

    bool pendingCollapseAfterExpand() const { return m_pendingCollapseAfterExpand; }
    bool hasPendingAutoTransition() const { return m_autoTransition != nullptr; }

signals:
    void phaseChanged(quellix::WindowPhase phase);

private:
    void transition(WindowPhase target);
    void cancelAutoTransition();
    void scheduleAutoTransition();
    void notifyObserver(WindowPhase previous, WindowPhase current);
    void updateFrameIfNeeded();
    void updateFrameForTargetPhase(WindowPhase target);
    std::optional<QRectF> frameFor(WindowPhase phase, double *notchHeight, double *screenHeight) const;
    void setupFrameObservation();

    WindowPhase m_phase = WindowPhase::collapsed;
    WindowFrameTarget *m_window = nullptr;
    QPointer<QObject> m_windowObject;
    WindowSizeProvider *m_sizeProvider = nullptr;
    QPointer<QObject> m_sizeProviderObject;
    ScreenFunction m_getScreen;
    QList<QMetaObject::Connection> m_connections;
    OLogger m_log;
    WindowPhaseObserver *m_observer = nullptr;
    QPointer<QObject> m_observerObject;
    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<TimerHandle> m_autoTransition;
    bool m_pendingCollapseAfterExpand = false;
};

} // namespace quellix
