#pragma once

#include "base/TimerSource.h"
#include "design/FrameAnimation.h"
#include "design/Shimmer.h"
#include "views/IncidentListModel.h"
#include "views/IncidentListTrailingMessage.h"
#include "views/IncidentSectionData.h"

#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quellix {

class IncidentListContent;

// Draws the list's lines and turns clicks into the sections' and rows' operations.
class IncidentListDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    IncidentListDelegate(IncidentListContent *content);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    void paintItem(QPainter &painter, const QRect &rect, const IncidentListItem &item, bool hovered) const;
    // Lines drawn since the delegate was made (tests and benchmarks count repaints with it).
    qint64 paintedLineCount() const { return m_painted; }

private:
    IncidentListContent *m_content;
    mutable qint64 m_painted = 0;
};

// The body of the incident list: for every section its header, rows and "Load more" line, a
// separator between sections, and the trailing message. Lines are built lazily by an item view
// over IncidentListModel, so hundreds of rows stay cheap, and an update touches only the lines
// that changed. In the custom look the view scrolls and the header of the section under the
// top edge stays pinned there; in the native look it shows every line and its host scrolls.
// While a refresh runs, the rows and "Load more" lines of every section but the pinned one are
// masked by the design system's shimmer. In the custom look the list fades in each time it is
// shown; in both looks a section's chevron turns when the section collapses or expands. Both
// run on the given TimerSource.
class IncidentListContent final : public QWidget {
    Q_OBJECT

public:
    using TrailingMessage = IncidentListTrailingMessage;
    static constexpr std::chrono::milliseconds revealDuration{250};
    static constexpr std::chrono::milliseconds chevronDuration{150};

    IncidentListContent(bool useNativeStyle, QWidget *parent = nullptr,
                        std::shared_ptr<TimerSource> timers = TimerSource::system());

    std::function<void(const Incident &)> onSelectIncident;
    // The pinned row's unpin control (custom look).
    std::function<void()> onUnpin;

    void setContent(QList<IncidentSectionData> sections, std::optional<TrailingMessage> trailingMessage,
                    bool suppressFirstSectionTopPadding, bool isRefreshing);

    bool useNativeStyle() const { return m_native; }
    const QList<IncidentSectionData> &sections() const { return m_sections; }
    IncidentListModel *model() const { return m_model; }
    QListView *view() const { return m_view; }
    IncidentListDelegate *delegate() const { return m_delegate; }
    const ShimmerState &shimmer() const { return m_shimmer; }
    // Whether the line is under the refresh shimmer: a row or "Load more" line outside the
    // pinned section.
    bool isShimmerLine(const IncidentListItem &item) const;
    // The opacity of the whole list during its fade-in (custom look), 1 once shown.
    double revealOpacity() const { return m_revealOpacity; }
    // The chevron's turn of the header with `key`: 0 pointing right (collapsed), 90 down.
    double chevronAngle(const QString &headerKey, bool isCollapsed) const;

    // The island's list frame is never taller than this, so the custom look, which scrolls
    // inside it, stops counting its lines there.
    static constexpr int maxCustomHeight = 260;

    // The height of the lines shown (capped at maxCustomHeight in the custom look), so a host
    // that fits its content is as tall as a short list and no taller.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Operations the delegate runs.
    void activateRow(int row, const QPoint &pos, const QRect &rect);

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void updateShimmer();
    void turnChevrons(const QList<IncidentListItem> &before);
    void updateLine(const QString &key);

    struct ChevronTurn {
        double from = 0;
        double to = 0;
        double angle = 0;
        std::unique_ptr<FrameAnimation> animation;
    };

    bool m_native;
    std::shared_ptr<TimerSource> m_timers;
    QListView *m_view;
    IncidentListModel *m_model;
    IncidentListDelegate *m_delegate;
    QList<IncidentSectionData> m_sections;
    ShimmerState m_shimmer;
    FrameAnimation m_reveal;
    double m_revealOpacity = 1;
    std::map<QString, ChevronTurn> m_chevrons;  // by header key, while a turn runs
};

} // namespace quellix
