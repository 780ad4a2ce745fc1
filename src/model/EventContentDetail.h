#pragma once

// Typed content of timeline events.
//
// An event keeps its payload free-form (AnyCodable). For the types whose payload the app
// understands, the value under the type's content key is decoded on demand into one of the
// records below. Decoding is lenient about key spelling (snake_case keys are converted to
// camelCase before matching, so both spellings are accepted) and soft about failure: a value
// that does not decode is logged under "event-content" and yields no record. Nothing is
// cached; every read decodes again.

#include "model/AnyCodable.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

namespace quellix {

// The interface of the typed content records: one optional line of text.
class EventContentDetail {
public:
    virtual ~EventContentDetail() = default;
    virtual std::optional<QString> detailText() const = 0;

    // Decodes one free-form value into a record; null when it does not decode (logged).
    using Decoder = std::unique_ptr<EventContentDetail> (*)(const AnyCodable &value);

protected:
    EventContentDetail() = default;
    EventContentDetail(const EventContentDetail &) = default;
    EventContentDetail &operator=(const EventContentDetail &) = default;
};

// The key conversion used for event content: "update_text" → "updateText". Leading and
// trailing underscores are kept; a key that splits into one word is returned unchanged.
QString convertFromSnakeCase(QStringView key);

// Shared small references.
struct NamedRef {
    QString name;
};
struct TitledRef {
    QString title;
};
struct TextDocumentRef {
    QString markdown;
};
struct CallRef {
    QString externalProvider;
};

struct CallEventContent final : EventContentDetail {
    CallRef incidentCall;
    std::optional<QString> detailText() const override { return std::nullopt; }
};

struct TranscriptTextContent final : EventContentDetail {
    TextDocumentRef content;
    std::optional<QString> detailText() const override { return content.markdown; }
};

struct EscalationCreatedContent final : EventContentDetail {
    std::optional<NamedRef> escalationPath;
    std::optional<QList<NamedRef>> escalatedToUsers;
    std::optional<QString> detailText() const override;
    // Who was escalated to: the path's name (even when empty), else the users' names
    // joined with ", ", else none.
    std::optional<QString> targetName() const;
};

struct FollowUpContent final : EventContentDetail {
    TitledRef followUpSnapshot;
    std::optional<QString> detailText() const override { return followUpSnapshot.title; }
};

struct IncidentUpdateContent final : EventContentDetail {
    TextDocumentRef updateText;
    std::optional<QString> detailText() const override { return updateText.markdown; }
};

struct InvestigationHypothesisUpdateContent final : EventContentDetail {
    QString summaryVersionId;
    QString delta;
    QString header;
    QString body;
    std::optional<QString> detailText() const override { return body; }
    QString bodyWithBullets() const;
};

struct InvestigationHeadsUpContent final : EventContentDetail {
    QString message;
    std::optional<QString> detailText() const override { return message; }
};

struct StatusPageUpdateContent final : EventContentDetail {
    struct StatusPageIncidentUpdateRef {
        std::optional<TextDocumentRef> message;
    };
    StatusPageIncidentUpdateRef statusPageIncidentUpdate;
    std::optional<QString> detailText() const override;
};

struct IncidentRenameContent final : EventContentDetail {
    QString from;
    QString to;
    std::optional<QString> detailText() const override;
};

struct IncidentTypeChangedContent final : EventContentDetail {
    std::optional<NamedRef> from;
    std::optional<NamedRef> to;
    std::optional<QString> detailText() const override;
};

struct CustomFieldUpdateContent final : EventContentDetail {
    NamedRef customField;
    std::optional<QString> detailText() const override { return customField.name; }
};

// Decodes `value` as record R: the value must be writable as JSON (an object or a list),
// keys are matched after snake_case conversion. A failure is logged at error level under
// "event-content" ("Failed to serialize event content for R: …" or "Failed to decode R: …")
// and gives none; it never throws.
template <typename R>
std::optional<R> decodeEventContent(const AnyCodable &value);

// The Decoder of record R (decodeEventContent behind the interface).
template <typename R>
std::unique_ptr<EventContentDetail> eventContentDecoder(const AnyCodable &value)
{
    auto record = decodeEventContent<R>(value);
    if (!record)
        return nullptr;
    return std::make_unique<R>(std::move(*record));
}

#define QUELLIX_DECLARE_EVENT_CONTENT(R) \
    extern template std::optional<R> decodeEventContent<R>(const AnyCodable &);
QUELLIX_DECLARE_EVENT_CONTENT(CallEventContent)
QUELLIX_DECLARE_EVENT_CONTENT(TranscriptTextContent)
QUELLIX_DECLARE_EVENT_CONTENT(EscalationCreatedContent)
QUELLIX_DECLARE_EVENT_CONTENT(FollowUpContent)
QUELLIX_DECLARE_EVENT_CONTENT(IncidentUpdateContent)
QUELLIX_DECLARE_EVENT_CONTENT(InvestigationHypothesisUpdateContent)
QUELLIX_DECLARE_EVENT_CONTENT(InvestigationHeadsUpContent)
QUELLIX_DECLARE_EVENT_CONTENT(StatusPageUpdateContent)
QUELLIX_DECLARE_EVENT_CONTENT(IncidentRenameContent)
QUELLIX_DECLARE_EVENT_CONTENT(IncidentTypeChangedContent)
QUELLIX_DECLARE_EVENT_CONTENT(CustomFieldUpdateContent)
#undef QUELLIX_DECLARE_EVENT_CONTENT

} // namespace quellix
