/*
 * Stands in for the system's notification service by keeping requests in memory and answering from
 * values the test sets. Construction and destruction switch the process-wide instance, so one fake
 * should live at a time.
 */
#include "support/FakeSystemNotifications.h"

namespace quellix::test {

FakeSystemNotifications::FakeSystemNotifications()
{
    platform::SystemNotifications::setInstance(this);
}

FakeSystemNotifications::~FakeSystemNotifications()
{
    platform::SystemNotifications::setInstance(nullptr);
}

QFuture<bool> FakeSystemNotifications::authorizationStatus()
{
    ++authorizationRequests;
    return QtFuture::makeReadyFuture(authorized);
}

void FakeSystemNotifications::add(const platform::NotificationRequest &request,
                                  std::function<void(platform::NotificationAddResult)> completion)
{
    added.append(request);
    // Every request is in `added`, but only one answered as posted counts as shown.
    if (nextResult.status == platform::NotificationAddResult::Status::posted)
        shown.insert(request.identifier, request);
    // The completion runs before add() returns, so callers see the answer synchronously.
    if (completion)
        completion(nextResult);
}

void FakeSystemNotifications::removeDelivered(const QStringList &identifiers)
{
    for (const QString &identifier : identifiers) {
        // Recorded even if the identifier was not shown.
        removed.append(identifier);
        shown.remove(identifier);
    }
}

void FakeSystemNotifications::respond(const QString &actionIdentifier, const QVariantMap &userInfo)
{
    if (responseHandler)
        responseHandler({actionIdentifier, userInfo});
}

QStringList FakeSystemNotifications::actionIdentifiers(const platform::NotificationRequest &request) const
{
    // The first category with the request's identifier decides; without a match the list is empty.
    for (const auto &category : categories) {
        if (category.identifier == request.categoryIdentifier) {
            QStringList ids;
            for (const auto &action : category.actions)
                ids.append(action.identifier);
            return ids;
        }
    }
    return {};
}

} // namespace quellix::test
