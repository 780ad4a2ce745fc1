/*
 * Decodes the whole app-state answer in one pass, handing nested records to their own decoders
 * through json::ObjectReader. Most keys are read directly in fromJson(), while the user and the
 * notices go through helpers that can drop content and log it. The path is passed down so that a
 * failure deep inside can name the key it happened at.
 */
#include "model/AppStateResponse.h"

#include "base/LoggerFactory.h"
#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

namespace {

OLogger log()
{
    return LoggerFactory::logger(u"app-state"_s);
}

// A "user" object whose "user_state" is missing, null or not a string reads as no user.
std::optional<PluginUser> readUser(const json::ObjectReader &r)
{
    const auto key = "user"_L1;
    if (!r.has(key))
        return std::nullopt;
    const json::ObjectReader user(r.raw(key), r.pathOf(key));
    const json::Value state = user.raw("user_state"_L1);
    // This covers a missing key, null and any other kind in one test, so an unusable state drops
    // the user and lets the rest of the response decode.
    if (!state.isString()) {
        log().info(u"Dropped the app-state user: it has no usable \"user_state\""_s);
        return std::nullopt;
    }
    return PluginUser{state.toString()};
}

// Notices decode strictly, except that one of an unknown type is left out.
QList<PluginNotice> readNotices(const json::ObjectReader &r)
{
    const auto key = "notices"_L1;
    if (!r.has(key))
        return {};
    const QString path = r.pathOf(key);
    const json::Value value = r.raw(key);
    if (!value.isArray())
        json::throwWrongKind(path, "an array", value);
    QList<PluginNotice> notices;
    notices.reserve(value.size());
    qsizetype i = -1;
    for (const json::Value element : json::Elements(value)) {
        // The index advances before anything can skip the element, so it stays the position in the
        // source array. If notice 0 is dropped, a failure in the next one is still reported at
        // index 1.
        ++i;
        const json::ObjectReader n(element, json::indexPath(path, i));
        PluginNotice notice;
        notice.key = n.required<QString>("key"_L1);
        const QString type = n.required<QString>("type"_L1);
        notice.description = n.required<QString>("description"_L1);
        notice.shortName = n.required<QString>("short_name"_L1);
        // The type is checked only after every required key has been read, so a notice of an
        // unknown type that also lacks "description" fails the response and is not merely dropped.
        const auto known = PluginNotice::NoticeType::fromRawValue(type);
        if (!known) {
            log().info(u"Dropped notice \"%1\": unknown type \"%2\""_s.arg(notice.key, type));
            continue;
        }
        notice.type = *known;
        notices.append(std::move(notice));
    }
    return notices;
}

} // namespace

AppStateResponse AppStateResponse::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    AppStateResponse out;
    out.escalations = r.defaulted<QList<Escalation>>("escalations"_L1, {});
    // The defaulted list above is empty both for a missing key and for "[]"; this flag tells them
    // apart, being false for the first and true for the second.
    out.listsEscalations = r.raw("escalations"_L1).isArray();
    out.hasContent = r.defaulted<bool>("has_content"_L1, false);
    out.incident = r.optional<Incident>("incident"_L1);
    out.events = r.defaulted<QList<Event>>("events"_L1, {});
    out.eventsLastSeenAt = r.optional<QString>("events_last_seen_at"_L1);
    out.currentUserInActiveCallSession = r.defaulted<bool>("current_user_in_active_call_session"_L1, false);
    out.user = readUser(r);
    out.notices = readNotices(r);
    return out;
}

} // namespace quellix
