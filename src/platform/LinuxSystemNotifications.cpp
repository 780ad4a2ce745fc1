/*
 * Sends desktop notifications over D-Bus without blocking and follows each one until it closes.
 * add() asks for the server's capabilities unless it already knows them to be good enough, then
 * post() sends Notify and its answer supplies the id. Two tables hold the state: m_entries follows
 * a request identifier, including calls still waiting, and m_posted maps a server id back to it so
 * that incoming signals can be checked. The two must change together. While a Notify call is in
 * flight, new content and removals are only noted on the entry, and the answer's handler carries
 * them out.
 */
#include "platform/LinuxSystemNotifications.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPromise>
#include <memory>

namespace quellix::platform {

namespace {
const QString kService = QString::fromLatin1(LinuxSystemNotifications::service);
const QString kPath = QString::fromLatin1(LinuxSystemNotifications::path);
const QString kInterface = QString::fromLatin1(LinuxSystemNotifications::interface);

// Urgency levels of the protocol; marshalled as a byte.
constexpr uchar kUrgencyNormal = 1;
constexpr uchar kUrgencyCritical = 2;
// Let the server choose how long a notification stays.
constexpr qint32 kServerDefaultTimeout = -1;
} // namespace

LinuxSystemNotifications::LinuxSystemNotifications() : LinuxSystemNotifications(Options{}) {}

LinuxSystemNotifications::LinuxSystemNotifications(Options options) : m_options(std::move(options))
{
    // Signals from any sender reach the slots, which check the sender themselves.
    m_options.connection.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                 SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_options.connection.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                                 SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
    // Reports the service appearing, vanishing or changing hands, since each of these changes the
    // owner of the name.
    m_watcher = new QDBusServiceWatcher(kService, m_options.connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &LinuxSystemNotifications::onOwnerChanged);
}

// Takes back both subscriptions with the same arguments the constructor used, which is how QtDBus
// finds them.
LinuxSystemNotifications::~LinuxSystemNotifications()
{
    m_options.connection.disconnect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                    SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_options.connection.disconnect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                                    SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

// Replaces the whole set; of two categories with the same identifier the later one wins.
// Notifications already posted keep the actions they were sent with.
void LinuxSystemNotifications::setCategories(const QList<NotificationCategory> &categories)
{
    m_categories.clear();
    for (const NotificationCategory &category : categories)
        m_categories.insert(category.identifier, category);
}

void LinuxSystemNotifications::setResponseHandler(std::function<void(const NotificationResponse &)> handler)
{
    m_responseHandler = std::move(handler);
}

QDBusMessage LinuxSystemNotifications::call(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    // With this off, a call to a server that is not running fails, and queryCapabilities() then
    // reads that error as not authorised.
    message.setAutoStartService(m_options.autoStartService);
    return message;
}

// Runs `then` once the capabilities are fresh. Callers that arrive while a query is out join its
// waiting list, so three quick calls cause one GetCapabilities and three callbacks, in order.
void LinuxSystemNotifications::queryCapabilities(std::function<void()> then)
{
    m_afterQuery.append(std::move(then));
    if (m_queryInFlight)
        return;
    m_queryInFlight = true;
    auto *watcher = new QDBusPendingCallWatcher(
        m_options.connection.asyncCall(call(QStringLiteral("GetCapabilities"), {})), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        // An error counts as a server without capabilities, so the callbacks run in that case too
        // and find m_authorized false.
        const QStringList capabilities = reply.isError() ? QStringList() : reply.value();
        m_authorized = capabilities.contains(QStringLiteral("actions"));
        m_bodyMarkup = capabilities.contains(QStringLiteral("body-markup"));
        m_capabilitiesKnown = true;
        m_queryInFlight = false;
        // The list is emptied and the in-flight flag cleared before any callback runs, so a
        // callback that queries again starts a new call instead of changing the list being walked.
        const auto waiting = std::exchange(m_afterQuery, {});
        for (const auto &next : waiting)
            next();
    });
}

QFuture<bool> LinuxSystemNotifications::authorizationStatus()
{
    // Shared because std::function needs a callable it can copy, and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    // Asked afresh: the server may have come or gone since the last answer.
    queryCapabilities([this, promise] {
        promise->addResult(m_authorized);
        promise->finish();
    });
    return future;
}

// Keys and labels alternate, beginning with the default action and an empty label. A category with
// one action "reply" titled "Reply" gives default, "", "reply", "Reply"; an unknown category gives
// just the first pair.
QStringList LinuxSystemNotifications::actionsFor(const NotificationRequest &request) const
{
    QStringList actions{defaultActionIdentifier(), QString()};
    const auto category = m_categories.constFind(request.categoryIdentifier);
    if (category != m_categories.constEnd()) {
        for (const NotificationAction &action : category->actions)
            actions << busText(action.identifier) << busText(action.title);
    }
    return actions;
}

QString LinuxSystemNotifications::busText(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A proper pair is stepped over as a whole; otherwise its low half would be taken for an
        // unpaired one on the next turn.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.unicode() == 0 || c.isSurrogate())
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

// Joins the parts that are not empty, then cleans, then escapes. Subtitle "Build" and body "a<b"
// become "Build" and "a&lt;b" on two lines with markup, and stay unescaped without it.
QString LinuxSystemNotifications::bodyFor(const NotificationRequest &request, bool markup)
{
    QStringList lines;
    if (request.subtitle && !request.subtitle->isEmpty())
        lines << *request.subtitle;
    if (!request.body.isEmpty())
        lines << request.body;
    const QString body = busText(lines.join(QLatin1Char('\n')));
    return markup ? body.toHtmlEscaped() : body;
}

void LinuxSystemNotifications::add(const NotificationRequest &request,
                                   std::function<void(NotificationAddResult)> completion)
{
    if (m_capabilitiesKnown && m_authorized) {
        post(request, std::move(completion));
        return;
    }
    // Unknown, or refused before: ask again, so a server that started meanwhile is used.
    queryCapabilities([this, request, completion = std::move(completion)]() mutable {
        if (m_authorized)
            post(std::move(request), std::move(completion));
        else if (completion)
            completion(NotificationAddResult::skipped());
    });
}

// Sends one request, or queues it behind the call in flight for the same identifier. With A, B and
// C added in quick succession, A is sent, B is dropped as skipped when C arrives, and C goes out
// after A's answer, replacing A by its id.
void LinuxSystemNotifications::post(NotificationRequest request, std::function<void(NotificationAddResult)> completion)
{
    Entry &entry = m_entries[request.identifier];
    if (entry.inFlight) {
        // The server's id for this identifier is not known yet: send the newest content once it is.
        if (entry.next && entry.next->completion)
            entry.next->completion(NotificationAddResult::skipped());
        entry.next = Pending{std::move(request), std::move(completion)};
        // A newer add() overrides a removal asked for while the call was in flight.
        entry.closeWhenPosted = false;
        return;
    }
    entry.inFlight = true;

    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue<uchar>(request.timeSensitive ? kUrgencyCritical : kUrgencyNormal));
    // 0 asks for a new notification; an id from an earlier post asks the server to replace that
    // one.
    const uint replaces = entry.serverId.value_or(0);
    // Order and types must match the Notify signature: the id stays unsigned, the timeout a signed
    // 32-bit integer.
    const QVariantList arguments{m_options.appName,
                                 replaces,
                                 QString(),
                                 busText(request.title),
                                 bodyFor(request, m_bodyMarkup),
                                 actionsFor(request),
                                 hints,
                                 kServerDefaultTimeout};
    auto *watcher = new QDBusPendingCallWatcher(m_options.connection.asyncCall(call(QStringLiteral("Notify"), arguments)), this);
    // The request may be moved only here, after the arguments have been built from it.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request = std::move(request), completion = std::move(completion)](QDBusPendingCallWatcher *w) mutable {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                // Looked up again by identifier, because a reference kept across the wait could be
                // invalidated when the hash grows.
                auto found = m_entries.find(request.identifier);
                if (found == m_entries.end())
                    return; // cannot happen while in flight; kept for safety
                Entry &entry = *found;
                entry.inFlight = false;
                if (reply.isError()) {
                    if (completion)
                        completion(NotificationAddResult::failed(reply.error().message()));
                } else {
                    const uint id = reply.value();
                    // The server may answer a replacement with a different id; the old id's record
                    // then goes, so its late signals are ignored.
                    if (entry.serverId && *entry.serverId != id)
                        m_posted.remove(*entry.serverId);
                    entry.serverId = id;
                    entry.owner = reply.reply().service();
                    m_posted.insert(id, Posted{request.identifier, entry.owner, request.userInfo});
                    if (completion)
                        completion(NotificationAddResult::posted());
                }
                // removeDelivered() ran during the wait. The id is known now, so the close can be
                // sent; after a failed repost this closes the earlier notification instead.
                if (entry.closeWhenPosted) {
                    entry.closeWhenPosted = false;
                    if (entry.serverId)
                        closeServerId(*entry.serverId);
                    m_entries.remove(request.identifier);
                    return;
                }
                // The queued request is taken out first because post() works on this same entry;
                // with inFlight already false it sends rather than queues.
                if (entry.next) {
                    Pending next = std::move(*entry.next);
                    entry.next.reset();
                    post(std::move(next.request), std::move(next.completion));
                    return;
                }
                // A first post that failed leaves nothing on the server, so its entry goes too.
                // After a failed repost the entry stays with its earlier id.
                if (!entry.serverId)
                    m_entries.remove(request.identifier);
            });
}

// Drops the record before asking, so the server's NotificationClosed for this id no longer passes
// accepts(). The entry in m_entries is left for the caller to remove.
void LinuxSystemNotifications::closeServerId(uint id)
{
    m_posted.remove(id);
    m_options.connection.asyncCall(call(QStringLiteral("CloseNotification"), {id}));
}

void LinuxSystemNotifications::removeDelivered(const QStringList &identifiers)
{
    for (const QString &identifier : identifiers) {
        auto found = m_entries.find(identifier);
        if (found == m_entries.end())
            continue;
        // Without an id there may be nothing to close yet, so the entry stays, marked for closing.
        // Content queued behind the call is dropped and reported as skipped.
        if (found->inFlight) {
            if (found->next && found->next->completion)
                found->next->completion(NotificationAddResult::skipped());
            found->next.reset();
            found->closeWhenPosted = true;
            continue;
        }
        if (found->serverId)
            closeServerId(*found->serverId);
        m_entries.erase(found);
    }
}

// A post still waiting for its answer already counts as delivered, unless its removal has been
// asked for.
bool LinuxSystemNotifications::isDelivered(const QString &identifier) const
{
    const auto found = m_entries.constFind(identifier);
    return found != m_entries.constEnd() && !found->closeWhenPosted && (found->inFlight || found->serverId);
}

// An empty owner never matches, so a message without a sender name cannot pass by comparing equal
// to it.
bool LinuxSystemNotifications::accepts(uint id, const QDBusMessage &message) const
{
    const auto posted = m_posted.constFind(id);
    return posted != m_posted.constEnd() && !posted->owner.isEmpty() && message.service() == posted->owner;
}

void LinuxSystemNotifications::forget(uint id)
{
    const auto posted = m_posted.constFind(id);
    if (posted == m_posted.constEnd())
        return;
    const auto entry = m_entries.find(posted->identifier);
    // An entry in flight must survive: the answer's handler needs it to report completion and send
    // queued content. An entry that has moved on to another id is kept as well.
    if (entry != m_entries.end() && entry->serverId == id && !entry->inFlight)
        m_entries.erase(entry);
    m_posted.remove(id);
}

void LinuxSystemNotifications::onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message)
{
    if (!accepts(id, message))
        return;
    // Copied first: the handler may close this very notification.
    const NotificationResponse response{actionKey, m_posted.value(id).userInfo};
    if (m_responseHandler)
        m_responseHandler(response);
}

// Once the entry is gone, the next add() for that identifier posts a new notification instead of
// replacing the closed one.
void LinuxSystemNotifications::onNotificationClosed(uint id, uint, const QDBusMessage &message)
{
    if (accepts(id, message))
        forget(id);
}

void LinuxSystemNotifications::onOwnerChanged(const QString &, const QString &oldOwner, const QString &)
{
    // Ids belong to the server that handed them out; a new owner starts afresh.
    QList<uint> gone;
    for (auto it = m_posted.cbegin(); it != m_posted.cend(); ++it) {
        if (it->owner == oldOwner)
            gone.append(it.key());
    }
    // Done after the loop above, since forget() removes from the hash that loop walks.
    for (uint id : gone)
        forget(id);
    // Makes the next add() ask the new server instead of relying on the old one's answer.
    m_capabilitiesKnown = false;
}

} // namespace quellix::platform
