/*
 * Checks the list of event types and the metadata row that belongs to each one. Raw strings are
 * taken through rawValue(), fromRawValue() and JSON, and flags are checked by collecting the types
 * that satisfy a condition and comparing the whole set, so an extra type fails as surely as a
 * missing one. Some expectations are written as numeric positions, so they rely on the order of
 * the enumeration, which the first test pins down.
 */
#include "model/EventType.h"
#include "model/JsonDecode.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace quellix;

namespace {

// Collects the types whose metadata satisfies the predicate. The parameter is a plain function
// pointer, so the lambdas passed in cannot capture anything.
QSet<EventType::Value> where(bool (*predicate)(const EventTypeMetadata &))
{
    QSet<EventType::Value> out;
    for (EventType type : EventType::allCases())
        if (predicate(type.metadata()))
            out.insert(type);
    return out;
}

// Builds a set from numeric positions with both ends included: {47, 49} gives three types. The
// cast does no range check, so the ranges must stay within the enumeration.
QSet<EventType::Value> positions(std::initializer_list<std::pair<int, int>> ranges)
{
    QSet<EventType::Value> out;
    for (const auto &[first, last] : ranges)
        for (int i = first; i <= last; ++i)
            out.insert(static_cast<EventType::Value>(i));
    return out;
}

} // namespace

TEST(EventTypeTest, EveryRawValueRoundTripsAndOthersGiveNone)
{
    const QList<EventType> all = EventType::allCases();
    // Positions run from 0 to 58. Adding a type changes this count and the position ranges used
    // further down.
    ASSERT_EQ(all.size(), 59);
    QSet<QString> seen;
    for (int i = 0; i < all.size(); ++i) {
        // Each value must equal its index in the list, or the ranges given to positions() would
        // name other types.
        EXPECT_EQ(int(all[i]), i);
        const QString raw = all[i].rawValue();
        // Two types sharing a raw string could not both be recovered from it.
        EXPECT_FALSE(seen.contains(raw)) << raw.toStdString();
        seen.insert(raw);
        const auto back = EventType::fromRawValue(raw);
        ASSERT_TRUE(back) << raw.toStdString();
        EXPECT_EQ(*back, all[i]) << raw.toStdString();
    }
    // The round trip would also pass with a misspelled string, so a few raw values are compared
    // with fixed text.
    EXPECT_EQ(EventType(EventType::slackPin).rawValue(), "slack_pin");
    EXPECT_EQ(EventType(EventType::postmortemDocumentV2Changed).rawValue(), "postmortem_document_v2_changed");
    EXPECT_EQ(EventType(EventType::unknown).rawValue(), "__unknown__");

    // Matching is exact: other case, a trailing space, the enumerator's own name and "unknown"
    // without its underscores all give nothing.
    for (const char *raw : {"", "Slack_Pin", "slack_pin ", "slackPin", "unknown", "brand_new_type"})
        EXPECT_FALSE(EventType::fromRawValue(QString::fromUtf8(raw))) << raw;
}

// An unrecognised string throws here, unlike inside an Event, where it becomes the unknown type.
// "__unknown__" is accepted because it is a raw value in its own right.
TEST(EventTypeTest, DecodingATypeOnItsOwnIsStrict)
{
    EXPECT_EQ(json::decodeValue<EventType>(QJsonValue("incident_update")), EventType::incidentUpdate);
    EXPECT_EQ(json::decodeValue<EventType>(QJsonValue("__unknown__")), EventType::unknown);
    EXPECT_THROW(json::decodeValue<EventType>(QJsonValue("brand_new_type")), DecodeError);
    EXPECT_THROW(json::decodeValue<EventType>(QJsonValue(3)), DecodeError);
    EXPECT_EQ(EventType(EventType::scrub).toJson(), QJsonValue("scrub"));
}

// Ties the rows to the raw strings: an event's content lies under its raw type, and an actor path
// must start from that same key. The unknown type has no such key, so its entry is empty.
TEST(EventTypeMetadataTest, ContentKeysAndActorPathsFollowTheRawValue)
{
    for (EventType type : EventType::allCases()) {
        const EventTypeMetadata m = type.metadata();
        const std::string name = type.rawValue().toStdString();
        if (type == EventType::unknown)
            EXPECT_TRUE(m.contentKey.isEmpty());
        else
            EXPECT_EQ(m.contentKey, type.rawValue()) << name;
        if (m.actorPath) {
            EXPECT_EQ(m.actorPath->contentKey, m.contentKey) << name;
            EXPECT_FALSE(m.actorPath->actorField.isEmpty()) << name;
        }
        EXPECT_FALSE(m.systemIcon.isEmpty()) << name;
        // The accessors on EventType must agree with the row they are read from.
        EXPECT_EQ(type.usesAvatar(), m.usesAvatar) << name;
        EXPECT_EQ(type.iconName(), m.customIcon) << name;
    }
}

TEST(EventTypeMetadataTest, FlagsHoldTheStatedInvariants)
{
    using T = EventType;
    // The set is written out in full, so making a type notifiable means adding it here. The extra
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(where([](const EventTypeMetadata &m) { return m.isNotifiable; }),
              (QSet<T::Value>{T::incidentCallStarted, T::incidentUpdate, T::investigationHypothesisUpdate,
                              T::investigationHeadsUp, T::incidentChannelCreated, T::statusPageIncidentUpdated}));
    EXPECT_EQ(where([](const EventTypeMetadata &m) { return !m.showInActivity; }), QSet<T::Value>{T::scrub});
    EXPECT_EQ(where([](const EventTypeMetadata &m) { return m.conciseTitle.isEmpty(); }), QSet<T::Value>{T::scrub});
    EXPECT_EQ(where([](const EventTypeMetadata &m) { return m.iconIsFullColour; }),
              (QSet<T::Value>{T::investigationHypothesisUpdate, T::investigationHeadsUp}));

    // The ranges hold 10, 11, 3 and 5 types, 29 in all, which leaves 30 of the 59 with an avatar.
    const QSet<T::Value> noAvatar = positions({{0, 9}, {11, 21}, {47, 49}, {53, 57}});
    const QSet<T::Value> avatar = where([](const EventTypeMetadata &m) { return m.usesAvatar; });
    EXPECT_EQ(avatar.size(), 30);
    EXPECT_EQ(avatar, positions({{0, 58}}) - noAvatar);

    // A label in the row is the exception: "Join call" is the single one.
    EXPECT_EQ(where([](const EventTypeMetadata &m) { return m.linkLabel.has_value(); }), QSet<T::Value>{T::incidentCallStarted});
    EXPECT_EQ(T(T::incidentCallStarted).metadata().linkLabel, "Join call");
    EXPECT_EQ(T(T::incidentCallStarted).metadata().linkType, EventLinkType::callURL);
    // Closely related types can differ: a created call has no typed content, a started one does.
    EXPECT_EQ(T(T::incidentCallCreated).metadata().contentDecoder, nullptr);
    EXPECT_NE(T(T::incidentCallStarted).metadata().contentDecoder, nullptr);

    // The chat rows, Teams and channel membership included, share the greyscale chat image.
    for (T::Value v : {T::slackPin, T::slackMessage, T::slackImage, T::microsoftTeamsMessage,
                       T::microsoftTeamsPinnedChannelMessage, T::microsoftTeamsImage,
                       T::microsoftTeamsAnnouncementReply, T::incidentChannelJoin, T::incidentChannelLeave})
        EXPECT_EQ(T(v).metadata().customIcon, "slack-greyscale") << T(v).rawValue().toStdString();
}

// Sorts the actor paths into two maps and compares them whole. For instance, "message_user" is
// custom, "to_user" is direct, and the common "updater" goes into neither.
TEST(EventTypeMetadataTest, CustomAndDirectActorFieldsAreTheStatedOnes)
{
    using T = EventType;
    QMap<int, QString> custom;
    QMap<int, QString> direct;
    for (EventType type : EventType::allCases()) {
        const auto path = type.metadata().actorPath;
        if (!path)
            continue;
        // Tested first, so a direct path is listed as direct whatever its field is called.
        if (path->isDirect)
            direct.insert(type, path->actorField);
        else if (!QSet<QString>{"actor", "creator", "updater"}.contains(path->actorField))
            custom.insert(type, path->actorField);
    }
    EXPECT_EQ(custom, (QMap<int, QString>{{T::slackPin, "message_user"},
                                          {T::incidentEscalate, "escalator"},
                                          {T::incidentMembershipRevoked, "revoker"},
                                          {T::incidentAttachmentRemoved, "remover"},
                                          {T::statusPageIncidentLinked, "linker"},
                                          {T::pagerdutyIncidentAcknowledged, "acknowledger"},
                                          {T::pagerdutyIncidentResolved, "resolver"}}));
    EXPECT_EQ(direct, (QMap<int, QString>{{T::roleUpdate, "to_user"}, {T::incidentVisibilityChanged, "user"}}));

    // Its field is one of the common names filtered out above, so this row is checked separately.
    const auto update = T(T::incidentUpdate).metadata().actorPath;
    ASSERT_TRUE(update);
    EXPECT_EQ(update->contentKey, "incident_update");
    EXPECT_EQ(update->actorField, "updater");
    EXPECT_FALSE(update->isDirect);
}

// The unknown row also serves events of unrecognised types, so it needs a title and icon fit to
// show, but has no decoder, actor or link.
TEST(EventTypeMetadataTest, UnknownAndScrubRows)
{
    const EventTypeMetadata unknown = EventType(EventType::unknown).metadata();
    EXPECT_TRUE(unknown.contentKey.isEmpty());
    EXPECT_EQ(unknown.conciseTitle, "Activity");
    EXPECT_EQ(unknown.systemIcon, "bell");
    EXPECT_EQ(unknown.category, EventDisplayCategory::system);
    EXPECT_TRUE(unknown.showInActivity);
    EXPECT_TRUE(unknown.usesAvatar);
    EXPECT_FALSE(unknown.isNotifiable);
    EXPECT_FALSE(unknown.iconIsFullColour);
    EXPECT_FALSE(unknown.actorPath);
    EXPECT_TRUE(unknown.customIcon.isEmpty());
    EXPECT_EQ(unknown.contentDecoder, nullptr);
    EXPECT_FALSE(unknown.linkType);

    // The reverse case: hidden from activity and without a title, yet it still has a system icon,
    // as all rows must.
    const EventTypeMetadata scrub = EventType(EventType::scrub).metadata();
    EXPECT_TRUE(scrub.conciseTitle.isEmpty());
    EXPECT_EQ(scrub.systemIcon, "eye.slash");
    // Fails if even one of the four flags is set.
    EXPECT_FALSE(scrub.isNotifiable || scrub.showInActivity || scrub.usesAvatar || scrub.iconIsFullColour);

    const EventTypeMetadata sentry = EventType(EventType::slackInferSentry).metadata();
    EXPECT_EQ(sentry.category, EventDisplayCategory::external);
    EXPECT_EQ(sentry.conciseTitle, "Sentry detected");
    EXPECT_EQ(sentry.customIcon, "telemetry");
}
