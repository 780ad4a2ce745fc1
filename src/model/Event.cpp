/*
 * Decodes timeline events and derives their titles, detail text, notification choice and link. The
 * payload stays generic JSON in `content`, and the metadata of the event type says which key to
 * read, where the actor sits, which decoder applies and what kind of link to offer. Small lookup
 * helpers walk that payload and pass null along, so a missing level ends as an absent result
 * without checks at each step. Typed records are decoded from the payload on demand, so a
 * malformed payload costs a title or detail and not the event.
 */
#include "model/Event.h"

#include "base/Constants.h"
#include "model/Incident.h"
#include "model/JsonDecode.h"

#include <QStringList>

namespace quellix {

using namespace Qt::StringLiterals;

namespace {

// Payload walking. Each step looks one key up in an object; a missing key, null, another
// JSON kind or an empty object makes the result absent.

const AnyCodable::Dictionary *objectAt(const AnyCodable::Dictionary *object, const QString &key)
{
    // Accepting null lets calls be nested: when the inner lookup finds nothing, the outer one
    // returns null too.
    if (!object)
        return nullptr;
    const auto it = object->constFind(key);
    if (it == object->cend())
        return nullptr;
    const AnyCodable::Dictionary *child = it->dictionaryValue();
    // An empty object is treated like a missing one, so callers that get a pointer know it has at
    // least one entry.
    if (!child || child->isEmpty())
        return nullptr;
    return child;
}

// Starts a chain from the event's content, which is held by reference. The pointers returned by
// these helpers point into that map and are valid only while it lives unmodified.
const AnyCodable::Dictionary *objectAt(const AnyCodableMap &content, const QString &key)
{
    return objectAt(&content, key);
}

// Unlike objectAt(), this returns an entry of any kind, including JSON null, and leaves the kind
// check to the caller.
const AnyCodable *valueAt(const AnyCodable::Dictionary *object, const QString &key)
{
    if (!object)
        return nullptr;
    const auto it = object->constFind(key);
    return it == object->cend() ? nullptr : &*it;
}

std::optional<QString> stringAt(const AnyCodable::Dictionary *object, const QString &key)
{
    const AnyCodable *v = valueAt(object, key);
    if (v)
        if (const QString *s = v->stringValue())
            return *s;
    return std::nullopt;
}

// A URL that parses: absolute, with a scheme.
std::optional<QUrl> parseURL(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    // QUrl accepts relative references as valid, so "incidents/12" passes isValid() and is refused
    // only by the scheme test.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> parseURL(const std::optional<QString> &text)
{
    return text ? parseURL(*text) : std::nullopt;
}

const QString kIncidentUpdate = u"incident_update"_s;
const QString kSlackIcon = u"slack-greyscale"_s;
const QString kTeamsIcon = u"bubble.left.and.bubble.right.fill"_s;

} // namespace

// These words are also shown to the user: personalizedTitle() places the category straight after
// the actor's name, so an added category must read as a verb there.
const QSet<QString> &terminalStatusCategories()
{
    static const QSet<QString> categories = {u"declined"_s, u"closed"_s, u"merged"_s, u"canceled"_s};
    return categories;
}

// ---- decoding --------------------------------------------------------------

Event Event::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    Event e;
    e.id = r.required<QString>("id"_L1);
    const QString rawType = r.required<QString>("type"_L1);
    // A type that is not recognised becomes `unknown` and does not fail the event. The original
    // text is not kept, so toJson() writes the raw value of `unknown` for it.
    e.type = EventType::fromRawValue(rawType).value_or(EventType::unknown);
    e.occurredAt = r.required<QString>("occurred_at"_L1);
    e.defaultTitle = r.optional<QString>("default_title"_L1);
    e.content = r.required<AnyCodableMap>("content"_L1);
    e.associatedUsers = r.required<AnyCodableMap>("associated_users"_L1);
    return e;
}

QJsonObject Event::toJson() const
{
    QJsonObject out;
    out.insert(u"id"_s, id);
    out.insert(u"type"_s, type.rawValue());
    out.insert(u"content"_s, toJsonObject(content));
    out.insert(u"occurred_at"_s, occurredAt);
    // The title is the one optional key, and it is left out when absent instead of being written
    // as null.
    if (defaultTitle)
        out.insert(u"default_title"_s, *defaultTitle);
    out.insert(u"associated_users"_s, toJsonObject(associatedUsers));
    return out;
}

// ---- actor -----------------------------------------------------------------

const AnyCodable::Dictionary *Event::actorDict() const
{
    const auto path = type.metadata().actorPath;
    if (!path)
        return nullptr;
    // Gives the actor object itself, before any step into its "user". With contentKey "a" and
    // actorField "b" this is content.a.b.
    return objectAt(objectAt(content, path->contentKey), path->actorField);
}

const AnyCodable::Dictionary *Event::actorUser() const
{
    const auto path = type.metadata().actorPath;
    if (!path)
        return nullptr;
    const AnyCodable::Dictionary *actor = objectAt(objectAt(content, path->contentKey), path->actorField);
    // A direct path ends at the user record; otherwise the user sits one level deeper. With
    // contentKey "a" and actorField "b" the result is content.a.b when direct and content.a.b.user
    // when not.
    return path->isDirect ? actor : objectAt(actor, u"user"_s);
}

std::optional<QString> Event::actorName() const
{
    return stringAt(actorUser(), u"name"_s);
}

std::optional<QString> Event::actorAvatarURL() const
{
    return stringAt(actorUser(), u"avatar_url"_s);
}

std::optional<QString> Event::actorUserId() const
{
    // The full user record is preferred. An indirect actor may carry just a "user_id" beside the
    // missing or incomplete record, so that is the second choice; a direct actor has no such outer
    // level.
    if (auto id = stringAt(actorUser(), u"id"_s))
        return id;
    const auto path = type.metadata().actorPath;
    if (!path || path->isDirect)
        return std::nullopt;
    return stringAt(actorDict(), u"user_id"_s);
}

bool Event::isActorCopilot() const
{
    // A direct actor is already a user record, so it has no integration to inspect.
    const auto path = type.metadata().actorPath;
    if (!path || path->isDirect)
        return false;
    const AnyCodable::Dictionary *actor = actorDict();
    const AnyCodable *integration = valueAt(actor, u"integration"_s);
    if (!integration)
        return false;
    std::optional<QString> name;
    // The integration may be a plain string or an object with a "name"; both forms end in the same
    // comparison.
    if (const QString *s = integration->stringValue())
        name = *s;
    else if (const AnyCodable::Dictionary *object = integration->dictionaryValue(); object && !object->isEmpty())
        name = stringAt(object, u"name"_s);
    // An empty optional compares unequal to the text, so an integration without a readable name
    // gives false.
    return name == u"incident_copilot"_s;
}

// ---- titles and detail -----------------------------------------------------

QString Event::conciseTitle() const
{
    // A title from the type's metadata wins; only types without one get a title built from their
    // raw value.
    QString title = type.metadata().conciseTitle;
    if (!title.isEmpty())
        return title;
    // Derived from the raw value: "incident_call_ended" -> "Incident Call Ended".
    QStringList words;
    // Skipping empty parts keeps doubled or outer underscores from adding blank words to the
    // title.
    for (const QString &piece : type.rawValue().split(QLatin1Char('_'), Qt::SkipEmptyParts))
        words.append(piece.left(1).toUpper() + piece.mid(1).toLower());
    return words.join(QLatin1Char(' '));
}

QString Event::personalizedTitle() const
{
    // This comes before the actor test because the hypothesis header needs no actor. If its
    // content does not decode, the concise title is used even when an actor is known.
    if (type == EventType::investigationHypothesisUpdate) {
        if (const auto hypothesis = hypothesisContent())
            return hypothesis->header;
        return conciseTitle();
    }
    const auto name = actorName();
    if (!name)
        return conciseTitle();
    switch (type) {
    case EventType::statusPageIncidentUpdated:
        return *name + u" updated the status page"_s;
    case EventType::escalationCreated: {
        // The target can be missing at three points: no content entry, an entry that does not
        // decode, or a record without a target name. All of them end in the sentence without a
        // target.
        std::optional<QString> target;
        const auto it = content.constFind(u"escalation_created"_s);
        if (it != content.cend())
            if (const auto escalation = decodeEventContent<EscalationCreatedContent>(*it))
                target = escalation->targetName();
        if (target)
            return *name + u" escalated to "_s + *target;
        return *name + u" created an escalation"_s;
    }
    case EventType::incidentUpdate:
        // With the name "Sam" and the category "merged" this gives "Sam merged this incident"; a
        // status outside the terminal set gives "Sam shared an update".
        if (const auto category = terminalStatusCategory())
            return *name + QLatin1Char(' ') + *category + u" this incident"_s;
        return *name + u" shared an update"_s;
    default:
        return conciseTitle();
    }
}

// The type's metadata supplies both the content key and the decoder, so no switch over types is
// needed here. A type without a decoder, a missing entry and an entry that does not decode all
// give an absent result.
std::optional<QString> Event::detailText() const
{
    const EventTypeMetadata metadata = type.metadata();
    if (!metadata.contentDecoder)
        return std::nullopt;
    const auto it = content.constFind(metadata.contentKey);
    if (it == content.cend())
        return std::nullopt;
    const auto record = metadata.contentDecoder(*it);
    if (!record)
        return std::nullopt;
    return record->detailText();
}

// ---- status ----------------------------------------------------------------

std::optional<QString> Event::terminalStatusCategory() const
{
    const auto status = objectAt(objectAt(content, kIncidentUpdate), u"new_incident_status"_s);
    auto category = stringAt(status, u"category"_s);
    // Other categories are filtered out here, so callers can take any result as meaning that this
    // update ended the incident.
    if (category && terminalStatusCategories().contains(*category))
        return category;
    return std::nullopt;
}

std::optional<QString> Event::mergedIntoExternalID() const
{
    // Comparing the optional directly also covers an absent category, which is unequal to "merged"
    // and returns here.
    if (terminalStatusCategory() != u"merged"_s)
        return std::nullopt;
    const AnyCodable *v = valueAt(objectAt(content, kIncidentUpdate), u"merged_into_incident_external_id"_s);
    if (!v)
        return std::nullopt;
    // Only an integer is accepted, so 42 gives "42" while a string or a double gives nothing.
    if (const qint64 *number = v->intValue())
        return QString::number(*number);
    return std::nullopt;
}

std::optional<InvestigationHypothesisUpdateContent> Event::hypothesisContent() const
{
    if (type != EventType::investigationHypothesisUpdate)
        return std::nullopt;
    const auto it = content.constFind(u"investigation_hypothesis_update"_s);
    if (it == content.cend())
        return std::nullopt;
    return decodeEventContent<InvestigationHypothesisUpdateContent>(*it);
}

std::optional<QString> Event::callProvider() const
{
    // The type is checked first because only these two types are read as CallEventContent; the
    // content key still comes from each type's own metadata.
    if (type != EventType::incidentCallStarted && type != EventType::incidentCallCreated)
        return std::nullopt;
    const auto it = content.constFind(type.metadata().contentKey);
    if (it == content.cend())
        return std::nullopt;
    if (const auto call = decodeEventContent<CallEventContent>(*it))
        return call->incidentCall.externalProvider;
    return std::nullopt;
}

bool Event::shouldShowNotification() const
{
    if (!type.metadata().isNotifiable)
        return false;
    // Incident updates are the only notifiable type with a further condition: they need non-empty
    // detail text or a terminal status change. Every other notifiable type passes at once.
    if (type != EventType::incidentUpdate)
        return true;
    const auto detail = detailText();
    return (detail && !detail->isEmpty()) || isTerminalStatusChange();
}

// ---- resource links --------------------------------------------------------

std::optional<QUrl> Event::channelMessageURL(const EventTypeMetadata &metadata) const
{
    const auto text = stringAt(objectAt(content, metadata.contentKey), u"message_url"_s);
    if (!text || text->isEmpty())
        return std::nullopt;
    return parseURL(*text);
}

std::optional<QUrl> Event::statusPageURL() const
{
    const auto updated = objectAt(content, u"status_page_incident_updated"_s);
    // The page of the specific incident is preferred; the address of the status page as a whole is
    // used when the first is missing or does not parse.
    if (auto first = parseURL(stringAt(objectAt(updated, u"status_page_incident"_s), u"public_url"_s)))
        return first;
    return parseURL(stringAt(objectAt(updated, u"status_page"_s), u"public_url"_s));
}

std::optional<Event::ResourceLink> Event::channelLink(const Incident &incident, const EventTypeMetadata &metadata) const
{
    // Slack is tried first, so an incident with both channels links to Slack. A Slack address that
    // does not parse falls through to Teams. The last field is true only for Slack and selects the
    // Slack opener.
    if (const auto slack = parseURL(incident.slackChannelURL))
        return ResourceLink{*slack, metadata.linkLabel.value_or(u"View in Slack"_s), kSlackIcon, std::nullopt, true};
    if (const auto teams = parseURL(incident.msTeamsChannelURL))
        return ResourceLink{*teams, metadata.linkLabel.value_or(u"View in Teams"_s), std::nullopt, kTeamsIcon, false};
    return std::nullopt;
}

std::optional<Event::ResourceLink> Event::dashboardLink(const QUrl &url)
{
    return ResourceLink{url, u"View in dashboard"_s, std::nullopt, u"globe"_s, false};
}

std::optional<Event::ResourceLink> Event::resourceLink(const Incident &incident) const
{
    const EventTypeMetadata metadata = type.metadata();
    // A type without a link type gets no link at all; the dashboard fallback applies only to types
    // that ask for a link.
    if (!metadata.linkType)
        return std::nullopt;
    const auto dashboardURL = parseURL(Constants::URL::incidentDashboardURL(incident.id));
    // The lambda captures the local address by reference, so it must not outlive this call. Its
    // result is absent when the dashboard address itself does not parse.
    const auto fallback = [&]() -> std::optional<ResourceLink> {
        return dashboardURL ? dashboardLink(*dashboardURL) : std::nullopt;
    };

    switch (*metadata.linkType) {
    case EventLinkType::callURL:
        if (const auto call = parseURL(incident.callURL))
            return ResourceLink{*call, metadata.linkLabel.value_or(u"Join call"_s), std::nullopt, u"phone.fill"_s, false};
        return fallback();
    case EventLinkType::channel:
        // The order is from specific to general: the channel if one can be opened, else the
        // dashboard.
        if (auto channel = channelLink(incident, metadata))
            return channel;
        return fallback();
    case EventLinkType::statusPage:
        if (const auto page = statusPageURL())
            return ResourceLink{*page, u"View status page"_s, std::nullopt, u"globe"_s, false};
        return fallback();
    case EventLinkType::channelMessage:
        // A link to the exact message is best, then one to its channel, then the dashboard.
        if (const auto message = channelMessageURL(metadata)) {
            // Only a channel link opens with the Slack opener; a message link never does.
            if (incident.slackChannelURL)
                return ResourceLink{*message, u"View in Slack"_s, kSlackIcon, std::nullopt, false};
            // The label depends on whether the incident has a Slack address at all, not on the
            // message address, so without one the message is labelled as Teams.
            return ResourceLink{*message, u"View in Teams"_s, std::nullopt, kTeamsIcon, false};
        }
        if (auto channel = channelLink(incident, metadata))
            return channel;
        return fallback();
    }
    return std::nullopt;
}

} // namespace quellix
