/*
 * Supplies the fixed presentation and decoding facts of an event type through one switch over the
 * stored value. Each row passes thirteen constructor arguments by position: content key, actor
 * path, category, title, system icon and custom icon on its first line, then four flags, the
 * content decoder, the link type and the link label. The flags are, in order, isNotifiable,
 * showInActivity, usesAvatar and iconIsFullColour. A row names payload keys and points at a
 * decoder, but no payload is read while it is built. The header's usesAvatar() and iconName() each
 * build a whole row to read one field.
 */
#include "model/EventType.h"

namespace quellix {

using namespace Qt::StringLiterals;

// One row per event type, in declaration order. Every string is a literal and every decoder
// a plain function, so building a row allocates nothing.
EventTypeMetadata EventType::metadata() const
{
    // The raw value doubles as the payload's key in the event content, and the same string goes
    // into the actor path, so both lead to the same object. For slackPin that object sits under
    // "slack_pin". Renaming a raw value therefore also moves the place where the payload is looked
    // up.
    const QString key = rawValue();
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new type without a row. Each case returns directly, and the order of the cases has no
    // effect on the result.
    switch (m_value) {
    // The actor sits under "message_user" inside the "slack_pin" object. custom() leaves isDirect
    // false, so that member is an actor object with a "user" in it, not the user itself.
    case EventType::slackPin:
        return EventTypeMetadata(key, EventActorPath::custom(key, u"message_user"_s), EventDisplayCategory::communication, u"Pinned message"_s, u"pin.fill"_s, u"slack-greyscale"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    // With no actor path, no decoder and no link, this row offers presentation only: title, icons
    // and category. The false, true, false, false flags mean that it shows in the activity without
    // notifying, uses no avatar and has no full-colour icon.
    case EventType::slackMessage:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::communication, u"Message posted"_s, u"bubble.left.fill"_s, u"slack-greyscale"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    // Grouped as external with the "telemetry" icon, like the pagerduty rows further down, and not
    // as communication like the other slack types.
    case EventType::slackInferSentry:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::external, u"Sentry detected"_s, u"bell.badge.fill"_s, u"telemetry"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    case EventType::slackImage:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::communication, u"Image shared"_s, u"photo"_s, u"slack-greyscale"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    // Apart from the content key this row equals the one for slackMessage, including the
    // "slack-greyscale" icon. A change to the look of posted messages has to be made in both
    // places.
    case EventType::microsoftTeamsMessage:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::communication, u"Message posted"_s, u"bubble.left.fill"_s, u"slack-greyscale"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    // Shares title and icons with slackPin but has no actor path, so the two rows are not
    // interchangeable.
    case EventType::microsoftTeamsPinnedChannelMessage:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::communication, u"Pinned message"_s, u"pin.fill"_s, u"slack-greyscale"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    case EventType::microsoftTeamsImage:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::communication, u"Image shared"_s, u"photo"_s, u"slack-greyscale"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    case EventType::microsoftTeamsAnnouncementReply:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::communication, u"Announcement reply"_s, u"bubble.left.fill"_s, u"slack-greyscale"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    case EventType::incidentChannelJoin:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::communication, u"Joined channel"_s, u"person.badge.plus"_s, u"slack-greyscale"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    case EventType::incidentChannelLeave:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::communication, u"Left channel"_s, u"person.badge.minus"_s, u"slack-greyscale"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    // First row with usesAvatar set, and it passes a null QString as custom icon. The table keeps
    // these two apart throughout: a row that names a custom icon has usesAvatar false. iconName()
    // returns an empty string for a row like this one.
    case EventType::incidentEscalate:
        return EventTypeMetadata(key, EventActorPath::custom(key, u"escalator"_s), EventDisplayCategory::stateChange, u"Escalated"_s, u"exclamationmark.triangle"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    case EventType::incidentCallCreated:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::call, u"Call created"_s, u"phone.badge.plus"_s, u"call"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    // The one row with a link label: "Join call" goes with the callURL link. Rows that have a link
    // type but no label leave the label as nullopt, so code that reads linkLabel must handle its
    // absence. This type is also notifiable, unlike the other call types.
    case EventType::incidentCallStarted:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::call, u"Call started"_s, u"phone.fill"_s, u"call"_s,
                                 true, true, false, false, &eventContentDecoder<CallEventContent>, EventLinkType::callURL, u"Join call"_s);
    // Uses the same content type as incidentCallStarted, so a change to CallEventContent affects
    // both. Here the link, the label and the notification are left out, while the typed content
    // remains available.
    case EventType::incidentCallEnded:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::call, u"Call ended"_s, u"phone.down.fill"_s, u"call"_s,
                                 false, true, false, false, &eventContentDecoder<CallEventContent>, std::nullopt, std::nullopt);
    case EventType::incidentCallParticipantsUpdated:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::call, u"Participants updated"_s, u"person.2.fill"_s, u"call"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    case EventType::incidentCallTranscriptMessage:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::call, u"Transcript message"_s, u"text.bubble"_s, u"call"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    // Summary and key moment share TranscriptTextContent and the channel link. Their content keys
    // differ, so each type still points at its own payload object.
    case EventType::incidentCallTranscriptSummaryGenerated:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::call, u"Call summary"_s, u"doc.text.magnifyingglass"_s, u"call"_s,
                                 false, true, false, false, &eventContentDecoder<TranscriptTextContent>, EventLinkType::channel, std::nullopt);
    case EventType::incidentCallTranscriptKeyMomentGenerated:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::call, u"Key moment"_s, u"star.bubble"_s, u"call"_s,
                                 false, true, false, false, &eventContentDecoder<TranscriptTextContent>, EventLinkType::channel, std::nullopt);
    // Unlike the two transcript rows above, this type has a null decoder and no link. The decoder
    // must be checked before it is called, since a type's category does not tell whether typed
    // content exists.
    case EventType::incidentCallTranscriptCurrentTopicGenerated:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::call, u"Current topic"_s, u"text.quote"_s, u"call"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    case EventType::incidentCallRecallBotStatusChanged:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::call, u"Scribe status"_s, u"record.circle"_s, u"call"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    // Names an actor under "actor" inside "scribe_added", whereas scribeRemoved has no actor path
    // at all. The pair is not symmetrical, and code that handles both must allow for a missing
    // path.
    case EventType::scribeAdded:
        return EventTypeMetadata(key, EventActorPath::actor(key), EventDisplayCategory::call, u"Scribe added"_s, u"mic.fill"_s, u"call"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    case EventType::scribeRemoved:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::call, u"Scribe removed"_s, u"mic.slash.fill"_s, u"call"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    // One of the notifiable types, with typed content, a link to the channel message and an actor
    // under "updater". summaryUpdate shares its category, icon and actor field but has none of the
    // other three.
    case EventType::incidentUpdate:
        return EventTypeMetadata(key, EventActorPath::updater(key), EventDisplayCategory::update, u"Update shared"_s, u"doc.text"_s, QString(),
                                 true, true, true, false, &eventContentDecoder<IncidentUpdateContent>, EventLinkType::channelMessage, std::nullopt);
    case EventType::summaryUpdate:
        return EventTypeMetadata(key, EventActorPath::updater(key), EventDisplayCategory::update, u"Summary updated"_s, u"doc.text"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    // directUser sets isDirect, so "to_user" inside "role_update" is read as the user itself. With
    // custom() in its place, a reader would expect a further "user" object inside "to_user". The
    // field also means that the person shown is the one named by "to_user".
    case EventType::roleUpdate:
        return EventTypeMetadata(key, EventActorPath::directUser(key, u"to_user"_s), EventDisplayCategory::stateChange, u"Role updated"_s, u"person.badge.shield.checkmark"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    case EventType::handover:
        return EventTypeMetadata(key, EventActorPath::updater(key), EventDisplayCategory::stateChange, u"Handover"_s, u"arrow.right.arrow.left"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    // The actor comes from "creator" inside "escalation_created", while incidentEscalate takes it
    // from "escalator" inside its own payload. Both share icon and category, but only this one has
    // typed content and a link, which leads to the channel.
    case EventType::escalationCreated:
        return EventTypeMetadata(key, EventActorPath::creator(key), EventDisplayCategory::stateChange, u"Escalation created"_s, u"exclamationmark.triangle"_s, QString(),
                                 false, true, true, false, &eventContentDecoder<EscalationCreatedContent>, EventLinkType::channel, std::nullopt);
    case EventType::actionCreated:
        return EventTypeMetadata(key, EventActorPath::creator(key), EventDisplayCategory::action, u"Action created"_s, u"checkmark.circle"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    case EventType::actionUpdated:
        return EventTypeMetadata(key, EventActorPath::updater(key), EventDisplayCategory::action, u"Action updated"_s, u"checkmark.circle"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    // Created and updated follow-ups share one content type and differ in the actor field,
    // "creator" here and "updater" in the next row. The action rows above follow the same split of
    // actor fields but have no decoder.
    case EventType::followUpCreated:
        return EventTypeMetadata(key, EventActorPath::creator(key), EventDisplayCategory::action, u"Follow-up created"_s, u"arrow.turn.down.right"_s, QString(),
                                 false, true, true, false, &eventContentDecoder<FollowUpContent>, std::nullopt, std::nullopt);
    case EventType::followUpUpdated:
        return EventTypeMetadata(key, EventActorPath::updater(key), EventDisplayCategory::action, u"Follow-up updated"_s, u"arrow.turn.down.right"_s, QString(),
                                 false, true, true, false, &eventContentDecoder<FollowUpContent>, std::nullopt, std::nullopt);
    // Neither of the two shared-in-channel rows has an actor path, yet both set usesAvatar. The
    // flag therefore does not promise that an actor can be found.
    case EventType::actionsSharedInChannel:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::action, u"Actions shared"_s, u"checkmark.circle"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    case EventType::followUpsSharedInChannel:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::action, u"Follow-ups shared"_s, u"arrow.turn.down.right"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    // This row and the next two have typed content without a link, and each has its own content
    // type. A decoder and a link type are independent of each other, so neither can be inferred
    // from the other.
    case EventType::customFieldValueUpdate:
        return EventTypeMetadata(key, EventActorPath::actor(key), EventDisplayCategory::update, u"Field updated"_s, u"slider.horizontal.3"_s, QString(),
                                 false, true, true, false, &eventContentDecoder<CustomFieldUpdateContent>, std::nullopt, std::nullopt);
    case EventType::incidentRename:
        return EventTypeMetadata(key, EventActorPath::actor(key), EventDisplayCategory::update, u"Incident renamed"_s, u"pencil"_s, QString(),
                                 false, true, true, false, &eventContentDecoder<IncidentRenameContent>, std::nullopt, std::nullopt);
    case EventType::incidentTypeChanged:
        return EventTypeMetadata(key, EventActorPath::actor(key), EventDisplayCategory::update, u"Type changed"_s, u"tag"_s, QString(),
                                 false, true, true, false, &eventContentDecoder<IncidentTypeChangedContent>, std::nullopt, std::nullopt);
    case EventType::incidentTimestampSet:
        return EventTypeMetadata(key, EventActorPath::creator(key), EventDisplayCategory::update, u"Timestamp set"_s, u"clock"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    case EventType::incidentTimestampOccurred:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::update, u"Timestamp occurred"_s, u"clock.badge.exclamationmark"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    // The path leads to the "revoker", meaning the actor is whoever is stored under that field,
    // wrapped in an actor object. The icon is the one incidentChannelLeave uses, but the category
    // is a state change.
    case EventType::incidentMembershipRevoked:
        return EventTypeMetadata(key, EventActorPath::custom(key, u"revoker"_s), EventDisplayCategory::stateChange, u"Membership revoked"_s, u"person.badge.minus"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    // The second and last row with a direct user. Here "user" is the field inside
    // "incident_visibility_changed" that holds the user itself; it is not the "user" nested in an
    // actor object.
    case EventType::incidentVisibilityChanged:
        return EventTypeMetadata(key, EventActorPath::directUser(key, u"user"_s), EventDisplayCategory::stateChange, u"Visibility changed"_s, u"eye.slash"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    case EventType::incidentAttachmentAdded:
        return EventTypeMetadata(key, EventActorPath::creator(key), EventDisplayCategory::system, u"Attachment added"_s, u"paperclip"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    // Differs from the added row in title and in the actor field, "remover" in place of "creator".
    // Icon, category and flags are the same.
    case EventType::incidentAttachmentRemoved:
        return EventTypeMetadata(key, EventActorPath::custom(key, u"remover"_s), EventDisplayCategory::system, u"Attachment removed"_s, u"paperclip"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    case EventType::incidentMerged:
        return EventTypeMetadata(key, EventActorPath::actor(key), EventDisplayCategory::stateChange, u"Incident merged"_s, u"arrow.triangle.merge"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    case EventType::userIntentDeclared:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::update, u"Intent declared"_s, u"hand.raised"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    case EventType::callUrlChanged:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::system, u"Call URL changed"_s, u"link"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    case EventType::postmortemChanged:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::system, u"Postmortem changed"_s, u"doc.richtext"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    case EventType::postmortemDocumentV2Changed:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::system, u"Postmortem updated"_s, u"doc.richtext"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    // The two investigation rows alone set iconIsFullColour, which goes with their
    // "investigations-slack" icon. Both are notifiable, have no actor path and leave usesAvatar
    // false.
    case EventType::investigationHypothesisUpdate:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::update, u"Investigation hypothesis updated"_s, u"sparkles"_s, u"investigations-slack"_s,
                                 true, true, false, true, &eventContentDecoder<InvestigationHypothesisUpdateContent>, std::nullopt, std::nullopt);
    // Has its own content type and, unlike the hypothesis row, a link to the channel message. The
    // link label is absent, as it is there.
    case EventType::investigationHeadsUp:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::update, u"Investigations posted an update"_s, u"sparkles"_s, u"investigations-slack"_s,
                                 true, true, false, true, &eventContentDecoder<InvestigationHeadsUpContent>, EventLinkType::channelMessage, std::nullopt);
    // Has a link but no decoder, the reverse of the rename row. It also has neither a custom icon
    // nor an avatar, although it names a creator, which leaves the system icon "number" as the
    // icon the row provides.
    case EventType::incidentChannelCreated:
        return EventTypeMetadata(key, EventActorPath::creator(key), EventDisplayCategory::system, u"Channel created"_s, u"number"_s, QString(),
                                 true, true, false, false, nullptr, EventLinkType::channel, std::nullopt);
    case EventType::atlassianStatuspageUpdate:
        return EventTypeMetadata(key, EventActorPath::updater(key), EventDisplayCategory::external, u"Statuspage updated"_s, u"globe"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    case EventType::statusPageIncidentLinked:
        return EventTypeMetadata(key, EventActorPath::custom(key, u"linker"_s), EventDisplayCategory::system, u"Status page linked"_s, u"link"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    // The only row with the statusPage link type. It notifies and has typed content, while
    // atlassianStatuspageUpdate shares its icon and "updater" field but has no typed content, link
    // or notification.
    case EventType::statusPageIncidentUpdated:
        return EventTypeMetadata(key, EventActorPath::updater(key), EventDisplayCategory::system, u"Status page updated"_s, u"globe"_s, QString(),
                                 true, true, true, false, &eventContentDecoder<StatusPageUpdateContent>, EventLinkType::statusPage, std::nullopt);
    case EventType::pagerdutyIncidentTriggered:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::external, u"PagerDuty triggered"_s, u"bell.badge.fill"_s, u"telemetry"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    // The actor fields of the pagerduty rows differ by event: "acknowledger" here, "resolver" in
    // the next row, and no actor path for a triggered incident. All three keep the "telemetry"
    // icon and use no avatar.
    case EventType::pagerdutyIncidentAcknowledged:
        return EventTypeMetadata(key, EventActorPath::custom(key, u"acknowledger"_s), EventDisplayCategory::external, u"PagerDuty ack'd"_s, u"hand.thumbsup.fill"_s, u"telemetry"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    case EventType::pagerdutyIncidentResolved:
        return EventTypeMetadata(key, EventActorPath::custom(key, u"resolver"_s), EventDisplayCategory::external, u"PagerDuty resolved"_s, u"checkmark.seal.fill"_s, u"telemetry"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    case EventType::externalIssueCommentSynced:
        return EventTypeMetadata(key, EventActorPath::creator(key), EventDisplayCategory::external, u"Comment synced"_s, u"arrow.triangle.2.circlepath"_s, u"telemetry"_s,
                                 false, true, false, false, nullptr, std::nullopt, std::nullopt);
    // The only row with showInActivity false, and it has no title either. Code that lists events
    // has to test the flag before it uses the title.
    case EventType::scrub:
        return EventTypeMetadata(key, std::nullopt, EventDisplayCategory::system, QString(), u"eye.slash"_s, QString(),
                                 false, false, false, false, nullptr, std::nullopt, std::nullopt);
    // Passes a null QString instead of key, so "__unknown__" is not taken for the name of a
    // payload object. The row still shows in the activity, with the generic title "Activity" and
    // the "bell" icon, and has neither actor path nor decoder.
    case EventType::unknown:
        return EventTypeMetadata(QString(), std::nullopt, EventDisplayCategory::system, u"Activity"_s, u"bell"_s, QString(),
                                 false, true, true, false, nullptr, std::nullopt, std::nullopt);
    }
    // Every enumerator returns above, so control does not get here for a declared value.
    // Q_UNREACHABLE lets the compiler assume that, which makes a matching row mandatory for each
    // new enumerator.
    Q_UNREACHABLE();
}

} // namespace quellix
