/*
 * Checks the header description as a plain value: what is derived from its title, what equality
 * takes into account, and how incident actions are filled from an incident. No widget is created,
 * so the tests need neither fonts nor a fixture. Two small helpers build values with everything
 * left empty except what a test is about.
 */
#include "design/HeaderConfig.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

using Title = HeaderConfig::TitleStyle;
using Back = HeaderConfig::BackDestination;

// Id "9" gives the reference "INC-9". No channel links are set, so a test that needs one adds it
// itself.
Incident incident(const QString &id)
{
    Incident i;
    i.id = id;
    i.reference = QStringLiteral("INC-") + id;
    return i;
}

HeaderConfig config(Title title)
{
    // The values are matched to the fields by position, so reordering the struct's fields changes
    // what this sets.
    return HeaderConfig{std::move(title), Back::none, std::nullopt, false, false, false};
}

TEST(HeaderConfig, AnimationIdentityAndFlameFollowTheTitleAlone)
{
    struct Case {
        Title title;
        const char *identity;
        bool flame;
    };
    // Both reference styles share one identity, and the flame title keeps its own whatever its
    // text. Plain text is prefixed, so the text "none" gives "text-none" and cannot be confused
    // with the empty title's "none".
    const Case cases[] = {
        {Title::incidentReference(QStringLiteral("INC-1")), "incidentRef", true},
        {Title::copyableReference(QStringLiteral("INC-2")), "incidentRef", true},
        {Title::flameWithText(QStringLiteral("Welcome")), "flameText", true},
        {Title::flameWithText(QString()), "flameText", true},
        {Title::text(QStringLiteral("Settings")), "text-Settings", false},
        {Title::text(QString()), "text-", false},
        {Title::text(QStringLiteral("none")), "text-none", false},
        {Title::none(), "none", false},
    };
    for (const Case &c : cases) {
        HeaderConfig cfg = config(c.title);
        EXPECT_EQ(cfg.animationIdentity(), QString::fromLatin1(c.identity)) << c.identity;
        EXPECT_EQ(cfg.hasFlame(), c.flame) << c.identity;
        // Nothing but the title takes part in the identity.
        cfg.back = Back::menu;
        cfg.showsGearButton = cfg.showsCloseButton = cfg.showsPinButton = true;
        cfg.incidentActions = IncidentHeaderActions::fromIncident(incident(QStringLiteral("9")));
        EXPECT_EQ(cfg.animationIdentity(), QString::fromLatin1(c.identity));
    }
}

TEST(HeaderConfig, EqualityComparesEveryField)
{
    // Every optional part is filled and every flag is true, so clearing any one of them makes a
    // real difference.
    const HeaderConfig base{Title::copyableReference(QStringLiteral("INC-1")), Back::incidents,
                            IncidentHeaderActions::fromIncident(incident(QStringLiteral("1"))), true, true, true};
    EXPECT_EQ(base, base);

    // Each change is applied to a fresh copy of base, so the changes do not add up. Negating ==
    // tests that operator directly.
    auto differs = [&](auto change) {
        HeaderConfig other = base;
        change(other);
        return !(other == base);
    };
    // The reference text is the same as in base; only the style of the title differs.
    EXPECT_TRUE(differs([](HeaderConfig &c) { c.title = Title::incidentReference(QStringLiteral("INC-1")); }));
    EXPECT_TRUE(differs([](HeaderConfig &c) { c.title = Title::copyableReference(QStringLiteral("INC-2")); }));
    EXPECT_TRUE(differs([](HeaderConfig &c) { c.back = Back::menu; }));
    EXPECT_TRUE(differs([](HeaderConfig &c) { c.incidentActions.reset(); }));
    EXPECT_TRUE(differs([](HeaderConfig &c) { c.incidentActions->incident.name = QStringLiteral("renamed"); }));
    // The incident behind base has no Slack link, so this replaces an absent value with a present
    // but null string, and the two must not compare equal.
    EXPECT_TRUE(differs([](HeaderConfig &c) { c.incidentActions->slackChannelURL = QString(); }));
    EXPECT_TRUE(differs([](HeaderConfig &c) { c.showsGearButton = false; }));
    EXPECT_TRUE(differs([](HeaderConfig &c) { c.showsCloseButton = false; }));
    EXPECT_TRUE(differs([](HeaderConfig &c) {
        c.showsPinButton = false;
        EXPECT_EQ(c.animationIdentity(), QStringLiteral("incidentRef"));
    }));
    EXPECT_EQ(Title::none(), Title::none());
    EXPECT_NE(Title::text(QStringLiteral("none")), Title::none());
}

TEST(IncidentHeaderActions, BuiltFromAnIncidentCarriesItsLinksAsTheyAre)
{
    Incident withLinks = incident(QStringLiteral("7"));
    withLinks.slackChannelURL = QStringLiteral("https://chat.example/archives/C1");
    const auto actions = IncidentHeaderActions::fromIncident(withLinks);
    EXPECT_EQ(actions.incidentId, QStringLiteral("7"));
    EXPECT_EQ(actions.slackChannelURL, withLinks.slackChannelURL);
    // A link the incident lacks stays absent instead of turning into an empty string.
    EXPECT_FALSE(actions.msTeamsChannelURL.has_value());
    EXPECT_EQ(actions.incident, withLinks);

    const auto bare = IncidentHeaderActions::fromIncident(incident(QStringLiteral("7")));
    EXPECT_FALSE(bare.slackChannelURL.has_value());
    EXPECT_NE(actions, bare);  // same id, different records
}

} // namespace
} // namespace quellix
