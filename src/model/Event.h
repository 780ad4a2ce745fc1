#pragma once

// One entry of an incident's timeline. The record stores only what the tool printed; every
// title, actor, status, notification decision and link is derived on demand from the payload,
// the type's metadata row and the typed content records. Nothing is cached.

#include "model/AnyCodable.h"
#include "model/EventContentDetail.h"
#include "model/EventType.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace quellix {

namespace json {
class Value;
} // namespace json

struct Incident;

struct Event {
    // What an event opens.
    struct ResourceLink {
        QUrl url;
        QString label;
        std::optional<QString> icon;        // an image asset of the app, drawn instead of a symbol
        std::optional<QString> systemIcon;  // a symbol name
        bool isSlack = false;               // only a Slack channel link (opened with the Slack opener)
    };

    QString id;
    EventType type = EventType::unknown;
    QString occurredAt;  // ISO 8601 text, parsed by its readers
    std::optional<QString> defaultTitle;
    AnyCodableMap content;  // the type-specific object sits under the type's content key
    AnyCodableMap associatedUsers;
    std::optional<QString> incidentReference;  // not part of the JSON form

    // Events are the same event when their ids are equal, whatever their payloads.
    bool operator==(const Event &other) const { return id == other.id; }

    QString conciseTitle() const;
    QString personalizedTitle() const;
    std::optional<QString> detailText() const;
    std::optional<QString> actorName() const;
    std::optional<QString> actorAvatarURL() const;
    std::optional<QString> actorUserId() const;
    bool isActorCopilot() const;
    std::optional<QString> terminalStatusCategory() const;
    bool isTerminalStatusChange() const { return terminalStatusCategory().has_value(); }
    std::optional<QString> mergedIntoExternalID() const;
    std::optional<InvestigationHypothesisUpdateContent> hypothesisContent() const;
    std::optional<QString> callProvider() const;
    bool shouldShowNotification() const;
    bool usesAvatar() const { return type.usesAvatar(); }
    QString systemIcon() const { return type.metadata().systemIcon; }
    QString iconName() const { return type.iconName(); }
    std::optional<ResourceLink> resourceLink(const Incident &incident) const;

    // An unrecognised "type" string decodes as `unknown`.
    static Event fromJson(const json::Value &v, const QString &path);
    QJsonObject toJson() const;

private:
    const AnyCodable::Dictionary *actorUser() const;
    const AnyCodable::Dictionary *actorDict() const;
    std::optional<ResourceLink> channelLink(const Incident &incident, const EventTypeMetadata &metadata) const;
    std::optional<QUrl> channelMessageURL(const EventTypeMetadata &metadata) const;
    std::optional<QUrl> statusPageURL() const;
    static std::optional<ResourceLink> dashboardLink(const QUrl &url);
};

// The status categories that end an incident: "declined", "closed", "merged", "canceled".
const QSet<QString> &terminalStatusCategories();

} // namespace quellix
