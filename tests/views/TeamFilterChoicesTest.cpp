/*
 * Checks how a team filter becomes the trigger's label and highlight, and which sections and items
 * its dropdown offers. Two of the tests are tables of cases, and the helpers reduce sections to
 * string lists that compare in one step. The inputs vary the filter, the teams, the user, the lead
 * role and the loading flag; a missing user or role removes the choices that depend on it.
 */
#include "views/TeamFilterChoices.h"

#include <gtest/gtest.h>

using namespace quellix;
using Item = TeamFilterChoices::Item;
using Section = TeamFilterChoices::Section;

namespace {
const QList<Team> teams{{"t1", "Payments"}, {"t2", "Core"}};

QStringList titles(const Section &section)
{
    QStringList out;
    for (const Item &item : section.items)
        out.append(item.title);
    return out;
}

// Joins section id and item id, so an item marked in the wrong section is caught as well: team "t"
// gives "teams/t". Two marked items with the same id give two entries.
QStringList selected(const QList<Section> &sections)
{
    QStringList out;
    for (const Section &section : sections)
        for (const Item &item : section.items)
            if (item.isSelected)
                out.append(section.id + "/" + item.id);
    return out;
}
} // namespace

TEST(TeamFilterChoices, TriggerLabelAndHighlight)
{
    struct Case {
        IncidentTeamFilter filter;
        QString label;
        bool highlighted;
    };
    // Team "t9" is not in the list, so the label falls back to "Team". It is still highlighted,
    // because the highlight is worked out from the filter alone, without the teams.
    const Case cases[] = {
        {IncidentTeamFilter::team("t2"), "Core", true},
        {IncidentTeamFilter::team("t9"), "Team", true},
        {IncidentTeamFilter::participant("u"), "Participating", false},
        {IncidentTeamFilter::lead("r", "u"), "Leading", false},
        {IncidentTeamFilter::none(), "All", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TeamFilterChoices::triggerLabel(c.filter, teams), c.label);
        EXPECT_EQ(TeamFilterChoices::triggerHighlighted(c.filter), c.highlighted);
    }
    // Two teams with one id: the trigger names the first.
    EXPECT_EQ(TeamFilterChoices::triggerLabel(IncidentTeamFilter::team("t"), {{"t", "First"}, {"t", "Second"}}),
              "First");
}

TEST(TeamFilterChoices, ActiveIncidentsItemsByWhatIsKnown)
{
    struct Case {
        const char *name;
        std::optional<QString> user;
        std::optional<QString> leadRole;
        IncidentTeamFilter filter;
        QStringList titles;
        QStringList selected;
    };
    // Without a user only All is offered, even when the lead role is known. A user adds
    // Participating, and Leading needs both user and role. In the last two cases the filter names
    // "other" while the user is "u", so nothing is marked, not even All.
    const Case cases[] = {
        {"no user: only All", std::nullopt, QString("r"), IncidentTeamFilter::none(), {"All"}, {"primary/all"}},
        {"user, no lead role", QString("u"), std::nullopt, IncidentTeamFilter::participant("u"),
         {"Participating", "All"}, {"primary/participating"}},
        {"both known", QString("u"), QString("r"), IncidentTeamFilter::lead("r", "u"),
         {"Participating", "Leading", "All"}, {"primary/leading"}},
        {"participant of another user", QString("u"), QString("r"), IncidentTeamFilter::participant("other"),
         {"Participating", "Leading", "All"}, {}},
        {"lead with another user", QString("u"), QString("r"), IncidentTeamFilter::lead("r", "other"),
         {"Participating", "Leading", "All"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sections = TeamFilterChoices::dropdownSections(c.filter, {}, c.user, false, c.leadRole);
        // An ASSERT, because the checks below index sections[0] and must not run on an empty list.
        ASSERT_EQ(sections.size(), 1);  // no teams and none loading: no "Teams" section
        EXPECT_EQ(sections[0].id, "primary");
        EXPECT_EQ(sections[0].header, "Active incidents");
        EXPECT_EQ(titles(sections[0]), c.titles);
        EXPECT_EQ(selected(sections), c.selected);
    }
}

TEST(TeamFilterChoices, PicksCarryTheirFilter)
{
    const auto sections = TeamFilterChoices::dropdownSections(IncidentTeamFilter::none(), teams, QString("u"), false,
                                                              QString("r"));
    ASSERT_EQ(sections.size(), 2);
    // The expected filters follow the display order: Participating, Leading, All. They are wrapped
    // in optionals because pick is one, and All carries a real filter, none(), which differs from
    // having no pick.
    const QList<std::optional<IncidentTeamFilter>> expected{
        IncidentTeamFilter::participant("u"), IncidentTeamFilter::lead("r", "u"), IncidentTeamFilter::none()};
    ASSERT_EQ(sections[0].items.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sections[0].items[i].pick, expected[i]);
    EXPECT_EQ(sections[1].header, "Teams");
    ASSERT_EQ(sections[1].items.size(), 2);
    // Teams keep the order of the list passed in, so index 1 is "t2".
    EXPECT_EQ(sections[1].items[1].id, "t2");
    EXPECT_EQ(sections[1].items[1].title, "Core");
    EXPECT_EQ(sections[1].items[1].pick, IncidentTeamFilter::team("t2"));
}

TEST(TeamFilterChoices, TeamsSectionWhileLoadingAndWithDuplicates)
{
    const auto loading = TeamFilterChoices::dropdownSections(IncidentTeamFilter::none(), {}, std::nullopt, true,
                                                             std::nullopt);
    ASSERT_EQ(loading.size(), 2);
    // The placeholder has no pick, so there is no filter to apply from it. Comparing the whole
    // item also pins both of its flags to false.
    EXPECT_EQ(loading[1].items, (QList<Item>{{"loading", u"Loading\u2026"_qs, false, false, std::nullopt}}));

    // Loaded teams win over the loading flag; a duplicated id is listed and marked twice.
    const auto dup = TeamFilterChoices::dropdownSections(IncidentTeamFilter::team("t"), {{"t", "A"}, {"t", "B"}},
                                                         std::nullopt, true, std::nullopt);
    ASSERT_EQ(dup.size(), 2);
    // Both rows have the id that the filter names, so both are marked, while All in the primary
    // section is not.
    EXPECT_EQ(selected(dup), (QStringList{"teams/t", "teams/t"}));
    // A team filter whose team is unknown marks no item.
    EXPECT_TRUE(selected(TeamFilterChoices::dropdownSections(IncidentTeamFilter::team("zz"), teams, QString("u"),
                                                             false, QString("r")))
                    .isEmpty());
}
