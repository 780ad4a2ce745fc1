#pragma once

#include "model/Escalation.h"
#include "model/Event.h"
#include "model/Incident.h"
#include "model/PluginNotice.h"
#include "model/PluginUser.h"

#include <QList>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Value;
} // namespace json

// What "app-state-json" prints. Every key may be missing: lists default to empty and the
// flags to false.
//
// Forward compatible where a newer service would otherwise stop every poll: a notice whose
// "type" is a string other than "info", "warning" or "error" is left out of `notices`, and a
// "user" object without a usable "user_state" reads as no user; each logs one info line
// naming what was dropped. Every other failure still fails the whole response.
struct AppStateResponse {
    QList<Escalation> escalations;               // "escalations"
    bool listsEscalations = false;               // "escalations" was there: the full list of pending pages
    std::optional<Incident> incident;            // "incident", the pinned incident
    QList<Event> events;                         // "events", timeline of that incident
    std::optional<PluginUser> user;              // "user"
    QList<PluginNotice> notices;                 // "notices"
    bool hasContent = false;                     // "has_content"
    std::optional<QString> eventsLastSeenAt;     // "events_last_seen_at", ISO 8601 text
    bool currentUserInActiveCallSession = false; // "current_user_in_active_call_session"

    bool operator==(const AppStateResponse &) const = default;
    static AppStateResponse fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
