/*
 * Decodes and encodes one page, and derives from it the texts, link and badge flag shown for it.
 * The derived methods compute their answer from the stored fields on each call, so nothing has to
 * be refreshed after a field changes. The linked incident, when present, takes precedence for the
 * title and subtitle, while an explicit incident id takes precedence over the incident's own.
 * fromJson() and toJson() use the same key names and must be changed together.
 */
#include "model/Escalation.h"

#include "base/Constants.h"
#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

QString Escalation::displayTitle() const
{
    return incident ? incident->reference : title;
}

std::optional<QString> Escalation::displaySubtitle() const
{
    if (incident)
        return incident->name;
    return std::nullopt;
}

bool Escalation::isIncidentLinked() const
{
    return incident.has_value();
}

std::optional<QString> Escalation::effectiveIncidentId() const
{
    // The two sources are independent: a page may carry an id without the incident record, so this
    // can give an id while isIncidentLinked() is false. An id that is present but empty still wins
    // over the record's id.
    if (incidentId)
        return incidentId;
    if (incident)
        return incident->id;
    return std::nullopt;
}

std::optional<QUrl> Escalation::permalinkURL() const
{
    if (!permalink || permalink->isEmpty())
        return std::nullopt;
    // StrictMode makes QUrl reject malformed text, where the default tolerant mode would try to
    // repair it.
    const QUrl url(*permalink, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool Escalation::hasAnyBadge() const
{
    // A list naming one person does not count by itself: with no priority and no path name, one
    // entry gives false and two give true. A missing list counts like an empty one.
    return priority.has_value() || escalationPathName.has_value()
        || (currentlyPaging && currentlyPaging->size() >= 2);
}

// Several creators may be set at once, so the order of the tests decides: user first, then alert,
// then workflow. An alert ends the search even when it has no known label, so a workflow beside it
// is never mentioned.
QString Escalation::creatorText() const
{
    if (creator.user)
        return creator.user->name + " paged you"_L1;
    if (creator.alert) {
        // Keyed by the alert's own source type, never the escalation's.
        if (creator.alert->sourceType) {
            const auto &labels = Constants::alertSourceLabels();
            const auto label = labels.constFind(*creator.alert->sourceType);
            // A source type missing from the label table falls through to the generic sentence, so
            // the raw type is never shown to the user.
            if (label != labels.cend())
                return *label + " triggered an escalation"_L1;
        }
        return u"You were automatically paged"_s;
    }
    if (creator.workflow)
        return u"You were paged by a workflow"_s;
    return u"You were automatically paged"_s;
}

// Keys are read in the tool's coding-key order, so the first failure reported is the
// first one in that order.
Escalation Escalation::fromJson(const json::Value &v, const json::Path &path)
{
    // Required keys fail the whole record when missing, while optional ones leave their field
    // empty. A new key should be placed where it belongs in the reading order, since that decides
    // which failure is reported.
    const json::ObjectReader r(v, path);
    Escalation e;
    e.id = r.required<QString>("id"_L1);
    e.title = r.required<QString>("title"_L1);
    e.status = r.required<QString>("status"_L1);
    e.creator = r.required<EscalationCreator>("creator"_L1);
    e.description = r.optional<QString>("description"_L1);
    e.priority = r.optional<EscalationPriority>("priority"_L1);
    e.incident = r.optional<Incident>("incident"_L1);
    e.urgency = r.required<QString>("urgency"_L1);
    e.permalink = r.optional<QString>("permalink"_L1);
    e.createdAt = r.required<QString>("created_at"_L1);
    e.updatedAt = r.required<QString>("updated_at"_L1);
    e.sourceType = r.optional<QString>("source_type"_L1);
    e.currentlyPaging = r.optional<QList<QString>>("currently_paging"_L1);
    e.escalationPathName = r.optional<QString>("escalation_path_name"_L1);
    e.latestActionDescription = r.optional<QString>("latest_action_description"_L1);
    e.latestActionAt = r.optional<QString>("latest_action_at"_L1);
    e.latestActionActor = r.optional<EscalationCreator>("latest_action_actor"_L1);
    e.canAcknowledge = r.optional<bool>("can_acknowledge"_L1);
    e.incidentId = r.optional<QString>("incident_id"_L1);
    return e;
}

QJsonObject Escalation::toJson() const
{
    return json::ObjectWriter()
        .put("id"_L1, id)
        .put("title"_L1, title)
        .put("status"_L1, status)
        .put("creator"_L1, creator)
        .put("description"_L1, description)
        .put("priority"_L1, priority)
        .put("incident"_L1, incident)
        .put("urgency"_L1, urgency)
        .put("permalink"_L1, permalink)
        .put("created_at"_L1, createdAt)
        .put("updated_at"_L1, updatedAt)
        .put("source_type"_L1, sourceType)
        .put("currently_paging"_L1, currentlyPaging)
        .put("escalation_path_name"_L1, escalationPathName)
        .put("latest_action_description"_L1, latestActionDescription)
        .put("latest_action_at"_L1, latestActionAt)
        .put("latest_action_actor"_L1, latestActionActor)
        .put("can_acknowledge"_L1, canAcknowledge)
        .put("incident_id"_L1, incidentId)
        .object();
}

} // namespace quellix
