/*
 * Answers a call's subcommand with invented incidents, timeline events and pages, computed from a
 * config file, a start time and a few state files. demoBehaviour is the way in: it loads the
 * config, fixes or reads back the start time, fills a Demo and passes it to the handler that
 * table() holds for the subcommand. Records are rebuilt in each run from their index and the
 * shared start time, so separate runs agree without storing them. Handlers parse their flags
 * first, then filter, sort and page the records and return a Behaviour that prints one JSON answer
 * or fails.
 */
#include "DemoHandlers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace quellix::standin {

namespace {

// The signed-in user as "identity-self-json" reports it.
const QString kDemoUserId = QStringLiteral("standin-user");
// Id and name repeat the first entry of kPeople. Keep them equal: makeIncident takes its lead from
// that entry but adds the user as participant through kDemoUserId.
const QString kDemoUserName = QStringLiteral("Alex Morgan");

// The initial values stand for fields the config leaves out, so an empty JSON object is a complete
// config.
struct DemoConfig {
    int incidents = 24;          // incidents in the organisation
    bool pinned = true;          // the first incident is pinned when the demo starts
    int pinnedEvents = 6;        // timeline events the incidents have at the start
    double eventEverySeconds = 8; // a new timeline event this often (0: none)
    // Caps the whole timeline, the events at the start included. With the defaults, 994 streamed
    // events join the first 6, so the stream stands still after 994 * 8 = 7952 seconds.
    int maxEvents = 1000;
    std::optional<double> pageAfterSeconds = 5.0; // the timed page (none: only on request)
    bool pageLinked = true;      // the page carries its incident (else only its id)
    bool pagePermalink = true;   // the page has a permalink (an "Open in browser" button)
    bool featureDemo = true;     // the demo flag of feature access (1-second app-state polls)
};

// Thrown by readConfig and caught in demoBehaviour, which turns the message into a failing
// Behaviour.
struct DemoError {
    QString message;
};

// Starts from the defaults and overwrites one field per key found. A wrong type, a negative number
// or an unknown key throws, so a misspelt field stops the run instead of leaving its default in
// force unnoticed.
DemoConfig readConfig(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DemoError{QStringLiteral("cannot read %1").arg(path)};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // Text that does not parse gives a null document, so malformed JSON ends here just like a
    // top-level array.
    if (!doc.isObject())
        throw DemoError{QStringLiteral("%1 is not a JSON object").arg(path)};
    DemoConfig config;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        // Checks the value only when a branch below asks for it, so each key picks the type it
        // needs. Integer fields then drop the fraction: 2.9 becomes 2.
        auto number = [&]() {
            if (!v.isDouble() || v.toDouble() < 0)
                throw DemoError{QStringLiteral("%1: \"%2\" must be a number of at least 0").arg(path, key)};
            return v.toDouble();
        };
        auto flag = [&]() {
            if (!v.isBool())
                throw DemoError{QStringLiteral("%1: \"%2\" must be true or false").arg(path, key)};
            return v.toBool();
        };
        // At least one incident is kept, even for 0, because escalationJson takes the first one
        // when there is no second. Further down, page_after_s is the one field that accepts null,
        // which turns the timed page off; 0 makes it due at once.
        if (key == QLatin1String("incidents"))
            config.incidents = std::max(1, int(number()));
        else if (key == QLatin1String("pinned"))
            config.pinned = flag();
        else if (key == QLatin1String("pinned_events"))
            config.pinnedEvents = int(number());
        else if (key == QLatin1String("event_every_s"))
            config.eventEverySeconds = number();
        else if (key == QLatin1String("max_events"))
            config.maxEvents = int(number());
        else if (key == QLatin1String("page_after_s"))
            config.pageAfterSeconds = v.isNull() ? std::nullopt : std::optional<double>(number());
        else if (key == QLatin1String("page_linked"))
            config.pageLinked = flag();
        else if (key == QLatin1String("page_permalink"))
            config.pagePermalink = flag();
        else if (key == QLatin1String("feature_demo"))
            config.featureDemo = flag();
        else
            throw DemoError{QStringLiteral("%1: unknown field \"%2\"").arg(path, key)};
    }
    return config;
}

// UTC with milliseconds, so that times from different runs compare without regard to the local
// time zone.
QString iso(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// A missing file and an empty one both give an empty string. Trimming lets a harness write its
// token with a trailing newline.
QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Creates the file only when it does not exist (two runs at once agree on one start);
// true for the run that created it.
bool writeOnce(const QString &path, const QByteArray &bytes)
{
    // O_EXCL makes the check and the creation one step, so of two runs at once only one gets a
    // descriptor. Any other failure to open, such as a missing directory, returns false as well.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    [[maybe_unused]] const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
    return true;
}

// Hands the whole line to a single write on an O_APPEND descriptor, so runs that log at the same
// time add to the end instead of overwriting each other. If the file cannot be opened, the line is
// dropped and the answer is unaffected.
void appendLine(const QString &path, const QByteArray &line)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

// ---- the organisation ----------------------------------------------------------------------

struct Person {
    const char *id;
    const char *name;
    const char *email;
};

// The first entry is the signed-in user, and the order matters: makeIncident and eventJson pick
// colleagues with 1 + x % (kPeopleCount - 1), which skips that entry and needs at least one more
// after it.
const Person kPeople[] = {
    {"standin-user", "Alex Morgan", "on-call@example.com"},
    {"u-priya", "Priya Raman", "priya@example.com"},
    {"u-jonas", "Jonas Berg", "jonas@example.com"},
    {"u-mei", "Mei Tanaka", "mei@example.com"},
    {"u-sam", "Sam Okafor", "sam@example.com"},
    {"u-lucia", "Lucía Fernández", "lucia@example.com"},
};
constexpr int kPeopleCount = int(std::size(kPeople));

// One incident status. The id is what --incident-status and --status-ids match, the category what
// --status matches.
struct StatusDef {
    const char *id;
    const char *name;
    const char *category;
    int rank;
};

// statusOf addresses these by position, so inserting or moving a row changes the status of the
// incidents unless its cycle is adapted too.
const StatusDef kStatuses[] = {
    {"st-triage", "Triage", "triage", 1},
    {"st-investigating", "Investigating", "active", 2},
    {"st-fixing", "Fixing", "active", 3},
    {"st-monitoring", "Monitoring", "active", 4},
    {"st-paused", "Paused", "paused", 5},
    {"st-closed", "Closed", "closed", 6},
};

// Which status the n-th incident (from 0) is in; the first is being investigated.
const StatusDef &statusOf(int n)
{
    // Positions in kStatuses, repeated every nine incidents. Incident 0 gets position 1
    // (Investigating), incident 6 position 5 (Closed), and incident 9 starts over with position 1.
    static const int cycle[] = {1, 0, 2, 3, 1, 4, 5, 0, 2};
    return kStatuses[cycle[n % int(std::size(cycle))]];
}

struct TeamDef {
    const char *id;
    const char *name;
};

// Dealt out in turn by makeIncident, so incidents 0, 4 and 8 belong to the first team.
const TeamDef kTeams[] = {
    {"team-payments", "Payments"},
    {"team-infra", "Infrastructure"},
    {"team-data", "Data platform"},
    {"team-mobile", "Mobile"},
};

// Plain ASCII, as makeIncident reads them as Latin-1. Past the end the list starts again, with a
// number added to the name.
const char *const kNames[] = {
    "Checkout API returning 502s",
    "Elevated latency on search",
    "Card payments declined in EU",
    "Login emails delayed",
    "Mobile app crashes on launch",
    "Database replica lag above 5 minutes",
    "Webhooks delivered twice",
    "Status page out of date",
    "Nightly export failed",
    "Queue backlog on notifications",
    "CDN cache misses after deploy",
    "Disk pressure on build runners",
};

QJsonObject roleJson(const char *id, const char *name, const char *type, const char *shortform)
{
    return {{QStringLiteral("id"), QLatin1String(id)},
            {QStringLiteral("name"), QLatin1String(name)},
            {QStringLiteral("role_type"), QLatin1String(type)},
            {QStringLiteral("shortform"), QLatin1String(shortform)}};
}

// The name is decoded as UTF-8 because kPeople has accented letters, which Latin-1 would turn into
// two characters each. Ids and addresses are ASCII.
QJsonObject personJson(const Person &p)
{
    return {{QStringLiteral("id"), QLatin1String(p.id)},
            {QStringLiteral("name"), QString::fromUtf8(p.name)},
            {QStringLiteral("email"), QLatin1String(p.email)}};
}

// An incident as it is sent (json), with the values that filters and sorting need held next to it,
// so they need not be dug out of the JSON.
struct DemoIncident {
    QJsonObject json;
    QString id;
    QString statusId;
    QString category;
    // The team's id is held only here; the JSON mentions the team just by name, inside the summary
    // text.
    QString team;
    QString leadId;
    QStringList participants;
    int severityRank = 0;
    qint64 createdMs = 0;
    QString searchText;
};

// A pure function of the index and the start time: the same n gives the same incident in each run,
// which keeps ids, filters and paging offsets stable. n must not be negative, since it is used for
// array positions through %.
DemoIncident makeIncident(int n, qint64 startMs)
{
    static const struct {
        const char *id;
        const char *name;
        int rank;
        int bucketedRank;  // the service's 1 (low) .. 4 (critical) bucket, which the badges draw
    } severities[] = {{"sev-critical", "Critical", 4, 4}, {"sev-major", "Major", 3, 3}, {"sev-minor", "Minor", 2, 2}};
    static const struct {
        const char *id;
        const char *name;
    } types[] = {{"type-default", "Default"}, {"type-security", "Security"}, {"type-customer", "Customer-facing"}};

    DemoIncident d;
    // The same number goes into the reference and the links, so incident 0 is INC-4801 throughout.
    const int externalId = 4801 + n;
    // Counts from 1, padded to four digits: n = 0 gives "inc-demo-0001", the id demoBehaviour
    // writes as the pin.
    d.id = QStringLiteral("inc-demo-%1").arg(n + 1, 4, 10, QLatin1Char('0'));
    const StatusDef &status = statusOf(n);
    d.statusId = QLatin1String(status.id);
    d.category = QLatin1String(status.category);
    d.team = QLatin1String(kTeams[n % int(std::size(kTeams))].id);
    // The n / 3 term shifts the pattern by one every three incidents, so severity does not run in
    // step with the incident type, which is n % 3. Incidents 0 to 2 are critical, minor, major; 3
    // to 5 are major, critical, minor.
    const auto &severity = severities[(n * 2 + n / 3) % 3];
    d.severityRank = severity.rank;
    // Each incident is 37 minutes older than the one before it: n = 0 began 37 minutes before the
    // demo, n = 23 began 888 minutes before. The cast comes first so that the product is computed
    // in 64 bits; as an int it would overflow from the 968th incident.
    d.createdMs = startMs - qint64(n + 1) * 37 * 60 * 1000;
    // The signed-in user leads every third incident, colleagues lead the others: n = 1 takes entry
    // 2, n = 5 entry 1.
    const Person &lead = kPeople[n % 3 == 0 ? 0 : 1 + n % (kPeopleCount - 1)];
    // Two places on from the colleague who could lead, so lead and communications are different
    // people for each n.
    const Person &comms = kPeople[1 + (n + 2) % (kPeopleCount - 1)];
    d.leadId = QLatin1String(lead.id);
    d.participants = {d.leadId, QLatin1String(comms.id)};
    // Incidents with an even index include the user. For n = 0, 6, 12 the user is already there as
    // lead and is listed twice, which changes nothing because the list is only searched.
    if (n % 2 == 0)
        d.participants.append(kDemoUserId);

    QString name = QLatin1String(kNames[n % int(std::size(kNames))]);
    // Keeps names apart once kNames has been used up: incident 12 is the first name again with "
    // (2)", incident 24 with " (3)".
    if (n >= int(std::size(kNames)))
        name += QStringLiteral(" (%1)").arg(n / int(std::size(kNames)) + 1);
    const QString reference = QStringLiteral("INC-%1").arg(externalId);
    // Lower-cased here once; matchesFilter lower-cases the query, and together they make the
    // search ignore case.
    d.searchText = (name + QLatin1Char(' ') + reference).toLower();

    QJsonArray roles{
        QJsonObject{{QStringLiteral("role"), roleJson("role-lead", "Incident Lead", "lead", "lead")},
                    {QStringLiteral("assignee"), personJson(lead)}},
        QJsonObject{{QStringLiteral("role"), roleJson("role-comms", "Communications", "reporter", "comms")},
                    {QStringLiteral("assignee"), personJson(comms)}},
    };
    // This role has no assignee key, so incidents 1, 5, 9 and so on show a role nobody has taken.
    if (n % 4 == 1)
        roles.append(QJsonObject{{QStringLiteral("role"), roleJson("role-ops", "Operations", "custom", "ops")}});

    const auto &type = types[n % 3];
    d.json = QJsonObject{
        {QStringLiteral("id"), d.id},
        {QStringLiteral("external_id"), externalId},
        {QStringLiteral("reference"), reference},
        {QStringLiteral("name"), name},
        {QStringLiteral("summary"),
         QJsonObject{{QStringLiteral("markdown"),
                      QStringLiteral("%1. The **%2** team is on it; next update in 30 minutes.")
                          .arg(name, QLatin1String(kTeams[n % int(std::size(kTeams))].name))}}},
        {QStringLiteral("visibility"), n % 5 == 4 ? QStringLiteral("private") : QStringLiteral("public")},
        {QStringLiteral("status_category"), d.category},
        {QStringLiteral("incident_status"),
         QJsonObject{{QStringLiteral("id"), d.statusId},
                     {QStringLiteral("name"), QLatin1String(status.name)},
                     {QStringLiteral("category"), d.category},
                     {QStringLiteral("rank"), status.rank}}},
        {QStringLiteral("severity"),
         QJsonObject{{QStringLiteral("id"), QLatin1String(severity.id)},
                     {QStringLiteral("name"), QLatin1String(severity.name)},
                     {QStringLiteral("rank"), severity.rank},
                     {QStringLiteral("bucketed_rank"), severity.bucketedRank}}},
        {QStringLiteral("incident_type"),
         QJsonObject{{QStringLiteral("id"), QLatin1String(type.id)}, {QStringLiteral("name"), QLatin1String(type.name)}}},
        {QStringLiteral("incident_role_assignments"), roles},
        {QStringLiteral("permalink"), QStringLiteral("https://app.example.com/demo/incidents/%1").arg(externalId)},
        {QStringLiteral("slack_channel_url"), QStringLiteral("https://example.slack.com/archives/C%1").arg(externalId)},
        {QStringLiteral("created_at"), iso(d.createdMs)},
    };
    // Only the first incident has a call link, so both forms of the record, with and without one,
    // occur in the demo.
    if (n == 0)
        d.json.insert(QStringLiteral("call_url"), QStringLiteral("https://meet.example.com/demo-%1").arg(externalId));
    return d;
}

// ---- the demo's clock and state -------------------------------------------------------------

struct Demo {
    DemoConfig config;
    QString stateDir;
    // Read from the "started-at" file, so it is the same for all runs that share a state
    // directory.
    qint64 startMs = 0;
    // Taken once per run. Event count and elapsed time in one answer rest on this single value and
    // cannot drift apart while the answer is built.
    qint64 nowMs = 0;

    QString state(const char *name) const { return stateDir + QLatin1Char('/') + QLatin1String(name); }
    double elapsedSeconds() const { return double(nowMs - startMs) / 1000.0; }

    // Builds the whole list again on each call, so a caller that needs it more than once should
    // hold on to the result.
    QList<DemoIncident> incidents() const
    {
        QList<DemoIncident> all;
        all.reserve(config.incidents);
        for (int n = 0; n < config.incidents; ++n)
            all.append(makeIncident(n, startMs));
        return all;
    }

    // Searches by id; an id outside the configured count gives nullopt, which appState treats as
    // "no incident" and not as an error.
    std::optional<DemoIncident> incident(const QString &id) const
    {
        const QList<DemoIncident> all = incidents();
        for (const DemoIncident &d : all) {
            if (d.id == id)
                return d;
        }
        return std::nullopt;
    }

    // Events of the stream so far: the ones there at the start, then one every interval.
    int streamedEvents() const
    {
        // An interval of 0 turns the stream off and must not reach the division below. A clock set
        // back to before the start gives no events instead of a negative count.
        if (config.eventEverySeconds <= 0 || nowMs < startMs)
            return 0;
        // Only full intervals count: 20 seconds at one event per 8 seconds make 2 events.
        return int(elapsedSeconds() / config.eventEverySeconds);
    }
    int eventCount() const { return std::min(config.maxEvents, config.pinnedEvents + streamedEvents()); }

    // Events from the start are 90 seconds apart and end 90 seconds before it; streamed ones
    // follow at the interval. With 6 and 8 seconds, event 0 lies 540 seconds before the start,
    // event 5 lies 90 seconds before, and event 6 comes 8 seconds after. The + 1 matches
    // streamedEvents, which counts the first event after one full interval.
    qint64 eventTime(int i) const
    {
        if (i < config.pinnedEvents)
            return startMs - qint64(config.pinnedEvents - i) * 90 * 1000;
        return startMs + qint64((i - config.pinnedEvents + 1) * config.eventEverySeconds * 1000);
    }

    // Collects the ids from the log of answers, one JSON object per line. Without the file nothing
    // has been answered yet.
    QSet<QString> answeredEscalations() const
    {
        QSet<QString> answered;
        QFile file(state("escalation-actions.jsonl"));
        if (!file.open(QIODevice::ReadOnly))
            return answered;
        while (!file.atEnd()) {
            // A line that does not parse becomes an empty object and adds an empty id. That hides
            // no page, because page ids begin with "esc-demo-".
            const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
            answered.insert(line.value(QStringLiteral("escalation_id")).toString());
        }
        return answered;
    }

    // Pages that are due: the timed one ("1") and the one a harness asks for by writing a
    // token into "page-request". Every one without a recorded answer is listed, newest first.
    struct Page {
        QString token;
        qint64 dueMs = 0;
    };
    // Gives the timed page first and the requested one second, answered or not; activePages relies
    // on this order. The request file holds a single token, so a new one replaces the earlier
    // request. Answers are recorded by id, so a harness needs a fresh token for each page that
    // should show.
    QList<Page> duePages() const
    {
        QList<Page> pages;
        if (config.pageAfterSeconds && elapsedSeconds() >= *config.pageAfterSeconds)
            pages.append({QStringLiteral("1"), startMs + qint64(*config.pageAfterSeconds * 1000)});
        const QString requested = readText(state("page-request"));
        if (!requested.isEmpty()) {
            // The token carries no time, so the file's modification time serves as the moment the
            // page fell due.
            const QFileInfo info(state("page-request"));
            pages.append({requested, info.lastModified().toMSecsSinceEpoch()});
        }
        return pages;
    }

    // Drops the pages whose id is in the answer log. The prefix has to match the one
    // escalationJson puts before the token, or answered pages would come back with every poll.
    QList<Page> activePages() const
    {
        const QSet<QString> answered = answeredEscalations();
        QList<Page> pages;
        for (const Page &page : duePages()) {
            if (!answered.contains(QStringLiteral("esc-demo-") + page.token))
                pages.append(page);
        }
        // Latest due first; of two due at once, the one asked for later.
        std::reverse(pages.begin(), pages.end());
        // Must be a stable sort: it keeps the reversed order for equal times, which is what puts
        // the requested page ahead of the timed one.
        std::stable_sort(pages.begin(), pages.end(), [](const Page &a, const Page &b) { return a.dueMs > b.dueMs; });
        return pages;
    }

    // The time of the latest change a poll can see: for the cheap change marker.
    qint64 lastChangeMs() const
    {
        // The start time is the lower bound. Events that were there at the start are older, so
        // they do not move the marker.
        qint64 latest = startMs;
        const int count = eventCount();
        // Only the newest event matters, as event times rise with the index. Limiting it to nowMs
        // keeps the marker from running ahead of the clock.
        if (count > 0)
            latest = std::max(latest, std::min(nowMs, eventTime(count - 1)));
        // Uses duePages and not activePages, so answering a page does not take its time out of the
        // maximum.
        for (const Page &page : duePages())
            latest = std::max(latest, page.dueMs);
        // An answer removes a page from the list, which is a change too; the log's modification
        // time makes a poller notice it.
        const QFileInfo answers(state("escalation-actions.jsonl"));
        if (answers.exists())
            latest = std::max(latest, answers.lastModified().toMSecsSinceEpoch());
        return latest;
    }
};

// Everything follows from the index i, so an event keeps its id, time and text from poll to poll
// while new ones are added after it. The update's status category is the one the incident has.
QJsonObject eventJson(const Demo &demo, const DemoIncident &incident, int i)
{
    const Person &actor = kPeople[1 + i % (kPeopleCount - 1)];
    const QJsonObject user{{QStringLiteral("id"), QLatin1String(actor.id)},
                           {QStringLiteral("name"), QString::fromUtf8(actor.name)}};
    static const char *const updates[] = {
        "Error rate is back under 1%; watching for another 15 minutes.",
        "Rolled back **the 14:02 deploy** of checkout-api.",
        "Found the cause: connection pool exhausted after the config change.",
        "Customers in the EU still see intermittent failures.",
        "Failover to the secondary region is complete.",
        "Vendor confirmed a partial outage on their side.",
    };
    QString type;
    QJsonObject content;
    // A cycle of four: two updates, one follow-up, one escalation. As updates fall on even
    // indexes, i / 2 numbers them without gaps, so events 0, 2 and 4 take texts 0, 1 and 2, and
    // event 12 starts again at 0.
    switch (i % 4) {
    case 0:
    case 2:
        type = QStringLiteral("incident_update");
        content = QJsonObject{
            {QStringLiteral("updater"), QJsonObject{{QStringLiteral("user"), user}}},
            {QStringLiteral("new_incident_status"), QJsonObject{{QStringLiteral("category"), incident.category}}},
            {QStringLiteral("update_text"),
             QJsonObject{{QStringLiteral("markdown"), QLatin1String(updates[(i / 2) % int(std::size(updates))])}}}};
        break;
    case 1:
        type = QStringLiteral("follow_up_created");
        content = QJsonObject{
            {QStringLiteral("creator"), QJsonObject{{QStringLiteral("user"), user}}},
            {QStringLiteral("follow_up_snapshot"),
             QJsonObject{{QStringLiteral("title"), QStringLiteral("Add an alert on pool saturation (#%1)").arg(i + 1)}}}};
        break;
    default:
        type = QStringLiteral("escalation_created");
        content = QJsonObject{
            {QStringLiteral("creator"), QJsonObject{{QStringLiteral("user"), user}}},
            {QStringLiteral("escalation_path"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Payments primary")}}},
            {QStringLiteral("escalated_to_users"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Mei Tanaka")}}}}};
        break;
    }
    // The content is nested under a key equal to the type, so a reader finds it by looking up the
    // type's own name.
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("evt-%1-%2").arg(incident.id).arg(i + 1, 4, 10, QLatin1Char('0'))},
        {QStringLiteral("type"), type},
        {QStringLiteral("occurred_at"), iso(demo.eventTime(i))},
        {QStringLiteral("content"), QJsonObject{{type, content}}},
        {QStringLiteral("associated_users"), QJsonObject{}},
    };
}

// Turns a due page into the JSON of an escalation. Its id is the fixed prefix plus the page's
// token, the same string that answers and the print log refer to.
QJsonObject escalationJson(const Demo &demo, const Demo::Page &page)
{
    const QString id = QStringLiteral("esc-demo-") + page.token;
    const QList<DemoIncident> all = demo.incidents();
    // Pages concern the second incident, so that they differ from the one pinned at the start.
    // With a single configured incident that one is used; readConfig makes sure there is one.
    const DemoIncident &target = all.size() > 1 ? all.at(1) : all.first();
    QJsonObject e{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), QStringLiteral("High error rate on checkout-api")},
        {QStringLiteral("status"), QStringLiteral("triggered")},
        {QStringLiteral("created_at"), iso(page.dueMs)},
        {QStringLiteral("updated_at"), iso(page.dueMs)},
        {QStringLiteral("creator"),
         QJsonObject{{QStringLiteral("alert"), QJsonObject{{QStringLiteral("title"), QStringLiteral("checkout-api 5xx > 5%")},
                                                           {QStringLiteral("source_type"), QStringLiteral("datadog")}}},
                     {QStringLiteral("workflow"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Page payments on-call")}}}}},
        {QStringLiteral("source_type"), QStringLiteral("alert")},
        {QStringLiteral("description"), QStringLiteral("The 5xx ratio of checkout-api has been above 5% for 5 minutes.")},
        {QStringLiteral("priority"), QJsonObject{{QStringLiteral("name"), QStringLiteral("P1")}}},
        {QStringLiteral("currently_paging"), QJsonArray{kDemoUserName, QStringLiteral("Priya Raman")}},
        {QStringLiteral("escalation_path_name"), QStringLiteral("Payments primary")},
        {QStringLiteral("can_acknowledge"), true},
        {QStringLiteral("urgency"), QStringLiteral("high")},
        {QStringLiteral("incident_id"), target.id},
    };
    if (demo.config.pagePermalink)
        e.insert(QStringLiteral("permalink"), QStringLiteral("https://app.example.com/demo/on-call/escalations/") + id);
    // incident_id is in the answer in both cases; this adds the full record, so a client can be
    // tried with and without having to look it up.
    if (demo.config.pageLinked)
        e.insert(QStringLiteral("incident"), target.json);
    return e;
}

// ---- arguments -------------------------------------------------------------------------------

// "--name value" pairs; a flag without a value or a repeated flag is an error.
std::optional<QHash<QString, QString>> flags(const QStringList &args, const QStringList &known)
{
    QHash<QString, QString> out;
    // Steps by two, name then value. The value is taken as it stands, even if it begins with "--".
    // An odd number of arguments leaves the last name without a value, which the check below
    // rejects.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString &name = args.at(i);
        if (!known.contains(name) || i + 1 >= args.size() || out.contains(name))
            return std::nullopt;
        out.insert(name, args.at(i + 1));
    }
    return out;
}

// All given filters must hold, and a flag that was not given does not restrict anything. Presence
// is tested with contains, so an empty --team-id is still a filter and matches no team.
bool matchesFilter(const DemoIncident &d, const QHash<QString, QString> &f)
{
    if (f.contains(QStringLiteral("--team-id")) && d.team != f.value(QStringLiteral("--team-id")))
        return false;
    if (f.contains(QStringLiteral("--participant-user-id"))
        && !d.participants.contains(f.value(QStringLiteral("--participant-user-id"))))
        return false;
    // The lead is the only role that can be matched by user. Any other --role-id, or none,
    // together with --role-user-id leaves no incidents.
    if (f.contains(QStringLiteral("--role-user-id"))
        && (f.value(QStringLiteral("--role-id")) != QLatin1String("role-lead")
            || d.leadId != f.value(QStringLiteral("--role-user-id"))))
        return false;
    // A substring search over name and reference, so "inc-48" and "LATENCY" both find something. A
    // query of blanks counts as none.
    const QString query = f.value(QStringLiteral("--query")).trimmed().toLower();
    return query.isEmpty() || d.searchText.contains(query);
}

// Most severe first, then newest first.
void sortIncidents(QList<DemoIncident> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const DemoIncident &a, const DemoIncident &b) {
        if (a.severityRank != b.severityRank)
            return a.severityRank > b.severityRank;
        return a.createdMs > b.createdMs;
    });
}

QJsonObject statusJson(const StatusDef &s)
{
    return {{QStringLiteral("id"), QLatin1String(s.id)},
            {QStringLiteral("name"), QLatin1String(s.name)},
            {QStringLiteral("category"), QLatin1String(s.category)},
            {QStringLiteral("rank"), s.rank}};
}

// One page of a sorted list: the incidents from the offset, and the paging data.
QJsonObject pageOf(const QList<DemoIncident> &list, int offset, int pageSize)
{
    // An offset past the end gives an empty list, still with the total count.
    QJsonArray incidents;
    for (int i = offset; i < list.size() && i < offset + pageSize; ++i)
        incidents.append(list.at(i).json);
    QJsonObject meta{{QStringLiteral("total_record_count"), list.size()}};
    // The cursor is the next offset written as text, and it is left out on the last page. For 60
    // incidents at 25 a page it is "25", then "50", then absent.
    if (offset + pageSize < list.size())
        meta.insert(QStringLiteral("after"), QString::number(offset + pageSize));
    return {{QStringLiteral("incidents"), incidents}, {QStringLiteral("pagination_meta"), meta}};
}

// The flags both list subcommands accept on top of their own. Most are evaluated in matchesFilter.
const QStringList kFilterFlags{QStringLiteral("--sort-by"), QStringLiteral("--team-id"),
                               QStringLiteral("--participant-user-id"), QStringLiteral("--role-id"),
                               QStringLiteral("--role-user-id"), QStringLiteral("--query")};

// A missing, non-numeric, zero or negative size gives 25, so pageOf gets a positive size and its
// cursor moves forward.
int pageSizeOf(const QHash<QString, QString> &f)
{
    bool ok = false;
    const int size = f.value(QStringLiteral("--page-size")).toInt(&ok);
    return ok && size > 0 ? size : 25;
}

// ---- handlers --------------------------------------------------------------------------------

Behaviour appState(const Demo &demo, const Invocation &call)
{
    // Flags are checked before anything is built, so a bad call fails without printing or logging
    // a page.
    const auto f = flags(call.arguments, {QStringLiteral("--cursor"), QStringLiteral("--incident-id")});
    if (!f)
        return Behaviour::failing(2, "app-state-json: expected [--cursor <c>] [--incident-id <id>]\n");
    QJsonObject answer{
        {QStringLiteral("user"), QJsonObject{{QStringLiteral("user_state"), QStringLiteral("on_call")}}},
        {QStringLiteral("notices"), QJsonArray{}},
        {QStringLiteral("events_last_seen_at"), iso(demo.startMs)},
    };
    QJsonArray escalations;
    // Logged once the answer is written: "printed_at_ms" when a page went into the answer,
    // "written_at_ms" when the last byte of it was written (the tool exits right after).
    QList<QString> listed;
    for (const Demo::Page &page : demo.activePages()) {
        escalations.append(escalationJson(demo, page));
        listed.append(QStringLiteral("esc-demo-") + page.token);
    }
    // Stays empty when no page is listed, in which case there is nothing to log.
    std::function<void()> logPage;
    if (!listed.isEmpty()) {
        // The captures are copies because the function runs after the answer has been output, when
        // the Demo in demoBehaviour no longer exists. printedAt is fixed here, while writtenAt is
        // read when the function runs; the difference is the time the output took.
        logPage = [path = demo.state("pages-printed.jsonl"), listed, printedAt = QDateTime::currentMSecsSinceEpoch()] {
            const qint64 writtenAt = QDateTime::currentMSecsSinceEpoch();
            for (const QString &id : listed)
                appendLine(path, jsonLine({{QStringLiteral("escalation_id"), id},
                                           {QStringLiteral("printed_at_ms"), printedAt},
                                           {QStringLiteral("written_at_ms"), writtenAt},
                                           {QStringLiteral("pid"), qint64(::getpid())}}));
        };
    }
    answer.insert(QStringLiteral("escalations"), escalations);
    bool content = !escalations.isEmpty();
    if (f->contains(QStringLiteral("--incident-id"))) {
        // An unknown id is not an error: the answer just lacks "incident" and "events".
        if (const auto incident = demo.incident(f->value(QStringLiteral("--incident-id")))) {
            answer.insert(QStringLiteral("incident"), incident->json);
            QJsonArray events;
            const int count = demo.eventCount();
            for (int i = count - 1; i >= 0; --i)  // newest first
                events.append(eventJson(demo, *incident, i));
            answer.insert(QStringLiteral("events"), events);
            content = true;
        }
    }
    // True when there is a page to show or the requested incident was found.
    answer.insert(QStringLiteral("has_content"), content);
    Behaviour behaviour = Behaviour::printing(jsonLine(answer));
    behaviour.afterOutput = std::move(logPage);
    return behaviour;
}

// Answers from lastChangeMs alone, without building incidents or events, so a client can poll this
// often and fetch the full state only when the time has moved.
Behaviour checkAppState(const Demo &demo, const Invocation &)
{
    return Behaviour::printing(jsonLine({{QStringLiteral("state"), QStringLiteral("has_events")},
                                         {QStringLiteral("last_event_at"), iso(demo.lastChangeMs())}}));
}

Behaviour featureAccess(const Demo &demo, const Invocation &)
{
    return Behaviour::printing(jsonLine({{QStringLiteral("feature_access"),
                                          QJsonObject{{QStringLiteral("investigations"), false},
                                                      {QStringLiteral("demo"), demo.config.featureDemo}}}}));
}

Behaviour listTeams(const Demo &, const Invocation &)
{
    QJsonArray teams;
    for (const TeamDef &t : kTeams)
        teams.append(QJsonObject{{QStringLiteral("id"), QLatin1String(t.id)}, {QStringLiteral("name"), QLatin1String(t.name)}});
    return Behaviour::printing(jsonLine({{QStringLiteral("teams"), teams}}));
}

// Repeats the roles that makeIncident assigns. Ids and names have to be changed in both places
// together.
Behaviour listRoles(const Demo &, const Invocation &)
{
    return Behaviour::printing(jsonLine({{QStringLiteral("incident_roles"),
                                          QJsonArray{roleJson("role-lead", "Incident Lead", "lead", "lead"),
                                                     roleJson("role-comms", "Communications", "reporter", "comms"),
                                                     roleJson("role-ops", "Operations", "custom", "ops")}}}));
}

// Groups incidents by status id, each group with its own first page. Status ids and categories add
// up here: a status is included if either names it, and all are when neither flag is given.
// "--status active" gives the three groups Investigating, Fixing and Monitoring.
Behaviour listByStatus(const Demo &demo, const Invocation &call)
{
    const auto f = flags(call.arguments,
                         QStringList{QStringLiteral("--page-size"), QStringLiteral("--status-ids"), QStringLiteral("--status")}
                             + kFilterFlags);
    if (!f)
        return Behaviour::failing(2, "list-incidents-by-status-json: unexpected arguments\n");
    const QStringList ids = f->value(QStringLiteral("--status-ids")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList categories = f->value(QStringLiteral("--status")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QJsonArray available;
    QList<const StatusDef *> wanted;
    for (const StatusDef &s : kStatuses) {
        const bool byId = ids.contains(QLatin1String(s.id));
        const bool byCategory = categories.contains(QLatin1String(s.category));
        if (byId || byCategory || (ids.isEmpty() && categories.isEmpty()))
            wanted.append(&s);
        // Depends on the categories alone, so a client can offer all statuses of a category even
        // when it asks for certain ids as well.
        if (byCategory || categories.isEmpty())
            available.append(statusJson(s));
    }
    // Sorted once before grouping; the groups take incidents in this order and need no sorting of
    // their own.
    QList<DemoIncident> all = demo.incidents();
    sortIncidents(all);
    QJsonObject results;
    for (const StatusDef *s : std::as_const(wanted)) {
        QList<DemoIncident> matching;
        for (const DemoIncident &d : std::as_const(all)) {
            if (d.statusId == QLatin1String(s->id) && matchesFilter(d, *f))
                matching.append(d);
        }
        // A wanted status without matches still gets an entry, with an empty list and a count of
        // 0. The cursor in it also fits list-incidents-json with the same filters and this one
        // status, since both sort and filter alike.
        results.insert(QLatin1String(s->id), pageOf(matching, 0, pageSizeOf(*f)));
    }
    QJsonObject answer{{QStringLiteral("results"), results}};
    // Left out only when the call names status ids and no category.
    if (!categories.isEmpty() || ids.isEmpty())
        answer.insert(QStringLiteral("available_statuses"), available);
    return Behaviour::printing(jsonLine(answer));
}

// One flat list with a cursor. Unlike in listByStatus, ids and categories narrow each other: an
// incident has to satisfy both when both are given.
Behaviour listIncidents(const Demo &demo, const Invocation &call)
{
    const auto f = flags(call.arguments,
                         QStringList{QStringLiteral("--page-size"), QStringLiteral("--status"),
                                     QStringLiteral("--incident-status"), QStringLiteral("--after")}
                             + kFilterFlags);
    if (!f)
        return Behaviour::failing(2, "list-incidents-json: unexpected arguments\n");
    const QStringList statusIds = f->value(QStringLiteral("--incident-status")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList categories = f->value(QStringLiteral("--status")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<DemoIncident> all = demo.incidents();
    sortIncidents(all);
    QList<DemoIncident> matching;
    for (const DemoIncident &d : std::as_const(all)) {
        if ((statusIds.isEmpty() || statusIds.contains(d.statusId)) && (categories.isEmpty() || categories.contains(d.category))
            && matchesFilter(d, *f))
            matching.append(d);
    }
    bool ok = true;
    // The cursor is an offset into the filtered list. It holds across runs because each run
    // rebuilds the same list, provided the caller repeats the same filters and the config is
    // unchanged.
    const int offset = f->contains(QStringLiteral("--after")) ? f->value(QStringLiteral("--after")).toInt(&ok) : 0;
    // Text such as "abc" and negative offsets are refused, so pageOf does not index before the
    // start of the list.
    if (!ok || offset < 0)
        return Behaviour::failing(2, "list-incidents-json: unknown cursor\n");
    return Behaviour::printing(jsonLine(pageOf(matching, offset, pageSizeOf(*f))));
}

using DemoHandler = Behaviour (*)(const Demo &, const Invocation &);

// Built on first use and kept for the rest of the run. A new subcommand needs a handler of this
// signature and an entry here.
const QHash<QString, DemoHandler> &table()
{
    static const QHash<QString, DemoHandler> handlers = {
        {QStringLiteral("app-state-json"), &appState},
        {QStringLiteral("check-app-state-json"), &checkAppState},
        {QStringLiteral("feature-access-json"), &featureAccess},
        {QStringLiteral("list-teams-json"), &listTeams},
        {QStringLiteral("list-incident-roles-json"), &listRoles},
        {QStringLiteral("list-incidents-by-status-json"), &listByStatus},
        {QStringLiteral("list-incidents-json"), &listIncidents},
    };
    return handlers;
}

QString configPath(const Invocation &call)
{
    return call.scenarioDir + QStringLiteral("/demo.json");
}

} // namespace

bool demoActive(const Invocation &call)
{
    // The test for an empty directory comes first because configPath would otherwise name
    // /demo.json in the file system's root.
    return !call.scenarioDir.isEmpty() && QFileInfo::exists(configPath(call));
}

// Gives nullopt both when no demo is configured and when the demo does not know the subcommand; a
// broken config gives a failing Behaviour instead. The clock starts before the subcommand is
// looked up, so an unknown one starts it too.
std::optional<Behaviour> demoBehaviour(const Invocation &call)
{
    if (!demoActive(call))
        return std::nullopt;
    Demo demo;
    try {
        demo.config = readConfig(configPath(call));
    } catch (const DemoError &e) {
        return Behaviour::failing(70, "quellix-standin: " + e.message.toUtf8() + '\n');
    }
    demo.stateDir = call.stateDir;
    // Has to come before writeOnce, which creates files but not directories.
    QDir().mkpath(demo.stateDir);
    demo.nowMs = QDateTime::currentMSecsSinceEpoch();
    // The first run of any subcommand starts the demo's clock and makes its pin.
    const bool starting = writeOnce(demo.state("started-at"), QByteArray::number(demo.nowMs));
    bool ok = false;
    // The run that wrote the file reads it back as well, so all runs get their start from the same
    // place. If the content is not a number, this run counts from its own time.
    demo.startMs = readText(demo.state("started-at")).toLongLong(&ok);
    if (!ok)
        demo.startMs = demo.nowMs;
    // Bound to the run that started the clock, so a pin that is removed later is not put back by
    // the next call.
    if (starting && demo.config.pinned)
        writeOnce(demo.state("pinned-incident"), QByteArrayLiteral("inc-demo-0001"));

    const auto handler = table().constFind(call.subcommand);
    if (handler == table().constEnd())
        return std::nullopt;
    return (*handler)(demo, call);
}

} // namespace quellix::standin
