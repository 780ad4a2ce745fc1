#pragma once

#include "base/TimerSource.h"
#include "design/FrameAnimation.h"
#include "design/HeaderConfig.h"
#include "design/Spring.h"

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace quellix {

class BackButton;
class ChannelButton;
class DashboardButton;
class IconButton;
class IncidentReferenceLabel;
class QuellixFlameIcon;

// The top row of the island, drawn from a HeaderConfig in the custom look. Collapsed it is the
// pinned bar (flame, reference, channel, dashboard and unpin buttons) when the configuration
// carries incident actions and a reference title, else a black shape of the collapsed size.
// Opened it is a left group (back, flame, title) and a right group (incident actions, gear,
// close) on either side of a gap as wide as the collapsed island. The children are built once
// and shown, hidden and placed by the setters; nothing is rebuilt on a redraw.
// Elements that both layouts show (flame, reference, channel, dashboard and unpin buttons, known
// by their object names) glide from one place to the other when the layout switches with a
// spring; a new title group fades in over the old one, which fades out. Both run on the bar's
// TimerSource, so tests step them.
class IslandHeaderBar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onBack;
        std::function<void()> onGear;
        std::function<void()> onTitleTap;               // empty: a title tap does nothing
        std::function<QCoro::Task<>(Incident)> onPin;  // started, never awaited by the bar
        std::function<QCoro::Task<>()> onUnpin;
        std::function<void()> onClose;                  // empty: no close button
    };

    explicit IslandHeaderBar(QWidget *parent = nullptr, std::shared_ptr<TimerSource> timers = TimerSource::system());

    void setConfig(const HeaderConfig &config);
    // With `glide` (the island's open or close spring) and the bar on screen, the shared
    // elements move from their old frames to their new ones along that spring.
    void setOpened(bool opened, std::optional<Spring> glide = std::nullopt);
    void setCollapsedSize(const QSizeF &size);
    void setActions(Actions actions);
    // The id of the store's pinned incident (the choice between the pin and the unpin button).
    void setPinnedIncidentId(const std::optional<QString> &id);

    const HeaderConfig &config() const { return m_config; }
    bool isOpened() const { return m_opened; }
    // Whether the collapsed layout is the pinned bar.
    bool showsPinnedBar() const;
    bool isGliding() const { return m_glide.isRunning(); }
    bool isFadingTitle() const { return m_titleFade.isRunning(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void apply();
    void place();
    void placeTargets();
    QList<QWidget *> leftGroup() const;
    void crossFadeLeftGroup(QPixmap oldGroup, QRect oldRect);
    QList<QWidget *> matchedElements() const;
    void applyGlideFrame(double progress);

    HeaderConfig m_config;
    bool m_opened = false;
    QSizeF m_collapsed{200, 32};
    Actions m_actions;
    std::optional<QString> m_pinnedId;
    FrameAnimation m_titleFade;  // the title group's cross-fade when its identity changes
    QPixmap m_oldTitle;          // the old title group, drawn fading out during the cross-fade
    QRect m_oldTitleRect;
    double m_titleOpacity = 1;
    struct Glide {
        QPointer<QWidget> widget;
        QRect from;
        QRect to;
    };
    QList<Glide> m_glides;
    FrameAnimation m_glide;

    BackButton *m_back;
    QuellixFlameIcon *m_flame;
    QWidget *m_refText;
    IncidentReferenceLabel *m_refLabel;
    QWidget *m_headerText;
    ChannelButton *m_channel;
    DashboardButton *m_dashboard;
    IconButton *m_pin;
    IconButton *m_unpin;
    QWidget *m_divider;
    IconButton *m_gear;
    IconButton *m_close;
};

} // namespace quellix
