#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace quellix::platform {

// One button of a notification.
struct NotificationAction {
    QString identifier;
    QString title;
    bool foreground = false; // brings the app to the front when chosen

    bool operator==(const NotificationAction &) const = default;
};

// A named set of buttons; a request names its category.
struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;

    bool operator==(const NotificationCategory &) const = default;
};

// One notification to show at once. A request whose identifier is already shown replaces it.
struct NotificationRequest {
    QString identifier;
    QString categoryIdentifier;
    QString title;
    std::optional<QString> subtitle;
    QString body;
    bool timeSensitive = false;
    QVariantMap userInfo; // kept on our side and handed back with the user's response

    bool operator==(const NotificationRequest &) const = default;
};

// The user chose a button, or clicked the body (actionIdentifier == defaultActionIdentifier()).
struct NotificationResponse {
    QString actionIdentifier;
    QVariantMap userInfo;

    bool operator==(const NotificationResponse &) const = default;
};

// How one add() ended.
struct NotificationAddResult {
    enum class Status { posted, skipped, failed };
    Status status = Status::posted;
    QString errorDescription; // for failed

    static NotificationAddResult posted() { return {Status::posted, {}}; }
    static NotificationAddResult skipped() { return {Status::skipped, {}}; }
    static NotificationAddResult failed(QString description) { return {Status::failed, std::move(description)}; }
};

// The desktop's notification service. Main thread only; callbacks run on the main thread.
class SystemNotifications {
public:
    virtual ~SystemNotifications() = default;

    // The identifier a response carries for a click on the notification's body.
    static QString defaultActionIdentifier() { return QStringLiteral("default"); }

    // Replaces the registered categories.
    virtual void setCategories(const QList<NotificationCategory> &categories) = 0;
    // Whether the app may notify with buttons now. Never fails: an unreachable service reads false.
    virtual QFuture<bool> authorizationStatus() = 0;
    // Posts or replaces a notification. Skipped (not failed) while the service cannot show one.
    virtual void add(const NotificationRequest &request, std::function<void(NotificationAddResult)> completion) = 0;
    // Removes shown notifications by request identifier; unknown identifiers are ignored.
    virtual void removeDelivered(const QStringList &identifiers) = 0;
    // The notification is being posted, or posted and not closed since (by the user, the
    // server or removeDelivered): the user can still act on it.
    virtual bool isDelivered(const QString &identifier) const = 0;

    // Receives every response; the newest setter wins.
    virtual void setResponseHandler(std::function<void(const NotificationResponse &)> handler) = 0;

    static SystemNotifications &instance();
    static void setInstance(SystemNotifications *replacement);
};

} // namespace quellix::platform
