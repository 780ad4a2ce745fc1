#pragma once

#include "base/TimerSource.h"
#include "design/FrameAnimation.h"
#include "design/HeaderConfig.h"
#include "island/IslandBodyStyle.h"
#include "island/IslandDropdownLayout.h"
#include "island/IslandPages.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <memory>
#include <optional>

namespace quellix {

class DebugInButtonModel;
class DropdownMenu;
class IncidentTeamDropdown;
class IntegrationStateSource;
class IslandHeaderBar;
class IslandViewModel;
struct Spring;

// The island's root view: the black body in the notch shape hanging from the window's top
// edge, holding the header bar and, while opened, the page of the current content, with the
// dropdown lists drawn above the body. It reads the model and acts only through it; it reports
// its measured size and the body's size only when they change, and repaints only when what it
// draws changed. Its animations (the body's springs, the page's entry and exit, the escalation glow)
// run on the clock of the model's timer source, on real time, and tick only while they run.
class IslandView final : public QWidget {
    Q_OBJECT

public:
    explicit IslandView(std::shared_ptr<IslandViewModel> model,
                        std::shared_ptr<IntegrationStateSource> integrationState = {}, QWidget *parent = nullptr);
    ~IslandView() override;

    static constexpr std::chrono::milliseconds kFrameInterval = AnimationClock::frameInterval;
    static constexpr double kDropdownGap = 4;

    IslandHeaderBar *headerBar() const { return m_header; }
    // Builds the escalation prompt's two forms (with and without a linked incident) once, off
    // screen, at the island's width, and draws them into an image, then drops them: the fonts,
    // glyphs, styles and code a prompt needs are loaded before a real page has to wait for
    // them. It leaves nothing behind and changes nothing on screen.
    void warmUpPrompt();
    // The page widget shown now; null while closed and for the pinned bar.
    QWidget *page() const { return m_page.page; }
    const IslandBodyStyle &bodyStyle() const { return m_style; }
    QRectF bodyRect() const { return m_bodyRect; }

    // ---- dropdowns -----------------------------------------------------------------------
    bool isAckDropdownOpen() const { return m_isAckDropdownOpen; }
    void setAckDropdownOpen(bool open);
    bool isOpenTargetDropdownOpen() const { return m_isOpenTargetDropdownOpen; }
    void setOpenTargetDropdownOpen(bool open);
    // The settings pages and the open-target chooser (from the settings library); without them
    // those pages show their name. The page shown now is built again when it is one of them.
    void setSettingsPages(IslandPages::SettingsPageHooks hooks);
    bool anyDropdownOpen() const;
    // Closes every list: the store's filter list, the "Debug in" agents menu, the acknowledge
    // and open-target menus.
    void dismissDropdowns();
    // Where pages of the libraries above the island come from (the next page built uses it).
    void setPageFactory(IslandPages::PageFactory factory) { m_pageFactory = std::move(factory); }
    // The island's one "Debug in" model: the detail's button and the agents menu share it.
    const std::shared_ptr<DebugInButtonModel> &debugInModel() const { return m_debugInModel; }
    QRectF dropdownAnchorFrame() const { return m_dropdownAnchor; }
    // The lists drawn now (null when absent).
    IncidentTeamDropdown *teamDropdown() const { return m_teamDropdown; }
    DropdownMenu *agentsDropdown() const { return m_agentsDropdown; }
    DropdownMenu *ackDropdown() const { return m_ackDropdown; }
    QWidget *openTargetDropdown() const { return m_openTargetDropdown; }
    // The clear overlay over the body that closes the lists; null while none is open.
    QWidget *tapCatcher() const { return m_tapCatcher; }

    // ---- animation state (what is drawn now) ---------------------------------------------
    bool isAnimating() const { return m_bodyAnim.active || m_fade.active || m_glow.active || m_leave.active; }
    double escalationGlowOpacity() const { return m_glowOpacity; }
    // The arriving page grows from 0.8 to 1 about its top centre as it fades in.
    double pageOpacity() const { return m_pageOpacity; }
    double pageScale() const { return m_pageScale; }
    // The page that went away on closing, drawn as a picture while it fades out (0.15 s).
    bool hasLeavingPage() const { return !m_leavingPicture.isNull(); }
    double leavingPageOpacity() const { return m_leavingOpacity; }
    // The outline being drawn now (between two states while a spring runs).
    QRectF drawnBodyRect() const;

signals:
    // A new page was built (null when the page went away).
    void pageChanged(QWidget *page);
    void openTargetDropdownOpenChanged(bool open);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Each animation keeps its start on the timer source's clock; `elapsed` is the time shown
    // now (one frame at the start, then the time that really passed at each frame).
    struct BodyAnimation {
        bool active = false;
        AnimationClock clock;
        double elapsed = 0; // seconds
        double responseSeconds = 0;
        double damping = 1;
        QRectF fromRect;
        IslandBodyStyle from;
    };
    struct TimedAnimation {
        bool active = false;
        AnimationClock clock;
        double elapsed = 0; // seconds
    };

    void refresh();
    void rebuildPage();
    // `settlePage`: a new page's layouts are run to the end before it is measured.
    void relayout(bool settlePage = false);
    QSize targetBodySize() const;
    void updateHeaderActions();
    void onStatusChanged(bool opened);
    void onContentChanged();
    void onFilterChanged();
    void settleFilteredList();

    void startBodyAnimation(const Spring &spring, const QRectF &fromRect, const IslandBodyStyle &from);
    // Starts one animation's clock and shows its first frame's state.
    void startAnimation(TimedAnimation &animation);
    void startFrameTimer();
    void tick();
    // Brings every running animation to the time shown now.
    void advanceAnimations();
    void applyBodyMask();
    void applyWindowShape();
    IslandBodyStyle drawnStyle() const;

    void watchDropdownTriggers(QWidget *page);
    bool filterWindowEvent(QEvent *event);
    void setDropdownAnchor(const QRectF &anchor);
    // The team list's height limit: the room below its trigger on the island's screen.
    int teamListMaxHeight() const;
    void updateTeamDropdown();
    void updateAgentsDropdown();
    void updateAckDropdown();
    QList<QWidget *> openLists() const;
    void updateOpenTargetDropdown();
    void updateTapCatcher();
    void placeDropdown(QWidget *panel, std::optional<IslandDropdownLayout> &layout,
                       IslandDropdownLayout::Alignment alignment);
    QSizeF measuredSize() const;

    std::shared_ptr<IslandViewModel> m_model;
    std::shared_ptr<IntegrationStateSource> m_integrationState;
    std::shared_ptr<TimerSource> m_timers;
    IslandPages::PageFactory m_pageFactory;
    IslandHeaderBar *m_header = nullptr;
    QWidget *m_body = nullptr;
    IslandPage m_page;
    std::optional<QString> m_pageKey;
    IslandBodyStyle m_style;
    std::optional<HeaderConfig> m_config;
    std::optional<bool> m_titleTapEvent;
    QRectF m_bodyRect;
    QSizeF m_reportedSize;
    bool m_isHovering = false;
    bool m_wasOpened = false;
    bool m_wasEscalation = false;
    bool m_relayoutQueued = false;
    bool m_paintWhenPresented = false; // a new page waits for the window's large frame
    bool m_shapeWindow = false; // X11 without a compositor: the window is cut to the body
    QPointer<QWindow> m_nativeWindow; // the window whose presses are checked before the widgets
    bool m_swallowRelease = false;    // the release of a press that opened or closed the island
    std::optional<int> m_heldBodyHeight; // the list's height kept while a new filter's rows load

    // Dropdowns.
    bool m_isAckDropdownOpen = false;
    bool m_isOpenTargetDropdownOpen = false;
    QRectF m_dropdownAnchor;
    IncidentTeamDropdown *m_teamDropdown = nullptr;
    std::optional<IslandDropdownLayout> m_teamLayout;
    std::shared_ptr<DebugInButtonModel> m_debugInModel;
    DropdownMenu *m_agentsDropdown = nullptr;
    std::optional<IslandDropdownLayout> m_agentsLayout;
    DropdownMenu *m_ackDropdown = nullptr;
    std::optional<IslandDropdownLayout> m_ackLayout;
    IslandPages::SettingsPageHooks m_settingsPages;
    QWidget *m_openTargetDropdown = nullptr;
    std::optional<IslandDropdownLayout> m_openTargetLayout;
    QWidget *m_tapCatcher = nullptr;

    // Animations.
    BodyAnimation m_bodyAnim;
    TimedAnimation m_fade;
    TimedAnimation m_glow;
    TimedAnimation m_leave;
    double m_pageOpacity = 1;
    double m_pageScale = 1;
    QPixmap m_leavingPicture;
    QPoint m_leavingPos;
    double m_leavingOpacity = 0;
    double m_glowOpacity = 0;
    std::shared_ptr<TimerHandle> m_frameTimer;
};

} // namespace quellix
