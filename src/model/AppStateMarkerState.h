#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace quellix {

// The parsed state of a marker check; never decoded on its own.
class AppStateMarkerState {
public:
    enum Value : quint8 { hasEvents, noEvents, unknown };
    constexpr AppStateMarkerState(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // "has_events", "no_events" or "unknown", matched exactly; anything else gives none.
    static std::optional<AppStateMarkerState> fromRawValue(QStringView raw)
    {
        if (raw == u"has_events")
            return AppStateMarkerState(hasEvents);
        if (raw == u"no_events")
            return AppStateMarkerState(noEvents);
        if (raw == u"unknown")
            return AppStateMarkerState(unknown);
        return std::nullopt;
    }

    QString rawValue() const
    {
        switch (m_value) {
        case hasEvents: return QStringLiteral("has_events");
        case noEvents: return QStringLiteral("no_events");
        case unknown: return QStringLiteral("unknown");
        }
        return QString();
    }

private:
    Value m_value;
};

} // namespace quellix
