/*
 * Checks how sections of incidents are flattened into the lines of one list, and how the list
 * model takes over a new set of lines. Sections built by section() go through flattenIncidentList,
 * and shape() shortens the result to a string that shows the order of the lines. The model cases
 * pass successive flattened lists to one model and compare its signals and its running count of
 * touched lines with values noted earlier, so the order of the steps in them matters.
 */
#include "ViewFixtures.h"
#include "views/IncidentListItems.h"
#include "views/IncidentListModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using Kind = IncidentListItem::Kind;

// The file's helpers and cases in a namespace of their own: other files of this folder
// use the same names, and a unity build compiles them together.
namespace incident_list_items_test {

namespace {

const IncidentStatus active = makeStatus("st-active", "Active");

// Incident ids are the section id followed by the row number, so section("a", 2) holds a0 and a1.
// The title equals the id.
IncidentSectionData section(const QString &id, int rows, bool collapsed = false, bool hasMore = false,
                            bool pinned = false)
{
    IncidentSectionData s;
    s.id = id;
    s.title = id;
    for (int i = 0; i < rows; ++i)
        s.incidents.append(makeIncident(id + QString::number(i), active));
    s.loadedCount = rows;
    s.isPinnedSection = pinned;
    s.isCollapsed = collapsed;
    s.hasMore = hasMore;
    // A pinned section gets neither operation, which is why its header cannot be collapsed. The
    // others get both, even with hasMore false, so the absence of a load-more line in those cases
    // is due to hasMore alone.
    if (!pinned) {
        s.onToggle = [] {};
        s.onLoadMore = []() -> QCoro::Task<> { co_return; };
    }
    return s;
}

// Turns a whole layout into one comparable string: a header, two rows and a load-more line read
// "HrrM". A failed comparison then shows the order at a glance.
QString shape(const QList<IncidentListItem> &items)
{
    QStringList out;
    for (const auto &item : items) {
        switch (item.kind) {
        case Kind::separator: out.append("|"); break;
        case Kind::header: out.append("H"); break;
        case Kind::row: out.append("r"); break;
        case Kind::loadMore: out.append("M"); break;
        case Kind::trailing: out.append("T"); break;
        case Kind::spacer: out.append("_"); break;
        }
    }
    return out.join("");
}

} // namespace

TEST(IncidentListItems, OrderOfLines)
{
    const auto loading = IncidentListTrailingMessage::loading();
    struct Case {
        const char *name;
        QList<IncidentSectionData> sections;
        std::optional<IncidentListTrailingMessage> trailing;
        bool native;
        QString expected;
    };
    // This section has more pages but loses its operation on the next line. Together with the
    // sections that have an operation but no more pages, it shows that a load-more line needs
    // both.
    IncidentSectionData noLoader = section("b", 1, false, true);
    noLoader.onLoadMore = nullptr;
    // Separators stand between neighbouring groups, and a trailing message counts as a group. The
    // collapsed section has three rows and more pages but gives just its header, so "H_" is all
    // that remains of it, the spacer being there because it comes last in the custom look.
    const Case cases[] = {
        {"nothing at all", {}, std::nullopt, false, ""},
        {"message alone, no separator", {}, loading, false, "T"},
        {"one separator before the message", {section("a", 2)}, loading, false, "Hrr|T"},
        {"separators between sections", {section("a", 1), section("b", 2, false, true)}, std::nullopt, false,
         "Hr|HrrM"},
        {"collapsed section: header only; last collapsed gets a spacer", {section("a", 1), section("b", 3, true, true)},
         std::nullopt, false, "Hr|H_"},
        {"no spacer in the native look", {section("a", 1, true)}, std::nullopt, true, "H"},
        {"no spacer after an expanded last section", {section("a", 1)}, std::nullopt, false, "Hr"},
        {"more pages without an operation: no load-more line", {noLoader}, std::nullopt, false, "Hr"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(flattenIncidentList(c.sections, c.trailing, true, false, c.native)), c.expected);
    }
}

TEST(IncidentListItems, HeadersRowsAndShimmer)
{
    auto items = flattenIncidentList({section("pinned", 1, false, false, true), section("a", 1, false, true)},
                                     std::nullopt, true, true, false);
    // The positions used below follow from this shape: 0 and 1 are the pinned header and row, 2 is
    // the separator, 3 to 5 are the second section's header, row and load-more line.
    ASSERT_EQ(shape(items), "Hr|HrM");
    EXPECT_TRUE(items[0].suppressTopPadding);
    EXPECT_FALSE(items[0].isCollapsible);  // the pinned section has no toggle
    EXPECT_FALSE(items[3].suppressTopPadding);
    EXPECT_TRUE(items[3].isCollapsible);
    EXPECT_TRUE(items[1].isPinning);
    EXPECT_FALSE(items[1].shimmer);  // the pinned section never shimmers
    EXPECT_TRUE(items[4].shimmer);
    EXPECT_TRUE(items[5].shimmer);  // its "Load more" line too
}

TEST(IncidentListModel, ReportsOnlyWhatChanged)
{
    IncidentListModel model;
    // The spies are attached before the first fill, so the lines inserted by it are counted as
    // well.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    auto a = section("a", 4);
    model.setItems(flattenIncidentList({a}, std::nullopt, true, false, false));
    ASSERT_EQ(model.rowCount(), 5);
    const qint64 base = model.touchedLineCount();

    // Same content again: nothing reported.
    model.setItems(flattenIncidentList({a}, std::nullopt, true, false, false));
    EXPECT_EQ(model.touchedLineCount(), base);

    // One renamed row: one changed line.
    a.incidents[2].name = "Renamed";
    changed.clear();
    model.setItems(flattenIncidentList({a}, std::nullopt, true, false, false));
    EXPECT_EQ(model.touchedLineCount() - base, 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);

    // A row gone, one new at the end, one moved to the front.
    auto b = a;
    // Starting from a0, a1, a2, a3, the removal leaves a0, a2, a3, the append adds new at the end,
    // and the move brings index 2 to the front: a3, a0, a2, new.
    b.incidents.removeAt(1);
    b.incidents.append(makeIncident("new", active));
    b.incidents.move(2, 0);
    model.setItems(flattenIncidentList({b}, std::nullopt, true, false, false));
    QStringList keys;
    for (const auto &item : model.items())
        keys.append(item.key);
    EXPECT_EQ(keys, (QStringList{"hdr:a", "row:a:a3", "row:a:a0", "row:a:a2", "row:a:new"}));
    EXPECT_EQ(removed.size(), 1);
    EXPECT_GE(inserted.size(), 2);  // the first fill and the new row
    EXPECT_EQ(moved.size(), 1);
    // A reset would also end with the right keys, so it has to be ruled out separately. In Qt it
    // makes attached views drop their selection and other state.
    EXPECT_EQ(reset.size(), 0);
}

TEST(IncidentListModel, RepeatedIncidentsGetTheirOwnLines)
{
    auto a = section("a", 2);
    // The copy has the same id in the same section, so a key made from those two alone would occur
    // twice. The expected four lines are the header and three rows, with neither copy dropped.
    a.incidents.append(a.incidents[0]);
    IncidentListModel model;
    model.setItems(flattenIncidentList({a}, std::nullopt, true, false, false));
    EXPECT_EQ(model.rowCount(), 4);
}

} // namespace incident_list_items_test
