#pragma once

#include "menubar/MenuBarDropdownPlacement.h"
#include "platform/PointerSource.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>

namespace quellix {

class IncidentState;
class IncidentTeamDropdown;

// The filter dropdown's own window: frameless, above the panel, never taking the focus; under
// X11 on every desktop, like the panel.
class MenuBarDropdownPanel final : public QWidget {
    Q_OBJECT
public:
    MenuBarDropdownPanel();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

// The incident list's filter menu in a small window of its own under the filter trigger, a
// child of the menu-bar panel. Whether it is open is the store's menu-bar flag; the panel's
// controller shows and hides it. Main thread only.
class MenuBarDropdownController final : public QObject {
    Q_OBJECT

public:
    // `screenArea` gives the available area of the screen at a point (empty without screens);
    // tests replace it.
    using ScreenArea = std::function<QRectF(const QPoint &)>;

    explicit MenuBarDropdownController(std::shared_ptr<IncidentState> incidentState, QObject *parent = nullptr);
    ~MenuBarDropdownController() override;

    // Hangs the dropdown from `panel` (held weakly) and builds its content.
    void attach(QWidget *panel);
    // Places and shows it under the trigger; not shown when the screen leaves no room at all.
    void show();
    void hide();
    void teardown();
    // The trigger's frame in the panel's content (top-left origin); re-places a shown dropdown.
    void updateTriggerFrame(const QRectF &frame);
    // Whether `window` is the dropdown's own window.
    bool owns(const QWindow *window) const;
    // Whether a press in the panel lands on the trigger.
    bool hitsTriggerButton(const platform::PointerEvent &event) const;

    bool isVisible() const { return m_panel && m_panel->isVisible(); }
    MenuBarDropdownPanel *panel() const { return m_panel; }
    IncidentTeamDropdown *dropdown() const { return m_dropdown; }
    QRectF triggerFrame() const { return m_triggerFrame; }
    // The last placement computed.
    const MenuBarDropdownPlacement &placement() const { return m_placement; }
    int placements() const { return m_placementCount; }

    void setScreenArea(ScreenArea area) { m_screenArea = std::move(area); }

private:
    void reposition();
    void refreshContent();

    std::shared_ptr<IncidentState> m_incidentState;
    QPointer<MenuBarDropdownPanel> m_panel;
    QPointer<QWidget> m_mainPanel;
    IncidentTeamDropdown *m_dropdown = nullptr;
    QRectF m_triggerFrame;
    MenuBarDropdownPlacement m_placement;
    int m_placementCount = 0;
    ScreenArea m_screenArea;
};

} // namespace quellix
