/*
 * Drives the incident detail screen through its load cycle against a fake repository and a real
 * store. A view for "i1" is made with or without a held incident, shown, and then watched with
 * waitUntil while the load answers, fails or is retried. The view model is also used without a
 * view, to check what a load writes back to the store and that overlapping loads share one tool
 * run. The closing case grabs the drawn content and looks at its pixels to find the edge where the
 * text starts.
 */
#include "FakeIncidentRepository.h"
#include "ViewFixtures.h"
#include "core/CLIClientError.h"
#include "core/CLIIncidentRepository.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "state/IncidentState.h"
#include "support/AwaitTask.h"
#include "support/InMemoryIdentitySource.h"
#include "support/StandinScenario.h"
#include "design/ExpandableText.h"
#include "design/StyledLabel.h"
#include "views/IncidentContentView.h"
#include "views/IncidentDetailView.h"
#include "views/IncidentDetailViewModel.h"
#include "views/IntegrationStateSource.h"
#include "views/ScreenErrorState.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using Screen = IncidentDetailView::Screen;

namespace {

const IncidentStatus active = makeStatus("st-active", "Active", "active");

// Counts the refresh requests, so a test can tell that showing the view asks for one and not for
// several.
class CountingIntegrationState final : public IntegrationStateSource {
public:
    int refreshes = 0;
    void refresh() override { ++refreshes; }
};

// Events default to an empty list, so just the case that compares the stored events has to pass
// some. The list is taken by value and moved into the response.
AppStateResponse withIncident(const Incident &incident, QList<Event> events = {})
{
    AppStateResponse response;
    response.incident = incident;
    response.events = std::move(events);
    return response;
}

class DetailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The profile is in place before the store is configured, so configuring already sees a
        // signed-in user.
        identity.source().setProfile(InMemoryIdentitySource::identityProfile("user-1", "org-1", "acme"));
        state->configure(repository, {});
    }

    // With nullopt for initial nothing is held and the view begins on its loading screen; with an
    // incident it begins on the content. The native flag picks the look: true for the tests that
    // read the nativeTitle, nativeSubtitle and nativeDescription labels, false for the one that
    // reads islandContent. Views made in one test share the fixture's repository, so its call
    // count adds up across them.
    std::unique_ptr<IncidentDetailView> makeView(std::optional<Incident> initial, bool native = false)
    {
        auto view = std::make_unique<IncidentDetailView>("i1", initial, repository, state, integration, native);
        view->resize(380, 400);
        return view;
    }

    // Declared first, so it is constructed before the store and the repository and destroyed after
    // the fixture lets go of them.
    ScopedIdentitySource identity;
    std::shared_ptr<FakeIncidentRepository> repository = std::make_shared<FakeIncidentRepository>();
    std::shared_ptr<IncidentState> state = std::make_shared<IncidentState>();
    std::shared_ptr<CountingIntegrationState> integration = std::make_shared<CountingIntegrationState>();
};

} // namespace

// An incident outranks both flags: even with loading and error set, the answer is content. Without
// an incident, loading or error alone selects its own screen, and no flag at all gives nothing.
TEST(IncidentDetailScreen, ChoiceFollowsThePublishedValues)
{
    struct Case {
        bool loading, error, incident;
        Screen expected;
    };
    const Case cases[] = {
        {true, false, false, Screen::loading},   {false, true, false, Screen::error},
        {true, true, true, Screen::content},     {false, true, true, Screen::content},
        {false, false, false, Screen::nothing},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IncidentDetailView::chooseScreen(c.loading, c.error, c.incident), c.expected);
}

TEST_F(DetailTest, LoadingThenErrorThenRetryThenContent)
{
    bool fail = true;
    // The flag is captured by reference, so flipping it later changes what the next call answers
    // without installing a new callback.
    repository->appState = [&](const QString &) {
        if (fail)
            throw CLIClientError::unavailable("app-state-json");
        return withIncident(makeIncident("i1", active, "Database down"));
    };
    auto view = makeView(std::nullopt);
    view->show();
    EXPECT_EQ(integration->refreshes, 1);
    // Checked before the event loop has run again, so the loading screen has to be there as soon
    // as the view is shown.
    EXPECT_EQ(view->screen(), Screen::loading);
    EXPECT_TRUE(view->loadingLabel()->isVisible());
    EXPECT_EQ(view->loadingLabel()->text(), "Loading incident details...");

    ASSERT_TRUE(waitUntil([&] { return view->screen() == Screen::error; }));
    EXPECT_EQ(view->errorView()->title(), "We couldn't load the incident details");
    // The expected text is derived from an equal error, so this check follows the wording of
    // describeException instead of repeating it.
    const QString expectedMessage = describeException(CLIClientError::unavailable("app-state-json"));
    EXPECT_EQ(view->errorView()->message(), expectedMessage);

    // Cleared before the click, because the retry may ask the repository as soon as it starts.
    fail = false;
    view->errorView()->retryButton()->click();
    EXPECT_EQ(view->screen(), Screen::loading);  // the retry clears the error first
    ASSERT_TRUE(waitUntil([&] { return view->screen() == Screen::content; }));
    EXPECT_EQ(view->islandContent()->nameLabel()->text(), "Database down");
    // One failed load and one retry make two calls; a third would mean that showing or retrying
    // started an extra load.
    EXPECT_EQ(repository->appStateCalls, 2);
}

TEST_F(DetailTest, HeldIncidentIsNeverHiddenByAFailedOrEmptyRefresh)
{
    // The two answers differ in the flag they leave behind: a rate-limited failure leaves hasError
    // false, while an answer without an incident sets it. The screen stays on the content in both
    // cases, because a held incident outranks the error flag.
    struct Case {
        const char *name;
        std::function<AppStateResponse(const QString &)> answer;
        bool hasError;
    };
    const Case cases[] = {
        {"failed", [](const QString &) -> AppStateResponse { throw CLIClientError::rateLimited("app-state-json"); },
         false},
        {"empty", [](const QString &) { return AppStateResponse{}; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        repository->appState = c.answer;
        // The repository outlives each turn of the loop, so calls are counted from here: the first
        // case waits for call 1, the second for call 2.
        const int before = repository->appStateCalls;
        const Incident held = makeIncident("i1", active, "Held");
        auto view = makeView(held, true);
        view->show();
        EXPECT_EQ(view->screen(), Screen::content);
        // The call count rises when the repository is asked, not when its answer has been handled.
        // Waiting for isFetching to drop as well makes sure the checks below see the result of the
        // refresh.
        ASSERT_TRUE(waitUntil([&] { return repository->appStateCalls == before + 1 && !view->viewModel()->isFetching(); }));
        EXPECT_EQ(view->screen(), Screen::content);
        EXPECT_EQ(view->nativeTitle()->text(), "Held");
        EXPECT_EQ(view->viewModel()->hasError(), c.hasError);
        EXPECT_FALSE(view->viewModel()->isLoading());
    }
}

// A load hands its result to the store when the loaded incident is the one pinned there. The
// pinned copy starts as "Stale" with no events and ends as "Fresh" with one.
TEST_F(DetailTest, FreshCopyOfThePinnedIncidentReachesTheStore)
{
    const Event event = makeEvent("incident_update", {}, "E7");
    repository->appState = [&](const QString &) {
        return withIncident(makeIncident("i1", active, "Fresh"), {event});
    };
    state->setPinnedIncident(makeIncident("i1", active, "Stale"), QList<Event>{}, false);
    // No view is needed here: the model is created and its load awaited directly, so the result
    // has been applied by the time the store is read.
    auto model = IncidentDetailViewModel::create("i1", std::nullopt, repository, state);
    awaitTask(model->loadIncidentDetails());
    ASSERT_TRUE(state->pinnedIncident().has_value());
    EXPECT_EQ(state->pinnedIncident()->name, "Fresh");
    ASSERT_TRUE(state->pinnedIncidentEvents().has_value());
    EXPECT_EQ(state->pinnedIncidentEvents()->size(), 1);

    // Pinned to another incident: the store is left alone.
    state->setPinnedIncident(makeIncident("other", active, "Other"), QList<Event>{}, false);
    awaitTask(model->loadIncidentDetails());
    EXPECT_EQ(state->pinnedIncident()->id, "other");
}

TEST_F(DetailTest, ScreenGoneBeforeTheLoadEndsDropsTheResultSafely)
{
    repository->appState = [&](const QString &) { return withIncident(makeIncident("i1", active, "Late")); };
    // The closed gate holds the answer back, so the load is still running when the view is
    // destroyed.
    repository->appStateGate.isOpen = false;
    auto view = makeView(std::nullopt);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return repository->appStateCalls == 1; }));
    // A weak pointer watches the model without owning it; a shared one would keep it alive and the
    // last wait could not succeed.
    std::weak_ptr<IncidentDetailViewModel> model = view->viewModel();
    view.reset();
    EXPECT_FALSE(model.expired());  // kept alive by the running load
    repository->appStateGate.open();
    // Once the gate opens, the load ends and gives up the last reference. An expired pointer shows
    // that nothing else was holding the model.
    ASSERT_TRUE(waitUntil([&] { return model.expired(); }));
}

TEST(IncidentDetailStandin, TwoConcurrentLoadsMakeOneToolRun)
{
    StandinScenario scenario;
    ScopedIdentitySource identity;
    // The repository below is made without a client, so the runner has to be given one first. This
    // client starts the scenario's executable as a real process.
    GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(StandinScenario::executable()));
    // The 150 ms delay keeps the first run busy while the second load is requested; an immediate
    // answer could let the two run one after the other.
    scenario.set("app-state-json",
                 {.stdoutBytes = R"({"incident":{"id":"i1","external_id":7,"name":"Database down","reference":"INC-7",
                   "visibility":"public","status_category":"active",
                   "incident_status":{"id":"st-active","name":"Active","category":"active","rank":2}},"events":[]})",
                  .delay = std::chrono::milliseconds(150)});
    auto state = std::make_shared<IncidentState>();
    auto repository = std::make_shared<CLIIncidentRepository>();
    auto model = IncidentDetailViewModel::create("i1", std::nullopt, repository, state);
    auto first = model->loadIncidentDetails();
    auto second = model->loadIncidentDetails();  // dropped: a load is running
    // The second task is awaited first on purpose: it ends while the first still runs, so
    // isLoading must still be true on the next line.
    awaitTask(std::move(second));
    EXPECT_TRUE(model->isLoading());
    awaitTask(std::move(first));
    EXPECT_FALSE(model->isLoading());
    ASSERT_TRUE(model->incident().has_value());
    EXPECT_EQ(model->incident()->name, "Database down");
    EXPECT_EQ(scenario.calls("app-state-json").size(), 1);
    // mid(1) skips the first argument and compares the rest.
    EXPECT_EQ(scenario.calls("app-state-json").first().args.mid(1), (QStringList{"--incident-id", "i1"}));
    // Takes the client out of the runner again, so tests that run later in this process do not
    // find it there.
    GoCommandRunner::bootstrap(nullptr);
}

TEST_F(DetailTest, NativeSubtitleNamesTheLeadOrSaysThereIsNone)
{
    repository->appState = [](const QString &) -> AppStateResponse { throw CLIClientError::unavailable("x"); };
    Incident incident = makeIncident("i1", active, "Name");
    // Neither view of this test is shown. The labels are read right after construction, so they
    // come from the incident passed in and not from a load.
    auto view = makeView(incident, true);
    EXPECT_TRUE(view->nativeSubtitle()->text().contains("No incident lead"));
    EXPECT_EQ(view->nativeDescription()->text(), "No description provided");

    IncidentRoleAssignment lead;
    lead.role.roleType = "lead";
    // The assignee is an optional and needs a value before its name can be written through the
    // arrow.
    lead.assignee = IncidentUser{};
    lead.assignee->name = "Ada <b>Lovelace</b>";
    incident.incidentRoleAssignments = QList<IncidentRoleAssignment>{lead};
    incident.metaSummary = "Plain *summary*";
    // makeView takes its incident by value, so the edits above did not reach the first view and a
    // second one is needed.
    auto withLead = makeView(incident, true);
    EXPECT_TRUE(withLead->nativeSubtitle()->text().contains("Ada &lt;b&gt;Lovelace&lt;/b&gt;"));  // escaped
    EXPECT_EQ(withLead->nativeDescription()->text(), "Plain *summary*");  // verbatim
}

namespace {

// The leftmost and rightmost columns of `area` where `image` differs from `background`.
std::pair<int, int> inkSpan(const QImage &image, const QRect &area, const QColor &background)
{
    // The start values are crossed, so an area without ink returns left greater than right, which
    // the caller checks for. For columns 0 to 99 that result is {100, -1}.
    int left = area.right() + 1;
    int right = area.left() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up, which leaves faint shades out. On black,
            // a grey of 20 per channel sums to 60 and does not count, while 21 per channel sums to
            // 63 and does.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue()) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

} // namespace

TEST(IncidentContentText, RightToLeftTextsStartAtTheRightEdgeLikeTheirTitle)
{
    // A Hebrew incident: its name and its description both start at the right edge, as the
    // menu-bar panel's plain labels do; a left-to-right text stays on the left.
    const struct {
        const char *name;
        QString title;
        QString summary;
        bool rightToLeft;
    } cases[] = {
        {"Hebrew", QStringLiteral("תקלה במסד הנתונים"), QStringLiteral("השירות לא מגיב מאז הפריסה האחרונה"), true},
        {"English", QStringLiteral("Database down"), QStringLiteral("The service stopped answering"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget frame;
        frame.setAutoFillBackground(true);
        QPalette palette = frame.palette();
        // Must match the background given to inkSpan; with another window colour the whole area
        // would count as ink.
        palette.setColor(QPalette::Window, Qt::black);
        frame.setPalette(palette);
        // The layout belongs to the frame, and adding the content makes it a child of the frame
        // too, so both go away with the frame at the end of each turn. Zero margins let the
        // content span the full width.
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *content = new IncidentContentView;
        layout->addWidget(content);
        Incident incident = makeIncident("i1", active, c.title);
        incident.metaSummary = c.summary;
        content->setIncident(incident);
        frame.resize(490, 200);
        frame.show();
        // Lets pending layout and paint work finish, so the label positions read below match the
        // grabbed picture.
        QApplication::processEvents();
        const QImage shot = frame.grab().toImage();
        // The picture is there to be looked at. The result of save is not checked, so a folder
        // that does not exist does not fail the test.
        shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/incident-content-") +
                  QString::fromLatin1(c.name).toLower() + QStringLiteral(".png"));
        for (QWidget *text : {static_cast<QWidget *>(content->nameLabel()), static_cast<QWidget *>(content->description())}) {
            // The area is mapped to the frame because the picture shows the frame. Its height is
            // cut to 20 pixels, which limits the measurement to the top of a text that wraps.
            const QRect area(text->mapTo(&frame, QPoint(0, 0)), QSize(text->width(), std::min(text->height(), 20)));
            const auto [left, right] = inkSpan(shot, area, Qt::black);
            ASSERT_LE(left, right) << "nothing drawn";
            // Two checks are needed per direction: ink within 6 pixels of the starting edge, and
            // more than 100 columns free at the other. A text that filled the whole width would
            // pass the first check alone.
            if (c.rightToLeft) {
                EXPECT_GE(right, area.right() - 6);
                EXPECT_GT(left, area.left() + 100);
            } else {
                EXPECT_LE(left, area.left() + 6);
                EXPECT_LT(right, area.right() - 100);
            }
        }
    }
}
