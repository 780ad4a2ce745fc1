/*
 * Maps event types to and from their raw strings. One array, indexed by enum value, holds the
 * strings; a second, derived from it, is sorted by string so that fromRawValue can binary-search
 * while rawValue simply indexes. fromJson reads a string and passes it to fromRawValue, turning a
 * miss into a DecodeError. Both arrays are built on first use and shared by every later call.
 */
#include "model/EventType.h"

#include "model/JsonDecode.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quellix {

using namespace Qt::StringLiterals;

namespace {

const std::array<QString, EventType::caseCount> &rawValues()
{
    // The position of a string is its enum value, so this list must keep the order of
    // EventType::Value: index 0 is slackPin and index 58 is unknown. An entry left out would shift
    // the later ones and leave an empty string at the end, with no compile error.
    static const std::array<QString, EventType::caseCount> values = {
        u"slack_pin"_s,
        u"slack_message"_s,
        u"slack_infer_sentry"_s,
        u"slack_image"_s,
        u"microsoft_teams_message"_s,
        u"microsoft_teams_pinned_channel_message"_s,
        u"microsoft_teams_image"_s,
        u"microsoft_teams_announcement_reply"_s,
        u"incident_channel_join"_s,
        u"incident_channel_leave"_s,
        u"incident_escalate"_s,
        u"incident_call_created"_s,
        u"incident_call_started"_s,
        u"incident_call_ended"_s,
        u"incident_call_participants_updated"_s,
        u"incident_call_transcript_message"_s,
        u"incident_call_transcript_summary_generated"_s,
        u"incident_call_transcript_key_moment_generated"_s,
        u"incident_call_transcript_current_topic_generated"_s,
        u"incident_call_recall_bot_status_changed"_s,
        u"scribe_added"_s,
        u"scribe_removed"_s,
        u"incident_update"_s,
        u"summary_update"_s,
        u"role_update"_s,
        u"handover"_s,
        u"escalation_created"_s,
        u"action_created"_s,
        u"action_updated"_s,
        u"follow_up_created"_s,
        u"follow_up_updated"_s,
        u"actions_shared_in_channel"_s,
        u"follow_ups_shared_in_channel"_s,
        u"custom_field_value_update"_s,
        u"incident_rename"_s,
        u"incident_type_changed"_s,
        u"incident_timestamp_set"_s,
        u"incident_timestamp_occurred"_s,
        u"incident_membership_revoked"_s,
        u"incident_visibility_changed"_s,
        u"incident_attachment_added"_s,
        u"incident_attachment_removed"_s,
        u"incident_merged"_s,
        u"user_intent_declared"_s,
        u"call_url_changed"_s,
        u"postmortem_changed"_s,
        u"postmortem_document_v2_changed"_s,
        u"investigation_hypothesis_update"_s,
        u"investigation_heads_up"_s,
        u"incident_channel_created"_s,
        u"atlassian_statuspage_update"_s,
        u"status_page_incident_linked"_s,
        u"status_page_incident_updated"_s,
        u"pagerduty_incident_triggered"_s,
        u"pagerduty_incident_acknowledged"_s,
        u"pagerduty_incident_resolved"_s,
        u"external_issue_comment_synced"_s,
        u"scrub"_s,
        u"__unknown__"_s,
    };
    return values;
}

// Raw values sorted for lookup, each with its case.
const std::array<std::pair<QString, EventType::Value>, EventType::caseCount> &sortedRawValues()
{
    static const auto sorted = [] {
        std::array<std::pair<QString, EventType::Value>, EventType::caseCount> out;
        for (int i = 0; i < EventType::caseCount; ++i)
            out[i] = {rawValues()[i], static_cast<EventType::Value>(i)};
        // Sorting moves each string together with its case, so the position no longer matters
        // here. Underscore sorts before lowercase letters, which puts "__unknown__" first although
        // its value is 58.
        std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        return out;
    }();
    return sorted;
}

} // namespace

std::optional<EventType> EventType::fromRawValue(QStringView raw)
{
    const auto &sorted = sortedRawValues();
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), raw,
                                     [](const auto &entry, QStringView key) { return QStringView(entry.first) < key; });
    // lower_bound gives the first entry not less than the key, which need not be equal. For
    // "slack" it stops at "slack_image", so the equality test is what rejects prefixes and near
    // misses.
    if (it == sorted.end() || QStringView(it->first) != raw)
        return std::nullopt;
    return EventType(it->second);
}

QString EventType::rawValue() const
{
    return rawValues()[m_value];
}

QList<EventType> EventType::allCases()
{
    QList<EventType> out;
    out.reserve(caseCount);
    // Relies on the enum values running from 0 to caseCount - 1 without gaps; `unknown` is
    // included as the last element.
    for (int i = 0; i < caseCount; ++i)
        out.append(EventType(static_cast<Value>(i)));
    return out;
}

EventType EventType::fromJson(const json::Value &v, const QString &path)
{
    const QString raw = json::Decoder<QString>::decode(v, path);
    const auto type = fromRawValue(raw);
    // An unrecognised string is not mapped to `unknown` here; the error carries the path and the
    // offending text.
    if (!type)
        throw DecodeError(path, QStringLiteral("\"%1\" is not an event type").arg(raw));
    return *type;
}

} // namespace quellix
