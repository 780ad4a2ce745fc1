#pragma once

#include "views/IncidentListTrailingMessage.h"
#include "views/IncidentSectionData.h"

#include <QList>
#include <QString>
#include <optional>

namespace quellix {

// One drawn line of the incident list: the sections flattened in display order, each with a
// key that stays the same while the line means the same thing, so that an update changes,
// inserts or removes only the lines that differ.
struct IncidentListItem {
    enum class Kind { separator, header, row, loadMore, trailing, spacer };

    Kind kind = Kind::row;
    QString key;
    int section = -1;  // index of the section the line belongs to; -1 for trailing lines

    // header
    QString title;
    bool isCollapsible = false;
    bool isCollapsed = false;
    bool suppressTopPadding = false;
    // row
    Incident incident;
    bool isPinning = false;
    // row and load-more
    bool shimmer = false;
    bool isLoading = false;
    // trailing
    std::optional<IncidentListTrailingMessage> message;

    // Same drawn content (what a line does not draw, its section index and actions, is not
    // compared: the stored line is replaced with the latest values either way).
    bool sameContent(const IncidentListItem &other) const;
};

// Separator between sections; each section's header, then, unless collapsed, its rows and its
// "Load more" line; after the last section the trailing message (with a separator when there
// are sections), or in the custom look a 4 pt spacer below a collapsed last section.
QList<IncidentListItem> flattenIncidentList(const QList<IncidentSectionData> &sections,
                                            const std::optional<IncidentListTrailingMessage> &trailing,
                                            bool suppressFirstSectionTopPadding, bool isRefreshing,
                                            bool useNativeStyle);

} // namespace quellix
