/*
 * Clicks and hovers over the icon, channel and dashboard buttons and checks their looks, the links
 * they open and the analytics events they record. Opened links and events land in two recording
 * members of the fixture, which is built anew for every test, so the counts start at zero. The
 * same fixture sets the endpoint that dashboard links are built from.
 */
#include "DesignTestSupport.h"
#include "base/testing/TestSeams.h"
#include "design/IconButtons.h"
#include "design/Tokens.h"
#include "design/Tooltip.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

class IconButtonsTest : public test::DesignTest {
protected:
    // The fixture's members are constructed before SetUp and destroyed after TearDown, so the
    // environment variable is set during both resets.
    void SetUp() override { quellix::testing::resetBaseEndpoint(); }
    void TearDown() override { quellix::testing::resetBaseEndpoint(); }
    test::ScopedEnvironmentVariable endpoint{"QUELLIX_DESKTOP_ENDPOINT", QByteArray("https://app.example")};
    test::FakeUrlOpener opener;
    // Installs its recording sink when constructed and removes it when destroyed, so events are
    // captured for the whole test.
    test::ScopedAnalytics analytics;
};

TEST_F(IconButtonsTest, FactoriesGiveIconTooltipAndAccessibleName)
{
    struct Case {
        IconButton *button;
        const char *icon;
        const char *tooltip;
    };
    // Parent of the buttons made below, which are created with new and deleted along with it.
    QWidget root;
    const Case cases[] = {
        {IconButton::gear({}, &root), "cog", "Open settings"},
        {IconButton::pin({}, &root), "pin", "Pin incident"},
        {IconButton::unpin({}, &root), "unpin", "Unpin incident"},
        {new DashboardButton(QStringLiteral("1"), &root), "globe", "Open in dashboard"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.button->iconName(), QString::fromLatin1(c.icon));
        EXPECT_EQ(c.button->tooltip(), QString::fromLatin1(c.tooltip));
        EXPECT_EQ(c.button->accessibleName(), QString::fromLatin1(c.tooltip));
        EXPECT_EQ(c.button->size(), QSize(24, 24));
        EXPECT_NE(c.button->findChild<TooltipController *>(), nullptr);
    }
    // Without a tooltip there is no text to serve as accessible name, and no tooltip controller is
    // attached as a child.
    IconButton plain(QStringLiteral("xmark"), {}, true);
    EXPECT_FALSE(plain.tooltip().has_value());
    EXPECT_TRUE(plain.accessibleName().isEmpty());
    EXPECT_EQ(plain.findChild<TooltipController *>(), nullptr);
}

TEST_F(IconButtonsTest, HoverSwitchesTheIconColourAndRunsTheActionOnRelease)
{
    int runs = 0;
    IconButton button(QStringLiteral("cog"), [&] { ++runs; });
    button.show();
    EXPECT_EQ(button.iconColor(), Tokens::color(ColorToken::contentSecondary));
    // The veil covers the padding too: a pixel beside the icon changes while hovered.
    const QColor idle = button.grab().toImage().pixelColor(2, 12);
    test::hoverEnter(&button);
    EXPECT_EQ(button.iconColor(), Tokens::color(ColorToken::contentPrimary));
    // In a button 24 pixels square, (2, 12) lies near the left edge at half height, clear of the
    // icon, so a change there comes from the veil and not from the icon's new colour.
    EXPECT_NE(button.grab().toImage().pixelColor(2, 12), idle);
    test::hoverLeave(&button);
    EXPECT_EQ(button.iconColor(), Tokens::color(ColorToken::contentSecondary));
    EXPECT_EQ(button.grab().toImage().pixelColor(2, 12), idle);

    const QPointF centre(12, 12);
    // Sent by hand instead of through test::click, to show that the press alone does not run the
    // action.
    QMouseEvent press(QEvent::MouseButtonPress, centre, button.mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    EXPECT_EQ(runs, 0);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button.mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&button, &release);
    EXPECT_EQ(runs, 1);

    // Adding 10 instead of 1 keeps the two actions apart in one counter: the final 11 means each
    // ran exactly once.
    BackButton back([&] { runs += 10; });
    back.show();
    EXPECT_EQ(back.accessibleName(), QStringLiteral("Back"));
    EXPECT_EQ(back.findChild<TooltipController *>(), nullptr);
    test::click(&back);
    EXPECT_EQ(runs, 11);
}

TEST_F(IconButtonsTest, ChannelButtonPrefersSlackThenTeamsThenNothing)
{
    using Kind = ChannelButton::Kind;
    const std::optional<QString> slack = QStringLiteral("https://chat.example/archives/C1");
    const std::optional<QString> teams = QStringLiteral("msteams://teams.example/l/channel/1");
    // The space inside the host name makes this an invalid URL.
    const std::optional<QString> broken = QStringLiteral("https://exa mple/ bad");
    struct Case {
        std::optional<QString> slack, teams;
        Kind kind;
    };
    // An empty Slack link is passed over in favour of Teams, just like an absent one. A link that
    // does not parse gives no button when there is nothing else to use.
    const Case cases[] = {
        {slack, teams, Kind::slack},     {std::nullopt, teams, Kind::teams},
        {std::nullopt, std::nullopt, Kind::none}, {broken, std::nullopt, Kind::none},
        {QString(), teams, Kind::teams}, {broken, broken, Kind::none},
    };
    QWidget header;
    for (const Case &c : cases) {
        ChannelButton button(&header);
        button.setLinks(c.slack, c.teams, QStringLiteral("inc-1"));
        EXPECT_EQ(button.kind(), c.kind);
        // The header is never shown, so isVisible() would be false for every case; isVisibleTo()
        // asks whether the button would appear if the header did.
        EXPECT_EQ(button.isVisibleTo(&header), c.kind != Kind::none);
        if (c.kind == Kind::slack)
            EXPECT_EQ(button.tooltip(), QStringLiteral("Open Slack channel"));
        if (c.kind == Kind::teams)
            EXPECT_EQ(button.tooltip(), QStringLiteral("Open Teams channel"));
    }
}

TEST_F(IconButtonsTest, SlackOpensThroughSafeURLThenRecordsTheEventTeamsRecordsNothing)
{
    ChannelButton slack;
    slack.setLinks(QStringLiteral("https://chat.example/archives/C1"), std::nullopt, QStringLiteral("inc-1"));
    slack.show();
    test::click(&slack);
    // An assertion rather than an expectation, because the next line indexes the list and must not
    // run when it is empty.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://chat.example/archives/C1")));
    ASSERT_EQ(analytics->tracked.size(), 1);
    EXPECT_EQ(analytics->tracked[0].first, QStringLiteral("incident.slack_opened"));
    EXPECT_EQ(analytics->tracked[0].second.value(QStringLiteral("incident_id")), QStringLiteral("inc-1"));

    // A link that is not https is refused by SafeURL; the event is still recorded.
    ChannelButton plainHttp;
    plainHttp.setLinks(QStringLiteral("http://chat.example/archives/C1"), std::nullopt, QStringLiteral("inc-2"));
    plainHttp.show();
    test::click(&plainHttp);
    // Still the one link from the first button, while the event count has gone up to two.
    EXPECT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(analytics->tracked.size(), 2);

    ChannelButton teams;
    teams.setLinks(std::nullopt, QStringLiteral("msteams://teams.example/l/channel/1"), QStringLiteral("inc-1"));
    teams.show();
    test::click(&teams);
    ASSERT_EQ(opener.opened.size(), 2);
    // The Teams link gets through with its own scheme although plain http was refused above, so
    // the https rule for Slack links does not apply to it. The event count stays at two.
    EXPECT_EQ(opener.opened[1].scheme(), QStringLiteral("msteams"));
    EXPECT_EQ(analytics->tracked.size(), 2);
}

TEST_F(IconButtonsTest, DashboardRecordsTheEventWhetherOrNotItOpened)
{
    DashboardButton button(QStringLiteral("01HX"));
    button.show();
    test::click(&button);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0].toString(), QStringLiteral("https://app.example/~/incidents/01HX"));

    // The id is changed on the same button, so the click below has to use the new one and not the
    // id given at construction.
    button.setIncidentId(QStringLiteral("bad id"));  // does not parse: nothing opens
    test::click(&button);
    EXPECT_EQ(opener.opened.size(), 1);
    ASSERT_EQ(analytics->tracked.size(), 2);
    EXPECT_EQ(analytics->tracked[1].first, QStringLiteral("incident.dashboard_opened"));
    // The event carries the id as it was set, even though no link could be made from it.
    EXPECT_EQ(analytics->tracked[1].second.value(QStringLiteral("incident_id")), QStringLiteral("bad id"));
}

} // namespace
} // namespace quellix
