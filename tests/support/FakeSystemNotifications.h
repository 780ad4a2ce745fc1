#pragma once

#include "platform/SystemNotifications.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace quellix::test {

// Records what the app posts and removes; installs itself as the process-wide service for
// its lifetime. `respond()` plays a click or a button.
class FakeSystemNotifications : public platform::SystemNotifications {
public:
    FakeSystemNotifications();
    ~FakeSystemNotifications() override;

    void setCategories(const QList<platform::NotificationCategory> &list) override { categories = list; }
    QFuture<bool> authorizationStatus() override;
    void add(const platform::NotificationRequest &request,
             std::function<void(platform::NotificationAddResult)> completion) override;
    void removeDelivered(const QStringList &identifiers) override;
    bool isDelivered(const QString &identifier) const override { return shown.contains(identifier); }
    void setResponseHandler(std::function<void(const platform::NotificationResponse &)> handler) override
    {
        responseHandler = std::move(handler);
    }

    void respond(const QString &actionIdentifier, const QVariantMap &userInfo);
    // The user or the server closes a shown notification: it is gone, and nothing is answered.
    void close(const QString &identifier) { shown.remove(identifier); }
    // The buttons a request shows, by its category.
    QStringList actionIdentifiers(const platform::NotificationRequest &request) const;

    bool authorized = true;
    int authorizationRequests = 0;
    platform::NotificationAddResult nextResult = platform::NotificationAddResult::posted();
    QList<platform::NotificationCategory> categories;
    QList<platform::NotificationRequest> added;
    QStringList removed;
    QHash<QString, platform::NotificationRequest> shown; // by identifier: replaced by a repost
    std::function<void(const platform::NotificationResponse &)> responseHandler;
};

} // namespace quellix::test
