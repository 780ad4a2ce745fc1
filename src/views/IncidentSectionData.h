#pragma once

#include "model/Incident.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

// One section of the incident list: the pinned incident, or the loaded incidents of one
// status. Built afresh from the store on every change, drawn by IncidentListContent.
struct IncidentSectionData {
    QString id;                      // "pinned", else the status id
    QString title;                   // "Pinned", else the status's name
    QList<Incident> incidents;       // the rows, in display order
    bool isPinnedSection = false;
    int loadedCount = 0;             // number of rows
    std::optional<qint64> totalCount;  // the service's total, corrected for the pinned incident
    bool hasMore = false;
    bool isLoadingMore = false;
    bool isCollapsed = false;
    std::function<void()> onToggle;               // empty for the pinned section
    std::function<QCoro::Task<>()> onLoadMore;    // empty for the pinned section
};

} // namespace quellix
