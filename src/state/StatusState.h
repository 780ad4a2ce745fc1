#pragma once

#include "model/Incident.h"
#include "model/IncidentStatus.h"

#include <QList>
#include <QString>
#include <optional>

namespace quellix {

// One section of the incident list: a status and the incidents loaded for it so far.
struct StatusState {
    IncidentStatus status;              // fixed for the entry's life
    QList<Incident> incidents;          // in server order
    std::optional<QString> cursor;      // cursor of the next page; none at the end
    bool hasMore = false;               // true exactly when the last page came with a cursor
    bool isLoadingMore = false;         // a further page of this status is being fetched
    std::optional<qint64> totalCount;   // the service's count of incidents in this status

    bool operator==(const StatusState &) const = default;
};

} // namespace quellix
