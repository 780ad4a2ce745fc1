/*
 * Brings the shown lines to a new list through the smallest row signals it can find by key, and
 * serves their text to views. setItems first drops lines whose keys are gone, then walks the new
 * list from the top, so that everything above the current row already matches it. Both steps rely
 * on keys being unique within a list, which is what flattenIncidentList's numbering of repeated
 * incidents is for. m_items changes between the begin and end calls, as Qt's model contract
 * requires.
 */
#include "views/IncidentListModel.h"

#include <QHash>
#include <QSet>

namespace quellix {

int IncidentListModel::rowCount(const QModelIndex &parent) const
{
    // The model is flat: a valid parent is a line, and lines have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant IncidentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const IncidentListItem &item = m_items.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (item.kind) {
        case IncidentListItem::Kind::header: return item.title;
        case IncidentListItem::Kind::row: return item.incident.reference + QLatin1Char(' ') + item.incident.name;
        default: return {};
        }
    }
    return {};
}

void IncidentListModel::setItems(QList<IncidentListItem> next)
{
    // 1. Remove the lines whose key is gone, from the end, in contiguous runs.
    QSet<QString> nextKeys;
    nextKeys.reserve(next.size());
    for (const auto &item : next)
        nextKeys.insert(item.key);
    // Going from the end keeps the rows still to be checked at their old positions. With a, b, c,
    // d shown and a, d wanted, d stays, then b and c leave in one removal of rows 1 to 2.
    for (int row = int(m_items.size()) - 1; row >= 0;) {
        if (nextKeys.contains(m_items[row].key)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !nextKeys.contains(m_items[first - 1].key))
            --first;
        beginRemoveRows({}, first, row);
        m_items.remove(first, row - first + 1);
        endRemoveRows();
        m_touched += row - first + 1;
        row = first - 1;
    }

    // 2. Walk the new lines: keep, change, move into place, or insert.
    QHash<QString, int> shownKeys;  // key -> row, for the lines still to be placed
    // The loop below asks just whether a key is present, since inserts and moves shift the rows
    // recorded here.
    shownKeys.reserve(m_items.size());
    for (int row = 0; row < m_items.size(); ++row)
        shownKeys.insert(m_items[row].key, row);

    int firstChanged = -1;
    int lastChanged = -1;
    // Reports the pending run of neighbouring changed rows as one signal; does nothing when no run
    // is open.
    auto flushChanged = [&] {
        if (firstChanged < 0)
            return;
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged));
        m_touched += lastChanged - firstChanged + 1;
        firstChanged = lastChanged = -1;
    };

    for (int row = 0; row < next.size(); ++row) {
        IncidentListItem &wanted = next[row];
        if (row < m_items.size() && m_items[row].key == wanted.key) {
            const bool same = m_items[row].sameContent(wanted);
            m_items[row] = std::move(wanted);
            if (!same) {
                // A gap closes the run: changes in rows 2, 3 and 5 are reported as 2 to 3, then 5.
                if (firstChanged >= 0 && lastChanged != row - 1)
                    flushChanged();
                if (firstChanged < 0)
                    firstChanged = row;
                lastChanged = row;
            }
            continue;
        }
        // The line at this row gets its own insert or move signal, so the pending run ends above
        // it.
        flushChanged();
        const auto shown = shownKeys.constFind(wanted.key);
        if (shown == shownKeys.cend()) {
            beginInsertRows({}, row, row);
            m_items.insert(row, std::move(wanted));
            endInsertRows();
            ++m_touched;
        } else {
            // A line that moved up: find where it is now (it lies after `row`).
            int from = row + 1;
            while (m_items[from].key != wanted.key)
                ++from;
            // For an upward move the destination row is also the final row, so the same two
            // numbers serve QList::move. Going from a, b, c to c, a, b moves c from 2 to 0; a and
            // b then match in place.
            beginMoveRows({}, from, from, {}, row);
            m_items.move(from, row);
            endMoveRows();
            ++m_touched;
            // Compared before wanted is moved from. A line that both moved and changed counts
            // twice in m_touched.
            const bool same = m_items[row].sameContent(wanted);
            m_items[row] = std::move(wanted);
            if (!same) {
                Q_EMIT dataChanged(index(row), index(row));
                ++m_touched;
            }
        }
    }
    flushChanged();
    // Lines absent from the new list left in step 1 and the walk placed the rest, so no surplus
    // can remain at the end.
    Q_ASSERT(m_items.size() == next.size());
}

} // namespace quellix
