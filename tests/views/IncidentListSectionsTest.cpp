/*
 * Checks the rules that turn the pages held per status into the sections of the list, and the
 * choices and texts that depend on those sections. The local build() calls the section builder
 * with recording operations and runs them straight away, so a test can compare the sections and
 * the status ids their operations named. The remaining cases are mostly tables for functions that
 * depend on their arguments alone: header text, main area, trailing message, team name, search
 * query and empty text.
 */
#include "ViewFixtures.h"
#include "views/IncidentListSections.h"
#include "views/ListStateTexts.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;

// The file's helpers and cases in a namespace of their own: other files of this folder
// use the same names, and a unity build compiles them together.
namespace incident_list_sections_test {

namespace {

// The shape the section builder reads from the store.
struct Pages {
    // The tests fill these fields by position, so their order matters: status, incidents, more
    // pages, loading more, total. The section builder accepts this local type, which means it is
    // generic in the type of the pages.
    IncidentStatus status;
    QList<Incident> incidents;
    bool hasMore = false;
    bool isLoadingMore = false;
    // Absent is not the same as zero: a status without a total gives a section without one.
    std::optional<qint64> totalCount;
};

const IncidentStatus triage = makeStatus("st-triage", "Triage", "triage");
const IncidentStatus active = makeStatus("st-active", "Active");
const IncidentStatus paused = makeStatus("st-paused", "Paused", "paused");

// The two id lists are in the order of the sections, because build() runs the operations while
// walking through them.
struct Built {
    QList<IncidentSectionData> sections;
    QStringList toggled;
    QStringList loaded;
};

Built build(const std::optional<Incident> &pinned, const QStringList &displayed, const QMap<QString, Pages> &states,
            const QSet<QString> &collapsed = {})
{
    Built out;
    // The operations hold a reference to the local result, so they are run in this function,
    // before it returns. After that, the tests just ask whether a section has an operation and do
    // not call it.
    IncidentListSections::Actions actions{
        [&out](const QString &id) { out.toggled.append(id); },
        [&out](const QString &id) -> QCoro::Task<> {
            out.loaded.append(id);
            co_return;
        }};
    out.sections = IncidentListSections::build(pinned, displayed, states, collapsed, actions);
    for (auto &s : out.sections) {
        if (s.onToggle)
            s.onToggle();
        // The returned task can be dropped: a QCoro task starts running when it is called, and
        // this one does not suspend, so the id is recorded before the call returns.
        if (s.onLoadMore)
            s.onLoadMore();
    }
    return out;
}

QStringList ids(const QList<Incident> &incidents)
{
    QStringList out;
    for (const auto &i : incidents)
        out.append(i.id);
    return out;
}

} // namespace

TEST(IncidentListSections, PinnedFirstAndLeftOutOfItsStatusInDisplayOrder)
{
    const Incident pinned = makeIncident("p", active);
    QMap<QString, Pages> states;
    states.insert(active.id, {active, {makeIncident("a1", active), pinned, makeIncident("a2", active)}, false, false, 7});
    states.insert(triage.id, {triage, {makeIncident("t1", triage)}, true, true, 3});
    states.insert(paused.id, {paused, {makeIncident("x", paused)}, false, false, 1});  // not displayed

    // The sections follow the displayed list, not the key order of the map, where st-active comes
    // before st-triage. "st-missing" has no pages and gives no section, and paused has pages but
    // is not displayed. That leaves pinned, triage and active.
    const auto built = build(pinned, {triage.id, active.id, "st-missing"}, states, {active.id});
    ASSERT_EQ(built.sections.size(), 3);

    const auto &pin = built.sections[0];
    EXPECT_EQ(pin.id, "pinned");
    EXPECT_EQ(pin.title, "Pinned");
    EXPECT_EQ(ids(pin.incidents), QStringList{"p"});
    EXPECT_TRUE(pin.isPinnedSection);
    EXPECT_EQ(pin.loadedCount, 1);
    // The pinned section is not paged, so it has no total and neither of the two operations.
    EXPECT_FALSE(pin.totalCount.has_value());
    EXPECT_FALSE(pin.onToggle);
    EXPECT_FALSE(pin.onLoadMore);

    const auto &tri = built.sections[1];
    EXPECT_EQ(tri.id, triage.id);
    EXPECT_EQ(tri.title, "Triage");
    EXPECT_TRUE(tri.hasMore);
    EXPECT_TRUE(tri.isLoadingMore);
    EXPECT_FALSE(tri.isCollapsed);
    EXPECT_EQ(tri.totalCount, 3);

    const auto &act = built.sections[2];
    EXPECT_EQ(ids(act.incidents), (QStringList{"a1", "a2"}));
    EXPECT_EQ(act.loadedCount, 2);
    EXPECT_EQ(act.totalCount, 6);  // 7 less the pinned incident
    EXPECT_TRUE(act.isCollapsed);

    // Each status section's operations name their own status.
    EXPECT_EQ(built.toggled, (QStringList{triage.id, active.id}));
    // The active section has no more pages and is still in this list, so the load operation is set
    // whatever hasMore says. Whether a load-more line is shown is decided from hasMore elsewhere.
    EXPECT_EQ(built.loaded, (QStringList{triage.id, active.id}));
}

// The pinned incident is taken out of its status, both from the rows and from the total, but a
// total does not drop below the rows that are loaded. With a total of 5 and just the pinned
// incident loaded, 0 rows and a total of 4 remain. With three other rows and a total of 3, the
// subtraction gives 2, which is raised to 3. A status left without rows is kept while it has more
// pages and dropped otherwise.
TEST(IncidentListSections, StatusTotalsAndDroppedSections)
{
    struct Case {
        const char *name;
        QList<Incident> loaded;
        bool hasMore;
        std::optional<qint64> total;
        bool pinnedHasThisStatus;
        bool expectSection;
        int expectLoaded;
        std::optional<qint64> expectTotal;
    };
    const Incident pinnedHere = makeIncident("p", active);
    const Case cases[] = {
        {"only the pinned incident, no more pages", {pinnedHere}, false, 1, true, false, 0, {}},
        {"only the pinned incident, more pages", {pinnedHere}, true, 5, true, true, 0, 4},
        {"pinned not loaded but of this status", {makeIncident("1", active), makeIncident("2", active),
                                                  makeIncident("3", active)}, false, 3, true, true, 3, 3},
        {"pinned of another status", {makeIncident("1", active)}, false, 4, false, true, 1, 4},
        {"total absent stays absent", {makeIncident("1", active)}, false, std::nullopt, true, true, 1, {}},
        {"empty status with more pages", {}, true, 2, false, true, 0, 2},
        {"empty status without more pages", {}, false, 0, false, false, 0, {}},
        {"total below the loaded rows", {makeIncident("1", active), makeIncident("2", active)}, false, 1, false,
         true, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The other pinned incident has the same id but the paused status, so the active total
        // must stay as it is: 4 remains 4.
        const Incident pinned = c.pinnedHasThisStatus ? pinnedHere : makeIncident("p", paused);
        QMap<QString, Pages> states;
        states.insert(active.id, {active, c.loaded, c.hasMore, false, c.total});
        const auto built = build(pinned, {active.id}, states);
        // Something is pinned in every case, so the pinned section is always there: two sections
        // mean that the status was kept, one that it was dropped.
        ASSERT_EQ(built.sections.size(), c.expectSection ? 2 : 1);
        // Without a status section there is no index 1 to read.
        if (!c.expectSection)
            continue;
        EXPECT_EQ(built.sections[1].loadedCount, c.expectLoaded);
        EXPECT_EQ(built.sections[1].totalCount, c.expectTotal);
    }
}

TEST(IncidentListSections, NothingPinnedKeepsEveryLoadedIncident)
{
    QMap<QString, Pages> states;
    states.insert(active.id, {active, {makeIncident("a", active)}, false, false, 1});
    // With nothing pinned there is nothing to subtract, so the total stays 1 and the status
    // section comes first.
    const auto built = build(std::nullopt, {active.id}, states);
    ASSERT_EQ(built.sections.size(), 1);
    EXPECT_FALSE(built.sections[0].isPinnedSection);
    EXPECT_EQ(built.sections[0].totalCount, 1);
    EXPECT_TRUE(IncidentListSections::hasStatusSections(built.sections));
    EXPECT_FALSE(IncidentListSections::hasStatusSections({}));
}

TEST(IncidentListSections, PinnedMatchesResultsLooksInEveryStatus)
{
    const Incident pinned = makeIncident("p", active);
    QMap<QString, Pages> states;
    states.insert(active.id, {active, {makeIncident("a", active)}});
    // The pinned incident has the active status, but the match looks at the loaded incidents and
    // not at the status, so a page with just "a" is no match.
    EXPECT_FALSE(IncidentListSections::pinnedMatchesResults(pinned, states));
    states.insert(paused.id, {paused, {makeIncident("p", paused)}});  // a status the list does not display
    EXPECT_TRUE(IncidentListSections::pinnedMatchesResults(pinned, states));
    EXPECT_FALSE(IncidentListSections::pinnedMatchesResults(std::nullopt, states));
}

// Without a total the title stands alone. If everything is loaded and the count is below ten, one
// number is enough; otherwise both are shown as loaded/total. The table holds both sides of that
// limit: 9 of 9 gives "9", while 10 of 10 gives "10/10".
TEST(IncidentListSections, HeaderText)
{
    struct Case {
        int loaded;
        std::optional<qint64> total;
        QString expected;
        // Last and with a default, so just the rows about unusual titles have to name one.
        QString title = "Active";
    };
    const Case cases[] = {
        {3, std::nullopt, "Active"},
        {3, 3, "Active  3"},
        {9, 9, "Active  9"},
        {10, 10, "Active  10/10"},
        {5, 12, "Active  5/12"},
        {0, 4, "Active  0/4"},
        // A status name is the service's text, shown as it is even when it looks like a format.
        {5, 12, "Fixing %1 of %2  5/12", "Fixing %1 of %2"},
        {3, 3, "Fixing %1 of %2  3", "Fixing %1 of %2"},
        {3, std::nullopt, "50% %1", "50% %1"},
    };
    for (const Case &c : cases) {
        IncidentSectionData section;
        section.title = c.title;
        section.loadedCount = c.loaded;
        section.totalCount = c.total;
        EXPECT_EQ(IncidentListSections::headerText(section), c.expected);
    }
}

TEST(IncidentListSections, MainAreaChoice)
{
    using IncidentListSections::MainArea;
    struct Case {
        bool error, pinned, statusSections, loading;
        MainArea expected;
    };
    // The order of precedence is error, then content if there is a pinned or a status section,
    // then loading, then empty. Loading while something can be shown therefore keeps the content
    // in place.
    const Case cases[] = {
        {true, true, true, false, MainArea::error},  // the error hides the pinned section too
        {false, false, false, true, MainArea::loading},
        {false, false, false, false, MainArea::empty},
        {false, true, false, true, MainArea::content},
        {false, false, true, true, MainArea::content},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IncidentListSections::mainArea({c.error, c.pinned, c.statusSections, c.loading}), c.expected);
}

TEST(IncidentListSections, TrailingMessageChoice)
{
    bool viewedAll = false;
    const auto filter = IncidentTeamFilter::participant("u1");
    // Fixes the arguments that stay the same, so the checks below vary just the three flags. The
    // callback sets viewedAll, which later shows that the message carries the operation it was
    // given.
    auto message = [&](bool statusSections, bool matches, bool loading) {
        return IncidentListSections::trailingMessage(statusSections, matches, loading, filter, std::nullopt,
                                                     std::nullopt, [&] { viewedAll = true; });
    };
    // A message appears when there are no status sections and the pinned incident is not among the
    // results either. Either of them suppresses it, even during a load.
    EXPECT_FALSE(message(true, false, false).has_value());
    EXPECT_FALSE(message(false, true, true).has_value());
    ASSERT_TRUE(message(false, false, true).has_value());
    EXPECT_EQ(message(false, false, true)->kind, IncidentListTrailingMessage::Kind::loading);
    const auto empty = message(false, false, false);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->kind, IncidentListTrailingMessage::Kind::empty);
    EXPECT_EQ(empty->filter, filter);
    empty->onViewAll();
    EXPECT_TRUE(viewedAll);
}

TEST(IncidentListSections, SelectedTeamNameAndQuery)
{
    // The id "t2" is listed twice to show that the first entry wins. An id that is not in the list
    // and a filter without a team both give no name.
    const QList<Team> teams{{"t1", "Payments"}, {"t2", "Core"}, {"t2", "Core again"}};
    EXPECT_EQ(IncidentListSections::selectedTeamName(IncidentTeamFilter::team("t2"), teams), "Core");
    EXPECT_FALSE(IncidentListSections::selectedTeamName(IncidentTeamFilter::team("t9"), teams).has_value());
    EXPECT_FALSE(IncidentListSections::selectedTeamName(IncidentTeamFilter::none(), teams).has_value());

    // White space around the text is dropped, and a query of nothing but white space counts as no
    // query.
    EXPECT_EQ(IncidentListSections::noMatchesQuery("  db \n"), "db");
    EXPECT_FALSE(IncidentListSections::noMatchesQuery(" \n\t ").has_value());
}

// A query that is not empty decides the text, whatever the filter is, and hides the link. Without
// one, the filter picks the wording and the link appears for filters other than none. Team and
// query texts are inserted literally, so "%1 x" comes out unchanged.
TEST(ListStateTexts, EmptyTextAndViewAllLink)
{
    struct Case {
        IncidentTeamFilter filter;
        std::optional<QString> teamName;
        std::optional<QString> query;
        QString text;
        bool viewAll;
    };
    const Case cases[] = {
        {IncidentTeamFilter::lead("r", "u"), std::nullopt, QString("db down"), u"No matches for \u2018db down\u2019"_qs,
         false},
        {IncidentTeamFilter::team("t"), QString("Payments"), std::nullopt,
         u"No active incidents for the \u2018Payments\u2019 team"_qs, true},
        {IncidentTeamFilter::team("t"), std::nullopt, std::nullopt, "No active incidents for this team", true},
        {IncidentTeamFilter::participant("u"), std::nullopt, std::nullopt, "You're not a part of any active incidents",
         true},
        {IncidentTeamFilter::lead("r", "u"), std::nullopt, QString(""), "You're not leading any active incidents",
         true},  // an empty query counts as none
        {IncidentTeamFilter::none(), std::nullopt, std::nullopt, "There are no active incidents", false},
        {IncidentTeamFilter::none(), std::nullopt, QString("%1 x"), u"No matches for \u2018%1 x\u2019"_qs, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ListStateTexts::emptyText(c.filter, c.teamName, c.query), c.text);
        EXPECT_EQ(ListStateTexts::showsViewAll(c.filter, c.query), c.viewAll);
    }
}

} // namespace incident_list_sections_test
