#pragma once

#include "design/HeaderConfig.h"
#include "model/Escalation.h"
#include "model/Event.h"
#include "model/Incident.h"
#include "model/TestNotification.h"

#include <QSizeF>
#include <QString>
#include <optional>
#include <variant>

namespace quellix {

// Whether the island is open.
enum class IslandStatus { closed, opened };

// The header fields of an incident-detail page, with the whole incident as it was chosen.
struct IncidentHeaderInfo {
    QString id;
    QString reference;
    std::optional<QString> slackChannelURL;
    std::optional<QString> msTeamsChannelURL;
    std::optional<QString> permalink;
    Incident incident;

    IncidentHeaderInfo() = default;
    explicit IncidentHeaderInfo(const Incident &from);

    // The header's incident actions for this page: the id, the two channel links and the
    // incident (the reference and the permalink are not carried over).
    IncidentHeaderActions headerActions() const;

    bool operator==(const IncidentHeaderInfo &) const = default;
};

// What the island (or the menu-bar panel) shows, with the data the page needs.
class ContentType {
public:
    enum class Kind {
        incidentDetail,
        incidentDetailExpanded,
        escalationPrompt,
        testNotification,
        eventExpanded,
        pinning,
        incidents,
        menu,
        terminalSettings,
        displaySelection,
        mcpHelp,
        updateSettings,
        welcome,
    };

    struct EventPayload {
        Incident incident;
        Event event;
        // The incident field by field first, then the event by id.
        bool operator==(const EventPayload &other) const
        {
            return incident == other.incident && event == other.event;
        }
    };

    ContentType() : ContentType(Kind::incidents) {}

    static ContentType incidentDetail(const IncidentHeaderInfo &info) { return {Kind::incidentDetail, info}; }
    static ContentType incidentDetailExpanded(const IncidentHeaderInfo &info)
    {
        return {Kind::incidentDetailExpanded, info};
    }
    static ContentType escalationPrompt(const Escalation &escalation) { return {Kind::escalationPrompt, escalation}; }
    static ContentType testNotification(const TestNotification &notification)
    {
        return {Kind::testNotification, notification};
    }
    static ContentType eventExpanded(const Incident &incident, const Event &event)
    {
        return {Kind::eventExpanded, EventPayload{incident, event}};
    }
    static ContentType pinning(const Incident &incident) { return {Kind::pinning, incident}; }
    static ContentType incidents() { return ContentType(Kind::incidents); }
    static ContentType menu() { return ContentType(Kind::menu); }
    static ContentType terminalSettings() { return ContentType(Kind::terminalSettings); }
    static ContentType displaySelection() { return ContentType(Kind::displaySelection); }
    static ContentType mcpHelp() { return ContentType(Kind::mcpHelp); }
    static ContentType updateSettings() { return ContentType(Kind::updateSettings); }
    static ContentType welcome() { return ContentType(Kind::welcome); }

    Kind kind() const { return m_kind; }

    // Payload accessors; each is only valid for its own kinds.
    const IncidentHeaderInfo &headerInfo() const { return std::get<IncidentHeaderInfo>(m_payload); }
    const Escalation &escalation() const { return std::get<Escalation>(m_payload); }
    const TestNotification &notification() const { return std::get<TestNotification>(m_payload); }
    const Incident &incident() const;
    const Event &event() const { return std::get<EventPayload>(m_payload).event; }

    QSizeF preferredSize() const;
    bool isPinning() const { return m_kind == Kind::pinning; }
    bool hasFooter() const;

    bool operator==(const ContentType &other) const { return m_kind == other.m_kind && m_payload == other.m_payload; }

private:
    using Payload = std::variant<std::monostate, IncidentHeaderInfo, Escalation, TestNotification, EventPayload, Incident>;

    explicit ContentType(Kind kind) : m_kind(kind) {}
    ContentType(Kind kind, Payload payload) : m_kind(kind), m_payload(std::move(payload)) {}

    Kind m_kind;
    Payload m_payload;
};

} // namespace quellix
