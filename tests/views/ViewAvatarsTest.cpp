/*
 * Checks that three views show a person's picture once it has loaded and a fallback until then.
 * The fixture gives the shared AvatarLoader a fetcher that records each URL and holds back its
 * callback, so the test decides when and how a request ends. One loop takes every view through the
 * same steps: loading, loaded, served from the cache, failed, and refused for plain http.
 */
#include "ViewFixtures.h"
#include "base/LoggerFactory.h"
#include "core/EscalationRepository.h"
#include "core/EscalationService.h"
#include "design/Avatar.h"
#include "support/ManualTimerSource.h"
#include "views/EscalationPromptView.h"
#include "views/EventExpandedView.h"
#include "views/IncidentContentView.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;

namespace {

// Pictures come from a fetcher the test answers; nothing goes to the network.
class ViewAvatarsTest : public ::testing::Test {
protected:
    // The loader is a single shared instance, so whatever an earlier test left in it is dropped
    // before the new fetcher goes in.
    void SetUp() override
    {
        AvatarLoader::instance().reset();
        AvatarLoader::instance().setFetcher([this](const QUrl &url, std::function<void(QImage)> done) {
            fetched << url.toString();
            pending << std::move(done);
        });
    }
    // The fetcher captures this, so it has to be removed before the fixture is destroyed.
    void TearDown() override
    {
        AvatarLoader::instance().setFetcher({});
        AvatarLoader::instance().reset();
    }
    // Ends every pending request, either with a green picture or with a null QImage, which stands
    // for a failed fetch.
    void answerAll(bool withPicture)
    {
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::green);
        // The list is emptied before the callbacks run, so a callback that starts another fetch
        // appends to pending without disturbing this loop.
        const auto answers = std::exchange(pending, {});
        for (const auto &done : answers)
            done(withPicture ? picture : QImage());
    }

    QStringList fetched;
    QList<std::function<void(QImage)>> pending;
};

Escalation pagedBy(const std::optional<QString> &avatarURL)
{
    Escalation escalation;
    escalation.id = "esc-1";
    escalation.title = "Checkout latency";
    CreatorUser user;
    user.name = "Ada";
    user.avatarURL = avatarURL;
    escalation.creator.user = user;
    return escalation;
}

// The nesting of incident_update, updater and user is what the decoder has to find, since the
// event is built from JSON and not field by field.
Event updateBy(const QString &avatarURL)
{
    return makeEvent("incident_update",
                     QJsonObject{{"incident_update", QJsonObject{{"updater", QJsonObject{{"user", QJsonObject{
                                                                                   {"name", "Ada"},
                                                                                   {"avatar_url", avatarURL}}}}}}}});
}

// Passing nullopt gives a lead without a picture. The event badge case relies on this, so that the
// updater's URL is the only one fetched.
Incident ledBy(const std::optional<QString> &avatarURL)
{
    Incident incident = makeIncident("i1", makeStatus("st-active", "Active"), "Checkout is slow");
    IncidentRoleAssignment assignment;
    assignment.role.roleType = "lead";
    assignment.assignee = IncidentUser{};
    assignment.assignee->name = "Ada";
    assignment.assignee->avatarURL = avatarURL;
    incident.incidentRoleAssignments = QList<IncidentRoleAssignment>{assignment};
    return incident;
}

} // namespace

TEST_F(ViewAvatarsTest, PicturesLoadThroughTheDesignSystemWithTheFallbackMeanwhile)
{
    auto service = EscalationService::create(std::make_shared<CLIEscalationRepository>(),
                                             std::make_shared<ManualTimerSource>());
    const QString https = "https://pics.example/ada.png";
    struct Case {
        const char *what;
        std::function<std::unique_ptr<QWidget>(const QString &url)> make;
        std::function<bool(QWidget *)> showsPicture;
    };
    // Only for views that contain an Avatar, as the pointer found is used directly.
    auto avatarShows = [](QWidget *w) { return w->findChild<Avatar *>()->showsPicture(); };
    const Case cases[] = {
        {"prompt source", [&](const QString &url) { return std::make_unique<EscalationPromptView>(pagedBy(url), service); },
         avatarShows},
        {"event badge",
         [](const QString &url) {
             return std::make_unique<EventExpandedView>(updateBy(url), ledBy(std::nullopt), LoggerFactory::logger("test"));
         },
         [](QWidget *w) {
             auto *avatar = w->findChild<Avatar *>();  // the badge's, shown for an event that uses the avatar
             // The view is never shown, so isVisible() would be false here; isVisibleTo() tells
             // whether the badge would appear if the view did.
             return avatar->isVisibleTo(w) && avatar->showsPicture();
         }},
        {"incident lead", [](const QString &url) {
             auto view = std::make_unique<IncidentContentView>();
             view->setIncident(ledBy(url));
             return view;
         },
         [](QWidget *w) { return !w->findChild<IncidentBadgesRow *>()->leadPicture().isNull(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases use the same URL, so without the reset the second one would find the picture
        // cached and fetch nothing.
        AvatarLoader::instance().reset();
        fetched.clear();
        auto loading = c.make(https);
        EXPECT_EQ(fetched, QStringList{https});
        EXPECT_FALSE(c.showsPicture(loading.get()));  // the fallback while it loads
        answerAll(true);
        EXPECT_TRUE(c.showsPicture(loading.get()));
        auto again = c.make(https);  // cached for the process
        // No answerAll() comes before this check, so the picture can only have come from the
        // loader's cache.
        EXPECT_TRUE(c.showsPicture(again.get()));

        auto failing = c.make("https://pics.example/missing.png");
        answerAll(false);
        EXPECT_FALSE(c.showsPicture(failing.get()));
        auto plain = c.make("http://pics.example/ada.png");  // never fetched: https only
        EXPECT_FALSE(c.showsPicture(plain.get()));
        // Four views but two requests: neither the cached picture nor the http URL reached the
        // fetcher.
        EXPECT_EQ(fetched, (QStringList{https, "https://pics.example/missing.png"}));
    }
}
