// Renders the list, a detail and a prompt into PNG files under <build>/tests/views/screenshots
// for a person to look at (run under Xvfb with QT_QPA_PLATFORM=xcb to use a real X server).
// Each image must show more than its background.

#include "FakeIncidentRepository.h"
#include "base/LoggerFactory.h"
#include "ViewFixtures.h"
#include "core/EscalationService.h"
#include "state/IncidentState.h"
#include "support/AwaitTask.h"
#include "support/InMemoryIdentitySource.h"
#include "support/ManualTimerSource.h"
#include "views/EscalationPromptView.h"
#include "views/EventExpandedView.h"
#include "views/HypothesisExpandedView.h"
#include "views/IncidentDetailView.h"
#include "views/IncidentSearchBar.h"
#include "views/IncidentsListView.h"
#include "views/ViewStyle.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;

namespace {

// The island's black panel around a screen.
std::unique_ptr<QWidget> host(QWidget *screen, QSize size, bool native)
{
    // The layout makes the screen a child of the frame, so the returned pointer owns both. Callers
    // pass a screen made with new and must neither delete it nor use it after the frame is gone.
    auto frame = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(frame.get());
    // The margins narrow the screen: a 420 wide island frame leaves 420 - 28 = 392, a 380 wide
    // native one 380 - 12 = 368. They also keep the top-left corner free of content, and save()
    // relies on that corner for the background colour.
    layout->setContentsMargins(native ? 6 : 14, 8, native ? 6 : 14, 8);
    layout->addWidget(screen);
    frame->setAutoFillBackground(true);
    QPalette p = frame->palette();
    // The native look keeps the palette the frame started with, so its background follows the
    // platform.
    if (!native)
        p.setColor(QPalette::Window, ViewStyle::color(ViewStyle::Token::islandBackground));
    frame->setPalette(p);
    frame->resize(size);
    return frame;
}

// Writes the widget's image and returns how many pixels differ from its top-left corner.
int save(QWidget &widget, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QImage image = widget.grab().toImage();
    // An EXPECT rather than an ASSERT, which could not be used in a function that returns a value.
    // After a failed write the count is still returned.
    EXPECT_TRUE(image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    const QRgb background = image.pixel(0, 0);
    int differing = 0;
    // Looks at every second pixel in both directions, so about a quarter of the image. A 420 x 440
    // frame at a pixel ratio of 1 gives 210 x 220 = 46200 samples, of which the callers want more
    // than 500 to differ.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            differing += image.pixel(x, y) != background;
    return differing;
}

// Works on its own copy and hands it back, so the incident passed in stays as it was. The role and
// the type replace whatever the copy held before.
Incident withDetails(Incident incident, const QString &summary, const QString &lead)
{
    incident.metaSummary = summary;
    IncidentRoleAssignment assignment;
    assignment.role.roleType = "lead";
    assignment.assignee = IncidentUser{};
    assignment.assignee->name = lead;
    incident.incidentRoleAssignments = QList<IncidentRoleAssignment>{assignment};
    IncidentType type;
    type.name = "Platform";
    incident.incidentType = type;
    return incident;
}

} // namespace

// One test renders all the images, because the blocks share the repository, the state and the
// pinned incident. The order matters: the second list needs the search of the first one undone.
// Image checks use EXPECT, so a poor picture does not keep the later ones from being written.
TEST(Screenshots, ListDetailPromptAndCards)
{
    ScopedIdentitySource identity;
    identity.source().setProfile(InMemoryIdentitySource::identityProfile("user-1", "org-1", "acme"));
    const IncidentStatus triage = makeStatus("st-triage", "Triage", "triage");
    const IncidentStatus active = makeStatus("st-active", "Investigating", "active");
    const IncidentStatus monitoring = makeStatus("st-mon", "Monitoring", "post-incident");
    auto repository = std::make_shared<FakeIncidentRepository>();
    repository->byStatus.availableStatuses = QList<IncidentStatus>{triage, active, monitoring};
    // An empty cursor marks a page with nothing after it. The active status below gets cursor "c1"
    // and a total of 12 with three incidents loaded, so its section has more to fetch.
    auto pageOf = [](QList<Incident> incidents, std::optional<QString> cursor, qint64 total) {
        IncidentsPage p;
        p.incidents = std::move(incidents);
        p.nextCursor = cursor;
        p.totalCount = total;
        return p;
    };
    repository->byStatus.pages.insert(triage.id, pageOf({makeIncident("31", triage, "Elevated 5xx on checkout API", 3)}, {}, 1));
    repository->byStatus.pages.insert(
        active.id, pageOf({makeIncident("28", active, "Database failover in eu-west-1", 4),
                           makeIncident("27", active, "Search results missing for some tenants", 2),
                           makeIncident("25", active, "Webhook deliveries delayed by up to 10 minutes, affecting all customers on the legacy plan", 1)},
                          QString("c1"), 12));
    repository->byStatus.pages.insert(monitoring.id, pageOf({makeIncident("22", monitoring, "Login emails slow")}, {}, 1));
    auto state = std::make_shared<IncidentState>();
    state->configure(repository, {});
    const Incident pinned = withDetails(makeIncident("30", active, "Payments failing for card transactions", 4),
                                        "Card payments fail with **timeouts** at the processor.\n- Retries are queued\n- Status page updated",
                                        "Ada Lovelace");
    // Incident "30" is in none of the pages above, so it reaches the list through the pin alone.
    // The same object later serves the detail, the linked prompt and the cards.
    state->setPinnedIncident(pinned, QList<Event>{}, false);
    auto timers = std::make_shared<ManualTimerSource>();

    {  // The island's list with a search.
        // The frame owns the list through host(), so this pointer is good until the block ends.
        auto *list = new IncidentsListView(state, false, timers);
        auto frame = host(list, {420, 440}, false);
        frame->show();
        // The first fetch must be finished before the query is set; otherwise its loading could
        // not be told apart from that of the search.
        ASSERT_TRUE(waitUntil([&] { return !list->isAwaitingFirstFetch() && !state->isLoadingIncidents(); }));
        state->setSearchQuery("fail");
        timers->advance(300ms);
        // Two recorded queries in all: one from the first fetch, one from the search. Checking the
        // count as well as the loading flag keeps the wait from ending before the search has
        // begun.
        ASSERT_TRUE(waitUntil([&] { return repository->byStatusQueries.size() == 2 && !state->isLoadingIncidents(); }));
        // The condition never holds, so this waits the full 50 ms to let the view settle before it
        // is grabbed. The result is dropped on purpose; the same line precedes the other pictures.
        waitUntil([] { return false; }, 50ms);
        EXPECT_GT(save(*frame, "incident-list-island"), 500);
    }
    {  // The menu bar's list.
        // The state outlives the first list and still holds "fail", which would filter this one
        // too.
        state->setSearchQuery("");
        auto *list = new IncidentsListView(state, true, timers);
        auto frame = host(list, {380, 420}, true);
        frame->show();
        ASSERT_TRUE(waitUntil([&] { return !list->isAwaitingFirstFetch() && !state->isLoadingIncidents(); }));
        waitUntil([] { return false; }, 50ms);
        EXPECT_GT(save(*frame, "incident-list-menubar"), 500);
    }
    // Answers with the pinned incident whatever id is asked for. It is set before the detail views
    // exist, so a lookup they make on opening finds it.
    repository->appState = [&](const QString &) {
        AppStateResponse response;
        response.incident = pinned;
        return response;
    };
    for (bool native : {false, true}) {
        auto *detail = new IncidentDetailView("30", pinned, repository, state, nullptr, native);
        auto frame = host(detail, {400, 260}, native);
        frame->show();
        waitUntil([] { return false; }, 50ms);
        EXPECT_GT(save(*frame, native ? "incident-detail-menubar" : "incident-detail-island"), 500);
    }
    {
        Escalation escalation;
        escalation.id = "esc-1";
        escalation.title = "Checkout latency above threshold";
        escalation.canAcknowledge = true;
        escalation.incidentId = "30";
        // With an incident and canAcknowledge set, escalationPromptButtons gives unavailable and
        // ackAndPinSplit for this escalation.
        escalation.incident = pinned;
        CreatorUser user;
        user.name = "Grace Hopper";
        escalation.creator.user = user;
        auto service = EscalationService::create(std::make_shared<CLIEscalationRepository>(), timers);
        auto *prompt = new EscalationPromptView(escalation, service);
        auto frame = host(prompt, {420, 300}, false);
        frame->show();
        waitUntil([] { return false; }, 50ms);
        EXPECT_GT(save(*frame, "escalation-prompt-linked"), 500);

        Escalation plain = escalation;
        // The copy keeps canAcknowledge but loses its incident and gains a permalink, so
        // escalationPromptButtons gives unavailable, openInBrowser and acknowledge. The first
        // prompt holds its own escalation and is not the one changed here.
        plain.incident.reset();
        plain.incidentId.reset();
        plain.permalink = "https://app.example.com/escalations/1";
        plain.description = "p95 latency on /checkout exceeded 2s for 5 minutes. Runbook: check the payment gateway "
                            "dashboards, then the database connection pool. Escalate to the payments team if it persists.";
        EscalationPriority priority;
        priority.name = "Urgent";
        plain.priority = priority;
        plain.escalationPathName = "Payments primary";
        // Three entries make pagingBadgeText return "+2 paging".
        plain.currentlyPaging = QStringList{"a", "b", "c"};
        // Clears the user copied from the first escalation, so this one has no creator name.
        plain.creator = {};
        auto *prompt2 = new EscalationPromptView(plain, service);
        auto frame2 = host(prompt2, {420, 300}, false);
        frame2->show();
        waitUntil([] { return false; }, 50ms);
        EXPECT_GT(save(*frame2, "escalation-prompt-plain"), 500);
    }
    {
        // As with other event content, the fields sit under a key that repeats the event type. The
        // body mixes a sentence with "- " lines, so the card has both text and list items to lay
        // out.
        const Event hypothesis = makeEvent(
            "investigation_hypothesis_update",
            QJsonObject{{"investigation_hypothesis_update",
                         QJsonObject{{"summaryVersionId", "v1"}, {"delta", "d"}, {"header", "Connection pool exhausted"},
                                     {"body", "The pool hit its limit at 10:02.\n- New connections time out\n- Retries amplify load"}}}});
        auto *card = new HypothesisExpandedView(hypothesis, pinned);
        auto frame = host(card, {420, 200}, false);
        frame->show();
        waitUntil([] { return false; }, 50ms);
        EXPECT_GT(save(*frame, "hypothesis-card"), 500);

        const Event update = makeEvent(
            "incident_update",
            QJsonObject{{"incident_update", QJsonObject{{"updater", QJsonObject{{"user", QJsonObject{{"name", "Ada"}}}}},
                                                        {"message", "Rolled back the payment gateway deploy."}}}});
        auto *eventCard = new EventExpandedView(update, pinned, LoggerFactory::logger("test"));
        auto eventFrame = host(eventCard, {420, 200}, false);
        eventFrame->show();
        waitUntil([] { return false; }, 50ms);
        EXPECT_GT(save(*eventFrame, "event-card"), 500);
        // Narrow: the footer's caption wraps instead of being cut.
        auto *narrowCard = new HypothesisExpandedView(hypothesis, pinned);
        // The margins leave the card 240 - 28 = 212 pixels, against 392 in the wide frame, and the
        // extra height makes room for the wrapped lines. The pixel count cannot tell wrapping from
        // cutting, so that takes a look at the image.
        auto narrowFrame = host(narrowCard, {240, 260}, false);
        narrowFrame->show();
        waitUntil([] { return false; }, 50ms);
        EXPECT_GT(save(*narrowFrame, "hypothesis-card-narrow"), 500);
    }
}
