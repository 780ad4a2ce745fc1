/*
 * Checks how ProfileIdentity::readIdentity() turns the profile held by the installed identity
 * source into an optional Identity. The tests install an in-memory source through
 * ScopedIdentitySource, change its profile or failure state in place and call the reader again, so
 * the result has to follow the source from one call to the next.
 */
#include "base/ProfileIdentity.h"
#include "support/InMemoryIdentitySource.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;
using Identity = ProfileIdentity::Identity;

TEST(ProfileIdentityTest, IdentityNeedsThreeStringKeys)
{
    test::ScopedIdentitySource scoped;
    const QJsonObject full = test::InMemoryIdentitySource::identityProfile(u"u1"_s, u"o1"_s, u"acme"_s, u"a@b.c"_s);
    struct Case {
        const char *name;
        std::optional<QJsonObject> profile;
        std::optional<Identity> expected;
    };
    // Works on a copy of full, so a key dropped for one row is still there for the next.
    auto without = [&](const char *key) { QJsonObject p = full; p.remove(QLatin1StringView(key)); return p; };
    auto with = [&](const char *key, const QJsonValue &v) { QJsonObject p = full; p.insert(QLatin1StringView(key), v); return p; };
    // User id, organisation id and slug must be JSON strings: 42 is not turned into "42" but voids
    // the identity, while an e-mail of 5 merely leaves that field empty.
    const Case cases[] = {
        {"no profile", std::nullopt, std::nullopt},
        {"empty profile", QJsonObject{}, std::nullopt},
        {"all four", full, Identity{u"u1"_s, u"o1"_s, u"acme"_s, u"a@b.c"_s}},
        {"no e-mail", without("user_email"), Identity{u"u1"_s, u"o1"_s, u"acme"_s, std::nullopt}},
        {"e-mail not a string", with("user_email", 5), Identity{u"u1"_s, u"o1"_s, u"acme"_s, std::nullopt}},
        {"no user id", without("user_id"), std::nullopt},
        {"no organisation id", without("organisation_id"), std::nullopt},
        {"no slug", without("organisation_slug"), std::nullopt},
        {"slug null", with("organisation_slug", QJsonValue::Null), std::nullopt},
        {"user id a number", with("user_id", 42), std::nullopt},
        {"organisation id an array", with("organisation_id", QJsonArray{u"o1"_s}), std::nullopt},
    };
    for (const Case &c : cases) {
        scoped.source().setProfile(c.profile);
        EXPECT_EQ(ProfileIdentity::readIdentity(), c.expected) << c.name;
    }
}

TEST(ProfileIdentityTest, NoSourceOrFailingSourceGivesNoIdentity)
{
    // Must run before scoped is declared, as this is the case without a source.
    EXPECT_EQ(ProfileIdentity::readIdentity(), std::nullopt);
    test::ScopedIdentitySource scoped;
    scoped.source().setProfile(test::InMemoryIdentitySource::identityProfile(u"u"_s, u"o"_s, u"s"_s));
    // Shows that the profile is readable, so the nullopt below comes from setFailing alone.
    ASSERT_TRUE(ProfileIdentity::readIdentity());
    scoped.source().setFailing(true);
    EXPECT_EQ(ProfileIdentity::readIdentity(), std::nullopt);
}
