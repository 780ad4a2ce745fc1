/*
 * Converts an incident status between JSON and its struct, and maps its category to an icon and a
 * sort position. Both derived values come from one table, so they recognise the same categories.
 * Decoding does not consult that table, which lets a new category through to the fallbacks.
 */
#include "model/IncidentStatus.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

namespace {
// One known category with its derived values; a new category needs just one more row.
struct CategoryRow {
    QLatin1StringView category;
    int sortKey;
    QLatin1StringView iconName;
};

// The category "canceled" is spelt with one l, its icon with two.
constexpr CategoryRow kCategories[] = {
    {"triage"_L1, 1, "status-triage"_L1},
    {"active"_L1, 2, "status-active"_L1},
    {"post-incident"_L1, 3, "status-monitoring"_L1},
    {"closed"_L1, 4, "status-closed"_L1},
    {"merged"_L1, 5, "status-merged"_L1},
    {"declined"_L1, 6, "status-declined"_L1},
    {"canceled"_L1, 7, "status-cancelled"_L1},
    {"paused"_L1, 8, "status-paused"_L1},
};

const CategoryRow *rowFor(const QString &category)
{
    // The comparison is case-sensitive, so "Active" finds no row. A returned pointer refers to the
    // constant table and stays valid for the whole run.
    for (const CategoryRow &row : kCategories) {
        if (category == row.category)
            return &row;
    }
    return nullptr;
}
} // namespace

QString IncidentStatus::iconName() const
{
    const CategoryRow *row = rowFor(category);
    return row ? QString(row->iconName) : u"status-empty"_s;
}

int IncidentStatus::categorySortKey() const
{
    const CategoryRow *row = rowFor(category);
    // 99 puts unknown categories after the known ones: "closed" gives 4, an unlisted word 99. A
    // table grown to 99 or more would break that order.
    return row ? row->sortKey : 99;
}

IncidentStatus IncidentStatus::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    IncidentStatus status;
    status.id = r.required<QString>("id"_L1);
    status.name = r.required<QString>("name"_L1);
    status.description = r.optional<TextDocument>("description"_L1);
    status.category = r.required<QString>("category"_L1);
    status.rank = r.optional<qint64>("rank"_L1);
    return status;
}

QJsonObject IncidentStatus::toJson() const
{
    return json::ObjectWriter()
        .put("id"_L1, id)
        .put("name"_L1, name)
        .put("description"_L1, description)
        .put("category"_L1, category)
        .put("rank"_L1, rank)
        .object();
}

} // namespace quellix
