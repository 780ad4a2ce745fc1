#pragma once

// The constant per-type row that tells the app how to treat and present events of a type:
// where the payload and its actor sit, the typed content decoder, title, icons, flags and link.

#include "model/EventContentDetail.h"

#include <QString>
#include <optional>

namespace quellix {

// Display group of an event type. Shown nowhere that decides anything.
enum class EventDisplayCategory { communication, call, stateChange, action, update, external, system };

// Which resource link an event type offers.
enum class EventLinkType { callURL, channel, statusPage, channelMessage };

// Where the actor of an event sits in its payload.
struct EventActorPath {
    QString contentKey;  // key of Event::content holding the payload object
    QString actorField;  // key of the actor inside that object
    bool isDirect = false;  // true: the object is the user itself; false: an actor object with a "user"

    static EventActorPath actor(const QString &contentKey) { return {contentKey, QStringLiteral("actor"), false}; }
    static EventActorPath creator(const QString &contentKey) { return {contentKey, QStringLiteral("creator"), false}; }
    static EventActorPath updater(const QString &contentKey) { return {contentKey, QStringLiteral("updater"), false}; }
    static EventActorPath custom(const QString &contentKey, const QString &field) { return {contentKey, field, false}; }
    static EventActorPath directUser(const QString &contentKey, const QString &field) { return {contentKey, field, true}; }
};

struct EventTypeMetadata {
    QString contentKey;
    std::optional<EventActorPath> actorPath;
    EventDisplayCategory category;
    QString conciseTitle;
    QString systemIcon;
    QString customIcon;
    bool isNotifiable;
    bool showInActivity;
    bool usesAvatar;
    bool iconIsFullColour;
    EventContentDetail::Decoder contentDecoder;  // null: the type has no typed content
    std::optional<EventLinkType> linkType;
    std::optional<QString> linkLabel;

    EventTypeMetadata(QString contentKey, std::optional<EventActorPath> actorPath, EventDisplayCategory category,
                      QString conciseTitle, QString systemIcon, QString customIcon, bool isNotifiable,
                      bool showInActivity, bool usesAvatar, bool iconIsFullColour,
                      EventContentDetail::Decoder contentDecoder, std::optional<EventLinkType> linkType,
                      std::optional<QString> linkLabel)
        : contentKey(std::move(contentKey)), actorPath(std::move(actorPath)), category(category),
          conciseTitle(std::move(conciseTitle)), systemIcon(std::move(systemIcon)), customIcon(std::move(customIcon)),
          isNotifiable(isNotifiable), showInActivity(showInActivity), usesAvatar(usesAvatar),
          iconIsFullColour(iconIsFullColour), contentDecoder(contentDecoder), linkType(linkType),
          linkLabel(std::move(linkLabel))
    {
    }
};

} // namespace quellix
