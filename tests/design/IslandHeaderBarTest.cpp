#include "DesignTestSupport.h"
#include "design/IconButtons.h"
#include "design/IncidentReferenceLabel.h"
#include "design/IslandHeaderBar.h"

#include <QTest>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using Title = HeaderConfig::TitleStyle;
using Back = HeaderConfig::BackDestination;

Incident incident()
{
    Incident i;
    i.id = QStringLiteral("I1");
    i.reference = QStringLiteral("INC-7");
    i.slackChannelURL = QStringLiteral("https://chat.example/archives/C1");
    return i;
}

class HeaderBarTest : public test::DesignTest {
protected:
    void SetUp() override
    {
        bar.setCollapsedSize(QSizeF(200, 32));
        bar.resize(560, 40);
        bar.show();
    }
    // Names of the children shown now, sorted.
    QStringList shown() const
    {
        QStringList names;
        for (QWidget *w : bar.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(&bar))
                names << w->objectName();
        names.sort();
        return names;
    }
    IslandHeaderBar bar;
};

TEST_F(HeaderBarTest, ChildrenShownPerConfiguration)
{
    const auto actions = IncidentHeaderActions::fromIncident(incident());
    struct Case {
        const char *what;
        HeaderConfig config;
        bool opened;
        bool withClose;
        std::optional<QString> pinned;
        QStringList expected;
    };
    const QString ref = QStringLiteral("incidentRef-INC-7");
    const Case cases[] = {
        {"collapsed without actions", {Title::incidentReference(QStringLiteral("INC-7")), Back::none, std::nullopt, true, true, true},
         false, true, std::nullopt, {}},
        {"collapsed text title", {Title::text(QStringLiteral("Settings")), Back::menu, actions, true, true, true}, false, true,
         std::nullopt, {}},
        {"pinned bar", {Title::copyableReference(QStringLiteral("INC-7")), Back::none, actions, true, true, false}, false,
         true, QStringLiteral("other"),
         {QStringLiteral("dashboardButton-I1"), QStringLiteral("flame"), ref, QStringLiteral("slackButton-I1"),
          QStringLiteral("unpinButton-I1")}},
        {"opened detail, not pinned", {Title::incidentReference(QStringLiteral("INC-7")), Back::incidents, actions, true, true, true},
         true, true, std::nullopt,
         {QStringLiteral("actionsDivider"), QStringLiteral("backButton"), QStringLiteral("closeButton"),
          QStringLiteral("dashboardButton-I1"), QStringLiteral("flame"), QStringLiteral("gearButton"), ref,
          QStringLiteral("pinButton"), QStringLiteral("slackButton-I1")}},
        {"opened detail, pinned, no close action", {Title::copyableReference(QStringLiteral("INC-7")), Back::none, actions, false, true, true},
         true, false, QStringLiteral("I1"),
         {QStringLiteral("actionsDivider"), QStringLiteral("dashboardButton-I1"), QStringLiteral("flame"), ref,
          QStringLiteral("slackButton-I1"), QStringLiteral("unpinButton-I1")}},
        {"opened, no pin button", {Title::incidentReference(QStringLiteral("INC-7")), Back::none, actions, false, false, false},
         true, true, std::nullopt,
         {QStringLiteral("actionsDivider"), QStringLiteral("dashboardButton-I1"), QStringLiteral("flame"), ref,
          QStringLiteral("slackButton-I1")}},
        {"opened settings page", {Title::text(QStringLiteral("Workspace")), Back::menu, std::nullopt, false, true, false},
         true, true, std::nullopt,
         {QStringLiteral("backButton"), QStringLiteral("closeButton"), QStringLiteral("headerText")}},
        {"opened welcome", {Title::flameWithText(QStringLiteral("Welcome")), Back::none, std::nullopt, true, false, false},
         true, true, std::nullopt, {QStringLiteral("flame"), QStringLiteral("gearButton"), QStringLiteral("headerText")}},
        {"opened, no title", {Title::none(), Back::dismissEvent, std::nullopt, false, false, false}, true, true, std::nullopt,
         {QStringLiteral("backButton")}},
    };
    for (const Case &c : cases) {
        IslandHeaderBar::Actions a;
        if (c.withClose)
            a.onClose = [] {};
        bar.setActions(a);
        bar.setPinnedIncidentId(c.pinned);
        bar.setConfig(c.config);
        bar.setOpened(c.opened);
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(shown(), expected) << c.what;
        if (c.config.title.kind == Title::Kind::copyableReference && c.opened)
            EXPECT_NE(bar.findChild<IncidentReferenceLabel *>(ref), nullptr) << c.what;
    }
}

TEST_F(HeaderBarTest, HeightsAndInsets)
{
    bar.setConfig({Title::text(QStringLiteral("Settings")), Back::none, std::nullopt, false, false, false});
    bar.setOpened(false);
    EXPECT_EQ(bar.sizeHint().height(), 32);
    EXPECT_EQ(bar.sizeHint().width(), 200);
    bar.setOpened(true);
    EXPECT_EQ(bar.sizeHint().height(), 40);
    QWidget *title = bar.findChild<QWidget *>(QStringLiteral("headerText"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->x(), 20);
    // Opened, the row is centred 4 below the middle of the 32-point bar.
    EXPECT_NEAR(title->geometry().center().y() + 0.5, 20, 1);

    bar.setConfig({Title::text(QStringLiteral("Settings")), Back::menu, std::nullopt, true, false, false});
    QWidget *back = bar.findChild<QWidget *>(QStringLiteral("backButton"));
    EXPECT_EQ(back->x(), 16);
    EXPECT_EQ(title->x(), 16 + 24 + 8);
    QWidget *gear = bar.findChild<QWidget *>(QStringLiteral("gearButton"));
    EXPECT_EQ(gear->geometry().right() + 1, bar.width() - 16);
}

TEST_F(HeaderBarTest, PinAndUnpinStartTheirTasksAndBackGearAndTitleRunAtOnce)
{
    QList<QString> pinned;
    int unpins = 0, backs = 0, gears = 0, taps = 0;
    IslandHeaderBar::Actions a;
    a.onBack = [&] { ++backs; };
    a.onGear = [&] { ++gears; };
    a.onTitleTap = [&] { ++taps; };
    a.onPin = [&](Incident i) -> QCoro::Task<> {
        pinned << i.id;
        co_return;
    };
    a.onUnpin = [&]() -> QCoro::Task<> {
        ++unpins;
        co_return;
    };
    bar.setActions(a);
    bar.setConfig({Title::incidentReference(QStringLiteral("INC-7")), Back::incidents,
                   IncidentHeaderActions::fromIncident(incident()), true, false, true});
    bar.setOpened(true);
    test::click(bar.findChild<QWidget *>(QStringLiteral("pinButton")));
    EXPECT_EQ(pinned, QList<QString>{QStringLiteral("I1")});
    bar.setPinnedIncidentId(QStringLiteral("I1"));
    test::click(bar.findChild<QWidget *>(QStringLiteral("unpinButton-I1")));
    EXPECT_EQ(unpins, 1);
    test::click(bar.findChild<QWidget *>(QStringLiteral("backButton")));
    test::click(bar.findChild<QWidget *>(QStringLiteral("gearButton")));
    test::click(bar.findChild<QWidget *>(QStringLiteral("incidentRef-INC-7")));
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(gears, 1);
    EXPECT_EQ(taps, 1);

    // The pinned bar offers unpin for any incident, and its reference does not react.
    bar.setPinnedIncidentId(QStringLiteral("another"));
    bar.setOpened(false);
    test::click(bar.findChild<QWidget *>(QStringLiteral("unpinButton-I1")));
    test::click(bar.findChild<QWidget *>(QStringLiteral("incidentRef-INC-7")));
    EXPECT_EQ(unpins, 2);
    EXPECT_EQ(taps, 1);
}

} // namespace
} // namespace quellix

namespace quellix {
namespace {

TEST_F(HeaderBarTest, ANewTitleGroupFadesInAndAChangedReferenceDoesNot)
{
    bar.setOpened(true);
    bar.setConfig({Title::text(QStringLiteral("Settings")), Back::incidentsFromMenu, std::nullopt, false, true, false});
    QWidget *title = bar.findChild<QWidget *>(QStringLiteral("headerText"));
    QApplication::processEvents();
    bar.setConfig({Title::text(QStringLiteral("Workspace")), Back::menu, std::nullopt, false, true, false});
    EXPECT_NE(title->graphicsEffect(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return title->graphicsEffect() == nullptr; }, 1000));

    bar.setConfig({Title::incidentReference(QStringLiteral("INC-7")), Back::incidents, std::nullopt, false, true, false});
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.findChild<QWidget *>(QStringLiteral("incidentRef-INC-7"))->graphicsEffect() == nullptr; },
                    1000));
    bar.setConfig({Title::incidentReference(QStringLiteral("INC-8")), Back::incidents, std::nullopt, false, true, false});
    EXPECT_EQ(bar.findChild<QWidget *>(QStringLiteral("incidentRef-INC-8"))->graphicsEffect(), nullptr);
}

} // namespace
} // namespace quellix
