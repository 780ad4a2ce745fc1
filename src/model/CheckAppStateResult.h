#pragma once

#include "model/AppStateMarkerState.h"

#include <QJsonValue>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Value;
} // namespace json

// What "check-app-state-json" prints: the cheap change marker of the user's app state.
struct CheckAppStateResult {
    std::optional<QString> lastEventAt;  // "last_event_at", ISO 8601 text
    std::optional<QString> state;        // "state", a raw value of AppStateMarkerState

    // `state` as a marker state; none when absent or unrecognised.
    std::optional<AppStateMarkerState> markerState() const
    {
        return state ? AppStateMarkerState::fromRawValue(*state) : std::nullopt;
    }

    bool operator==(const CheckAppStateResult &) const = default;
    static CheckAppStateResult fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
