#pragma once

// The type of a timeline event: the 58 types the service sends, plus `unknown`.

#include "model/EventTypeMetadata.h"

#include <QJsonValue>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace quellix {

namespace json {
class Value;
} // namespace json

class EventType {
public:
    // Declaration order is the order of the metadata table.
    enum Value : quint8 {
        slackPin,
        slackMessage,
        slackInferSentry,
        slackImage,
        microsoftTeamsMessage,
        microsoftTeamsPinnedChannelMessage,
        microsoftTeamsImage,
        microsoftTeamsAnnouncementReply,
        incidentChannelJoin,
        incidentChannelLeave,
        incidentEscalate,
        incidentCallCreated,
        incidentCallStarted,
        incidentCallEnded,
        incidentCallParticipantsUpdated,
        incidentCallTranscriptMessage,
        incidentCallTranscriptSummaryGenerated,
        incidentCallTranscriptKeyMomentGenerated,
        incidentCallTranscriptCurrentTopicGenerated,
        incidentCallRecallBotStatusChanged,
        scribeAdded,
        scribeRemoved,
        incidentUpdate,
        summaryUpdate,
        roleUpdate,
        handover,
        escalationCreated,
        actionCreated,
        actionUpdated,
        followUpCreated,
        followUpUpdated,
        actionsSharedInChannel,
        followUpsSharedInChannel,
        customFieldValueUpdate,
        incidentRename,
        incidentTypeChanged,
        incidentTimestampSet,
        incidentTimestampOccurred,
        incidentMembershipRevoked,
        incidentVisibilityChanged,
        incidentAttachmentAdded,
        incidentAttachmentRemoved,
        incidentMerged,
        userIntentDeclared,
        callUrlChanged,
        postmortemChanged,
        postmortemDocumentV2Changed,
        investigationHypothesisUpdate,
        investigationHeadsUp,
        incidentChannelCreated,
        atlassianStatuspageUpdate,
        statusPageIncidentLinked,
        statusPageIncidentUpdated,
        pagerdutyIncidentTriggered,
        pagerdutyIncidentAcknowledged,
        pagerdutyIncidentResolved,
        externalIssueCommentSynced,
        scrub,
        unknown
    };
    static constexpr int caseCount = 59;

    constexpr EventType(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // The case whose raw value equals `raw` exactly, else none ("__unknown__" gives `unknown`).
    static std::optional<EventType> fromRawValue(QStringView raw);
    QString rawValue() const;

    // The type's row of the metadata table, built on every call (no allocation).
    EventTypeMetadata metadata() const;
    bool usesAvatar() const { return metadata().usesAvatar; }
    QString iconName() const { return metadata().customIcon; }

    static QList<EventType> allCases();

    // Decodes a type on its own: a string that is none of the raw values fails.
    static EventType fromJson(const json::Value &v, const QString &path);
    QJsonValue toJson() const { return rawValue(); }

private:
    Value m_value;
};

inline size_t qHash(EventType type, size_t seed = 0) { return ::qHash(static_cast<int>(type), seed); }

} // namespace quellix
