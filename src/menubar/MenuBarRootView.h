#pragma once

#include "base/TimerSource.h"
#include "island/ContentType.h"

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace quellix {

class IncidentDetailView;
class IntegrationStateSource;
class MenuBarHeaderView;
class MenuBarViewModel;

// The widget that fills the menu-bar panel: a 400-point column with the header (on every
// screen but the list) above the screen the view model's content selects, drawn in the native
// look. A change to another kind of screen cross-fades in 0.15 s; within one kind it does not.
// It keeps no navigation state: every change of screen is a change of the view model's content.
class MenuBarRootView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr int kDefaultMaxHeight = 550;
    static constexpr std::chrono::milliseconds kFadeDuration{150};
    static constexpr std::chrono::milliseconds kQuitDelay{200};

    // Builds the settings screens (`menu`, `terminalSettings`, `mcpHelp`, `updateSettings`) that
    // the settings library provides; none for a content it does not build.
    using ScreenFactory = std::function<QWidget *(const ContentType &content, MenuBarViewModel &viewModel,
                                                  const std::function<void()> &onSwitchToNotch)>;

    // What the detail's "Debug in" control may ask of the panel.
    struct DebugInHooks {
        std::function<void()> onCollapse;      // closes the panel (before a window of its own opens)
        std::function<void()> onReopen;        // opens it again on the same incident
        std::function<void()> onSetWorkspace;  // shows the workspace settings
    };
    // Builds the "Debug in" control of one incident's detail around the one model the root
    // keeps for its whole life (so the control's state carries over from one detail to the next).
    using DebugInFactory = std::function<QWidget *(const Incident &incident, const std::shared_ptr<QObject> &model,
                                                   const DebugInHooks &hooks)>;

    struct Options {
        std::shared_ptr<TimerSource> timers = TimerSource::system();
        // Ends the application; Qt's quit by default.
        std::function<void()> quit;
        ScreenFactory settingsScreens;
        // The "Debug in" control and its shared model, from the coding-agent integrations;
        // without them the detail shows no such control.
        std::function<std::shared_ptr<QObject>()> makeDebugInModel;
        DebugInFactory debugInControl;
    };

    MenuBarRootView(std::shared_ptr<MenuBarViewModel> viewModel, std::function<void()> onSwitchToNotch,
                    std::function<void(const QRectF &)> onFilterTriggerFrameChange,
                    std::shared_ptr<IntegrationStateSource> integrationState, Options options,
                    QWidget *parent = nullptr);
    ~MenuBarRootView() override;

    // The identity of the content area: "detail", "escalation", "hypothesis", "event",
    // "incidents", "menu" or "other".
    static QString contentKind(const ContentType &content);
    // The tallest the column may be when its panel has not been placed: the main screen's
    // available height less 8, else 550.
    static int availableHeight();

    // The tallest the column may be: the room its panel has on the screen (set by the panel's
    // owner each time it places the panel); availableHeight() until then. Taller content scrolls.
    void setMaxHeight(int height);
    int maxHeight() const;
    // The column's height at its 400-point width, wrapped text included (height for width).
    int contentHeight() const;

    MenuBarHeaderView *header() const { return m_header; }
    QWidget *page() const { return m_page; }
    QString currentKind() const { return m_kind; }
    const std::shared_ptr<QObject> &debugInModel() const { return m_debugInModel; }
    bool isCrossFading() const { return m_fade.state() == QAbstractAnimation::Running; }
    int pageBuilds() const { return m_pageBuilds; }

    QSize sizeHint() const override;

signals:
    // The column's preferred size changed (the panel follows it).
    void preferredSizeChanged();
    // Another screen is shown (null: none).
    void pageChanged(QWidget *page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void contentChanged();
    QWidget *buildPage(const ContentType &content);
    QWidget *buildIncidentsPage();
    void attachDebugIn(IncidentDetailView *detail, const Incident &chosen);
    void quit();

    std::shared_ptr<MenuBarViewModel> m_viewModel;
    std::function<void()> m_onSwitchToNotch;
    std::function<void(const QRectF &)> m_onFilterTriggerFrameChange;
    std::shared_ptr<IntegrationStateSource> m_integrationState;
    Options m_options;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    QWidget *m_headerBox;
    MenuBarHeaderView *m_header;
    QWidget *m_contentArea;
    QVBoxLayout *m_contentLayout;
    QPointer<QWidget> m_page;
    std::optional<ContentType> m_shown;
    QString m_kind;
    int m_pageBuilds = 0;
    // The cross-fade: the old screen's picture fades out over the new screen fading in.
    QWidget *m_fadeOverlay;
    QPixmap m_fadeFrom;
    QVariantAnimation m_fade;
    QSize m_lastHint;
    std::optional<int> m_maxHeight;
    std::shared_ptr<TimerHandle> m_quitTimer;
    std::shared_ptr<QObject> m_debugInModel;
};

} // namespace quellix
