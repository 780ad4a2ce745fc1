#include "views/IncidentSearchBar.h"
#include "views/IncidentTeamDropdown.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace quellix;

TEST(IncidentTeamDropdown, PickingAnItemHandsItsFilterToTheHost)
{
    IncidentTeamDropdown dropdown(false);
    QList<IncidentTeamFilter> picked;
    dropdown.onSelect = [&](const IncidentTeamFilter &f) { picked.append(f); };
    dropdown.setContent(IncidentTeamFilter::none(), {}, QString("u1"), true, QString("r1"));
    dropdown.show();

    QTest::mouseClick(dropdown.content(), Qt::LeftButton, {}, dropdown.itemRect("teams", "loading").center());
    EXPECT_TRUE(picked.isEmpty());  // the disabled loading row does nothing
    QTest::mouseClick(dropdown.content(), Qt::LeftButton, {}, dropdown.itemRect("primary", "leading").center());
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0], IncidentTeamFilter::lead("r1", "u1"));

    // A finished team fetch replaces the loading row; the height is capped, then it scrolls.
    QList<Team> teams;
    for (int i = 0; i < 20; ++i)
        teams.append({QString("t%1").arg(i), QString("Team %1").arg(i)});
    dropdown.setContent(IncidentTeamFilter::none(), teams, QString("u1"), false, QString("r1"), 200);
    EXPECT_EQ(dropdown.height(), 200);
    EXPECT_EQ(dropdown.width(), IncidentTeamDropdown::kWidth);
    EXPECT_GT(dropdown.content()->height(), 200);
    QTest::mouseClick(dropdown.content(), Qt::LeftButton, {}, dropdown.itemRect("teams", "t3").center());
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked[1], IncidentTeamFilter::team("t3"));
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
    QApplication::setActiveWindow(&window);
    QTest::qWait(20);
    EXPECT_TRUE(focused->field()->hasFocus());
    EXPECT_FALSE(unfocused->field()->hasFocus());

    // A click on the bar's padding, outside the field, focuses the field.
    QTest::mouseClick(unfocused, Qt::LeftButton, {}, QPoint(3, 15));
    EXPECT_TRUE(unfocused->field()->hasFocus());
}
