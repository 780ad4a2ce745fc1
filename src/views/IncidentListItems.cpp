/*
 * Turns sections into one flat run of keyed lines and decides whether two lines with the same key
 * look alike. flattenIncidentList visits the sections once, in order, and builds keys from a kind
 * prefix plus section and incident ids, or from fixed text for the closing lines.
 * IncidentListModel::setItems pairs old and new lines by these keys, then asks sameContent whether
 * to report a change. A newly drawn field must therefore be compared in sameContent too, or its
 * change reaches the model without a signal.
 */
#include "views/IncidentListItems.h"

#include "views/IncidentListSections.h"

#include <QSet>

namespace quellix {

bool IncidentListItem::sameContent(const IncidentListItem &o) const
{
    if (kind != o.kind || key != o.key)
        return false;
    switch (kind) {
    case Kind::header:
        return title == o.title && isCollapsible == o.isCollapsible && isCollapsed == o.isCollapsed
               && suppressTopPadding == o.suppressTopPadding;
    case Kind::row: {
        // What the row draws: reference, name and severity glyph.
        const auto rank = [](const Incident &i) { return i.severity ? i.severity->bucketedRank : std::nullopt; };
        // The lambda gives nullopt both for no severity and for a severity without a rank, so
        // has_value is compared as well to tell those two apart.
        return isPinning == o.isPinning && shimmer == o.shimmer && incident.reference == o.incident.reference
               && incident.name == o.incident.name && incident.severity.has_value() == o.incident.severity.has_value()
               && rank(incident) == rank(o.incident);
    }
    case Kind::loadMore:
        return shimmer == o.shimmer && isLoading == o.isLoading;
    case Kind::trailing:
        // Presence is compared first, so *o.message is read only when both lines hold a message.
        return message.has_value() == o.message.has_value() && (!message || message->sameMessage(*o.message));
    case Kind::separator:
    case Kind::spacer:
        return true;
    }
    return true;
}

QList<IncidentListItem> flattenIncidentList(const QList<IncidentSectionData> &sections,
                                            const std::optional<IncidentListTrailingMessage> &trailing,
                                            bool suppressFirstSectionTopPadding, bool isRefreshing,
                                            bool useNativeStyle)
{
    using Kind = IncidentListItem::Kind;
    QList<IncidentListItem> items;
    // Upper bound for reserve: 2 for the trailing separator and message, then 3 per section for
    // separator, header and "Load more". Two sections with 3 and 4 incidents give 2 + 6 + 7 = 15.
    qsizetype count = 2;
    for (const auto &section : sections)
        count += 3 + section.incidents.size();
    items.reserve(count);

    for (int i = 0; i < sections.size(); ++i) {
        const IncidentSectionData &section = sections[i];
        if (i >= 1) {
            IncidentListItem separator;
            separator.kind = Kind::separator;
            separator.key = QStringLiteral("sep:") + section.id;
            separator.section = i;
            items.append(std::move(separator));
        }
        IncidentListItem header;
        header.kind = Kind::header;
        header.key = QStringLiteral("hdr:") + section.id;
        header.section = i;
        header.title = IncidentListSections::headerText(section);
        // A section without a toggle action gets a header that cannot collapse; the pinned section
        // from IncidentListSections::build is one.
        header.isCollapsible = static_cast<bool>(section.onToggle);
        header.isCollapsed = section.isCollapsed;
        header.suppressTopPadding = i == 0 && suppressFirstSectionTopPadding;
        items.append(std::move(header));
        if (section.isCollapsed)
            continue;
        // A refresh shimmers the status sections' rows and "Load more" lines, while pinned rows
        // stay steady.
        const bool shimmer = isRefreshing && !section.isPinnedSection;
        const QString rowPrefix = QStringLiteral("row:") + section.id + QLatin1Char(':');
        // Starts empty for each section, because the section id in rowPrefix already separates
        // sections. Incident "a" three times in section "s" gives "row:s:a", "row:s:a#2" and
        // "row:s:a#3".
        QSet<QString> rowKeys;
        for (const Incident &incident : section.incidents) {
            IncidentListItem row;
            row.kind = Kind::row;
            row.key = rowPrefix + incident.id;
            // Keys must be unique; a repeated incident gets its own line key.
            for (int n = 2; rowKeys.contains(row.key); ++n)
                row.key = rowPrefix + incident.id + QLatin1Char('#') + QString::number(n);
            rowKeys.insert(row.key);
            row.section = i;
            row.incident = incident;
            row.isPinning = section.isPinnedSection;
            row.shimmer = shimmer;
            items.append(std::move(row));
        }
        // More pages alone are not enough: without a load action the line would have nothing to
        // start.
        if (section.hasMore && section.onLoadMore) {
            IncidentListItem more;
            more.kind = Kind::loadMore;
            more.key = QStringLiteral("more:") + section.id;
            more.section = i;
            more.isLoading = section.isLoadingMore;
            more.shimmer = shimmer;
            items.append(std::move(more));
        }
    }

    if (trailing) {
        // With no sections the message stands alone, so there is nothing to separate it from.
        if (!sections.isEmpty()) {
            IncidentListItem separator;
            separator.kind = Kind::separator;
            separator.key = QStringLiteral("sep:trailing");
            items.append(std::move(separator));
        }
        IncidentListItem message;
        message.kind = Kind::trailing;
        message.key = QStringLiteral("trailing");
        message.message = trailing;
        items.append(std::move(message));
    } else if (!useNativeStyle && !sections.isEmpty() && sections.last().isCollapsed) {
        IncidentListItem spacer;
        spacer.kind = Kind::spacer;
        spacer.key = QStringLiteral("spacer");
        items.append(std::move(spacer));
    }
    return items;
}

} // namespace quellix
