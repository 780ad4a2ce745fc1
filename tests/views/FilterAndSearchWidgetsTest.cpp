/*
 * Checks the team dropdown and the search bar, each on its own. The dropdown is never shown: the
 * test reads its menu's sections and runs item actions directly. The search bar needs a visible,
 * active window, because keyboard focus is what it tests.
 */
#include "views/IncidentSearchBar.h"
#include "design/Dropdown.h"
#include "views/IncidentTeamDropdown.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace quellix;

TEST(IncidentTeamDropdown, PickingAnItemHandsItsFilterToTheHost)
{
    IncidentTeamDropdown dropdown;
    QList<IncidentTeamFilter> picked;
    dropdown.onSelect = [&](const IncidentTeamFilter &f) { picked.append(f); };
    dropdown.setContent(IncidentTeamFilter::none(), {}, QString("u1"), true, QString("r1"));
    // Looks the row up afresh on each call, so it still works after setContent has rebuilt the
    // menu. Both indexes must exist, hence the section count check below.
    auto item = [&](int section, int row) { return dropdown.menu()->sections().at(section).items.at(row); };

    ASSERT_EQ(dropdown.menu()->sections().size(), 2);
    EXPECT_FALSE(item(1, 0).isEnabled);  // "Loading…"
    item(1, 0).action();
    EXPECT_TRUE(picked.isEmpty());
    EXPECT_EQ(item(0, 1).title, "Leading");
    // The filter is built from the role and user ids given to setContent, "r1" and "u1".
    item(0, 1).action();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0], IncidentTeamFilter::lead("r1", "u1"));
    // Still selected after "Leading" was picked: the selection follows the filter passed to
    // setContent, and a pick only notifies the host.
    EXPECT_TRUE(item(0, 2).isSelected);  // "All"

    // A finished team fetch replaces the loading row.
    dropdown.setContent(IncidentTeamFilter::team("t1"), {{"t0", "Zero"}, {"t1", "One"}}, QString("u1"), false,
                        QString("r1"));
    // With loading over, the teams start at row 0, so "t1" sits at row 1.
    EXPECT_EQ(item(1, 1).title, "One");
    EXPECT_TRUE(item(1, 1).isSelected);
    item(1, 0).action();
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked[1], IncidentTeamFilter::team("t0"));
    EXPECT_EQ(dropdown.menu()->menuWidth(), IncidentTeamDropdown::kWidth);
}

TEST(IncidentSearchBar, AutoFocusAndClickAnywhereFocuses)
{
    QWidget window;
    window.resize(300, 140);
    auto *other = new QLineEdit(&window);  // takes the window's first focus
    other->setGeometry(0, 100, 300, 30);
    auto *focused = new IncidentSearchBar(true, true, &window);
    focused->setGeometry(0, 0, 300, 30);
    auto *unfocused = new IncidentSearchBar(false, false, &window);
    unfocused->setGeometry(0, 40, 300, 30);
    window.show();
    // A widget reports focus only while its window is active, so showing the window is not enough.
    QApplication::setActiveWindow(&window);
    // Lets pending show and focus events run before the checks.
    QTest::qWait(20);
    EXPECT_TRUE(focused->field()->hasFocus());
    EXPECT_FALSE(unfocused->field()->hasFocus());

    // A click on the bar's padding, outside the field, focuses the field.
    QTest::mouseClick(unfocused, Qt::LeftButton, {}, QPoint(3, 15));
    // The click went to the bar itself, 3 pixels from its left edge, so the bar has to pass the
    // focus on. It does so even when built without autofocus.
    EXPECT_TRUE(unfocused->field()->hasFocus());
}
