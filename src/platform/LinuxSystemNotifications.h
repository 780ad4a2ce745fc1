#pragma once

#include "platform/SystemNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QStringList>

class QDBusServiceWatcher;

namespace quellix::platform {

// SystemNotifications over the desktop's "org.freedesktop.Notifications" service.
//
// The server's capabilities decide: without a server on the bus, or one that offers no
// "actions", the app is not authorised and add() is skipped. A category becomes the list of
// action keys of each notification, with "default" for a click on the body. A request
// identifier maps to the server's id, so a repost replaces and removeDelivered() closes.
// Time-sensitive requests are critical urgency; the subtitle becomes the first line of the
// body (escaped when the server reads markup); user info stays here, keyed by the server's id.
//
// ActionInvoked and NotificationClosed are accepted only from the connection that owns the
// bus name and answered the Notify call, and only for ids posted here and not closed since:
// any other client on the bus could otherwise answer a page. A notification the server closed
// (the user closed it, it expired, the server went away) is no longer delivered.
class LinuxSystemNotifications final : public QObject, public SystemNotifications {
    Q_OBJECT

public:
    struct Options {
        QDBusConnection connection = QDBusConnection::sessionBus();
        // Whether a call may start a D-Bus-activatable server that is not running.
        bool autoStartService = true;
        QString appName = QStringLiteral("Quellix");
    };

    static constexpr const char *service = "org.freedesktop.Notifications";
    static constexpr const char *path = "/org/freedesktop/Notifications";
    static constexpr const char *interface = "org.freedesktop.Notifications";

    LinuxSystemNotifications();
    explicit LinuxSystemNotifications(Options options);
    ~LinuxSystemNotifications() override;

    void setCategories(const QList<NotificationCategory> &categories) override;
    QFuture<bool> authorizationStatus() override;
    void add(const NotificationRequest &request, std::function<void(NotificationAddResult)> completion) override;
    void removeDelivered(const QStringList &identifiers) override;
    bool isDelivered(const QString &identifier) const override;
    void setResponseHandler(std::function<void(const NotificationResponse &)> handler) override;

    // The D-Bus argument list of a request: action keys and labels, flattened.
    QStringList actionsFor(const NotificationRequest &request) const;
    // The body text sent for a request.
    static QString bodyFor(const NotificationRequest &request, bool markup);
    // `text` as a D-Bus string can carry it: NUL (which would end the string there) and
    // unpaired surrogates (not UTF-8) become U+FFFD.
    static QString busText(QString text);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage &message);
    void onOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    struct Pending {
        NotificationRequest request;
        std::function<void(NotificationAddResult)> completion;
    };
    // What one request identifier stands for on the server.
    struct Entry {
        std::optional<uint> serverId;
        QString owner;               // unique bus name of the server that gave serverId
        bool inFlight = false;       // a Notify call is waiting for its answer
        std::optional<Pending> next; // the newest content asked for while in flight
        bool closeWhenPosted = false;
    };
    // A notification this process posted and has not seen closed.
    struct Posted {
        QString identifier;
        QString owner;
        QVariantMap userInfo;
    };

    QDBusMessage call(const QString &method, const QVariantList &arguments) const;
    void queryCapabilities(std::function<void()> then);
    void post(NotificationRequest request, std::function<void(NotificationAddResult)> completion);
    void closeServerId(uint id);
    bool accepts(uint id, const QDBusMessage &message) const;
    void forget(uint id);

    Options m_options;
    QDBusServiceWatcher *m_watcher = nullptr;
    QHash<QString, NotificationCategory> m_categories;
    std::function<void(const NotificationResponse &)> m_responseHandler;

    bool m_capabilitiesKnown = false;
    bool m_authorized = false;
    bool m_bodyMarkup = false;
    bool m_queryInFlight = false;
    QList<std::function<void()>> m_afterQuery;

    QHash<QString, Entry> m_entries; // by request identifier
    QHash<uint, Posted> m_posted;    // by server id
};

} // namespace quellix::platform
