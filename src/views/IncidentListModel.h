#pragma once

#include "views/IncidentListItems.h"

#include <QAbstractListModel>
#include <QList>

namespace quellix {

// The incident list's lines as an item model. `setItems` compares the new lines with the shown
// ones by key and reports only what differs: changed lines as changed, new ones as inserted,
// gone ones as removed, reordered ones as moved. Nothing is reset, so a view over it keeps its
// scroll position, hover and selection.
class IncidentListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const IncidentListItem &item(int row) const { return m_items.at(row); }
    const QList<IncidentListItem> &items() const { return m_items; }

    void setItems(QList<IncidentListItem> items);

    // Lines reported as changed, inserted, removed or moved since the model was made.
    qint64 touchedLineCount() const { return m_touched; }

private:
    QList<IncidentListItem> m_items;
    qint64 m_touched = 0;
};

} // namespace quellix
