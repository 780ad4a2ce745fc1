#pragma once

#include "views/IncidentListModel.h"
#include "views/IncidentListTrailingMessage.h"
#include "views/IncidentSectionData.h"

#include <QElapsedTimer>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>
#include <functional>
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
class IncidentListContent final : public QWidget {
    Q_OBJECT

public:
    using TrailingMessage = IncidentListTrailingMessage;

    IncidentListContent(bool useNativeStyle, QWidget *parent = nullptr);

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
    // The current shimmer phase, 0..1.
    qreal shimmerPhase() const;

    QSize sizeHint() const override;

    // Operations the delegate runs.
    void activateRow(int row, const QPoint &pos, const QRect &rect);

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void updateShimmer();

    bool m_native;
    QListView *m_view;
    IncidentListModel *m_model;
    IncidentListDelegate *m_delegate;
    QList<IncidentSectionData> m_sections;
    QTimer m_shimmerTicker;
    QElapsedTimer m_shimmerClock;
};

} // namespace quellix
