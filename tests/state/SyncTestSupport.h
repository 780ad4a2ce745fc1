/*
 * Records what the tasks under test report and builds the JSON they read, so a test can script the
 * input and then compare plain lists. The fakes answer from public fields that a test sets
 * beforehand and append every offer, listing or update in call order. ScopedSinks routes analytics
 * and log lines into recorders for as long as it lives. The builders return fresh objects with
 * fixed defaults, which compact turns into the bytes of a printed answer.
 */
#pragma once

// Doubles and JSON builders shared by the periodic-task tests.

#include "base/LoggerFactory.h"
#include "base/testing/TestSeams.h"
#include "core/CoreTestSupport.h"
#include "state/SyncNotices.h"
#include "state/SyncNotifications.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <memory>

// In a namespace of their own: other test files of this executable have helpers of the same names.
namespace quellix::test::sync {

// The coordinator as the tasks see it: settable answers, recorded offers.
class FakeCoordinator final : public SyncNotifications {
public:
    bool showingEscalation = false;
    bool someCollapsed = true;
    bool allCollapsed = true;
    QStringList escalationsOffered;            // escalation ids
    QList<QPair<QString, QString>> eventsOffered; // (incident id, event id)
    std::function<void()> onEscalation;           // runs inside escalationFound

    bool anyDelegateShowingEscalation() const override { return showingEscalation; }
    bool hasCollapsedDelegate() const override { return someCollapsed; }
    bool allDelegatesCollapsed() const override { return allCollapsed; }
    bool escalationAwaitsShowing() const override { return awaitsShowing; }
    bool awaitsShowing = false;
    // The id is recorded before the hook runs, so onEscalation already finds it in
    // escalationsOffered. The hook may change the answer fields, and the caller sees the new
    // answers as soon as this returns.
    void escalationFound(const Escalation &escalation) override
    {
        escalationsOffered.append(escalation.id);
        if (onEscalation)
            onEscalation();
    }
    void newEventFound(const Incident &incident, const Event &event) override { eventsOffered.append({incident.id, event.id}); }
    // Each call adds one entry, even for an empty set, so a test can tell a listing without pages
    // from no listing at all.
    void retainListedEscalations(const QSet<QString> &listedIds) override { listings.append(listedIds); }

    QList<QSet<QString>> listings; // every full list of pages the tasks passed on
};

class FakeNotices final : public SyncNotices {
public:
    QList<QStringList> updates; // the keys of each update
    // An update without notices is stored as an empty list. Two updates, the first with key "a"
    // and the second with none, leave updates as {{"a"}, {}}.
    void update(const QList<PluginNotice> &notices) override
    {
        QStringList keys;
        for (const PluginNotice &notice : notices)
            keys.append(notice.key);
        updates.append(keys);
    }
};

// Analytics events as "<name> <properties as compact JSON, without the common envelope>".
class AnalyticsRecorder final : public AnalyticsSink {
public:
    QStringList events;
    // take both reads the name and removes it, so it isn't repeated among the properties. Given
    // event_name "opened", user_id "u" and count 1, the entry is: opened {"count":1}. QJsonObject
    // keeps its keys sorted, so the text doesn't depend on the order in which properties were
    // added.
    void track(const QString &, const QVariantMap &properties) override
    {
        QVariantMap own = properties;
        const QString name = own.take(QStringLiteral("event_name")).toString();
        for (const char *common : {"type", "device_id", "app_version", "user_id"})
            own.remove(QString::fromLatin1(common));
        events.append(name + QLatin1Char(' ')
                      + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(own)).toJson(QJsonDocument::Compact)));
    }
    void identify(const QString &, const QVariantMap &) override {}
    void flush() override {}
};

// Log lines (as breadcrumbs, every level) and analytics events while it lives.
class ScopedSinks {
public:
    // The recorders are declared further down but have default initialisers, which run before this
    // body, so both pointers are set when they are installed.
    ScopedSinks() { quellix::testing::installLoggerSinks(analytics, log); }
    ~ScopedSinks() { quellix::testing::installLoggerSinks(nullptr, nullptr); }
    // A copy would share the recorders, and the first of the two to be destroyed would detach the
    // sinks while the other still expected to record.
    ScopedSinks(const ScopedSinks &) = delete;
    ScopedSinks &operator=(const ScopedSinks &) = delete;

    std::shared_ptr<AnalyticsRecorder> analytics = std::make_shared<AnalyticsRecorder>();
    std::shared_ptr<LogRecorder> log = std::make_shared<LogRecorder>();
};

// An incident as the tool prints it.
inline QJsonObject incidentJson(const QString &id, qint64 externalId, const QString &statusCategory = QStringLiteral("active"))
{
    // The reference and the status id are derived from the arguments: external id 42 gives INC-42,
    // and the default category gives the status id st-active. The category appears both at the top
    // level and inside incident_status, and the two always agree here.
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("external_id"), externalId},
                       {QStringLiteral("name"), QStringLiteral("Incident ") + id},
                       {QStringLiteral("reference"), QStringLiteral("INC-") + QString::number(externalId)},
                       {QStringLiteral("visibility"), QStringLiteral("public")},
                       {QStringLiteral("status_category"), statusCategory},
                       {QStringLiteral("incident_status"),
                        QJsonObject{{QStringLiteral("id"), QStringLiteral("st-") + statusCategory},
                                    {QStringLiteral("name"), statusCategory},
                                    {QStringLiteral("category"), statusCategory}}}};
}

// A notifiable update ("x") by the user `actorId`, or by nobody when empty.
inline QJsonObject updateEventJson(const QString &id, const QString &occurredAt, const QString &actorId = {})
{
    QJsonObject update{{QStringLiteral("update_text"), QJsonObject{{QStringLiteral("markdown"), QStringLiteral("x")}}}};
    // Without an actor the updater key is left out altogether instead of being present with an
    // empty id.
    if (!actorId.isEmpty())
        update.insert(QStringLiteral("updater"), QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), actorId}}}});
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("type"), QStringLiteral("incident_update")},
                       {QStringLiteral("occurred_at"), occurredAt},
                       {QStringLiteral("content"), QJsonObject{{QStringLiteral("incident_update"), update}}},
                       {QStringLiteral("associated_users"), QJsonObject{}}};
}

// An event of another type with the given content object under its own key.
inline QJsonObject eventJson(const QString &id, const QString &type, const QString &occurredAt, const QJsonObject &content = {})
{
    // The type is used twice, as the value of "type" and as the key inside content. Type "a" with
    // no content given yields {"a":{}}, so the key is there even when its object is empty.
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("occurred_at"), occurredAt},
                       {QStringLiteral("content"), QJsonObject{{type, content}}},
                       {QStringLiteral("associated_users"), QJsonObject{}}};
}

// A page in status triggered with urgency high. Both timestamps are the same fixed instant, so
// results don't depend on the clock.
inline QJsonObject escalationJson(const QString &id, const std::optional<QString> &incidentId = std::nullopt)
{
    QJsonObject e{{QStringLiteral("id"), id},
                  {QStringLiteral("title"), QStringLiteral("Page ") + id},
                  {QStringLiteral("status"), QStringLiteral("triggered")},
                  {QStringLiteral("created_at"), QStringLiteral("2024-05-01T11:00:00Z")},
                  {QStringLiteral("updated_at"), QStringLiteral("2024-05-01T11:00:00Z")},
                  {QStringLiteral("creator"), QJsonObject{}},
                  {QStringLiteral("urgency"), QStringLiteral("high")}};
    // nullopt leaves the key out, while an empty string held by the optional still inserts it.
    // This lets a test tell a missing incident from an empty id.
    if (incidentId)
        e.insert(QStringLiteral("incident_id"), *incidentId);
    return e;
}

// The key doubles as the short name and ends the description, so key "k" gives "About k" and a
// notice can be recognised by either text.
inline QJsonObject noticeJson(const QString &key)
{
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("type"), QStringLiteral("warning")},
                       {QStringLiteral("short_name"), key},
                       {QStringLiteral("description"), QStringLiteral("About ") + key}};
}

inline QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace quellix::test::sync
