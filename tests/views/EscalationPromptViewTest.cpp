#include "ViewFixtures.h"
#include "core/EscalationRepository.h"
#include "core/EscalationService.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "support/AwaitTask.h"
#include "support/InMemoryIdentitySource.h"
#include "support/ManualTimerSource.h"
#include "support/StandinScenario.h"
#include "design/NoticeBannerView.h"
#include "views/EscalationPromptView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotimer.h>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using Button = EscalationPromptButton;

namespace {

// The two flags pick the button set under test: linked and canAck give the split button, linked
// alone gives a plain pin, canAck alone gives acknowledge, and neither goes with open in browser.
// A linked escalation gets both incidentId and incident, with the same id, so the two agree.
Escalation makeEscalation(bool linked, bool canAck, std::optional<QString> permalink = std::nullopt)
{
    Escalation escalation;
    escalation.id = "esc-1";
    escalation.title = "Checkout latency";
    escalation.canAcknowledge = canAck;
    escalation.permalink = permalink;
    if (linked) {
        escalation.incidentId = "inc-1";
        escalation.incident = makeIncident("inc-1", makeStatus("st-active", "Active"), "Checkout is slow", 3);
    }
    return escalation;
}

class PromptStandinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(StandinScenario::executable()));
    }
    void TearDown() override { GoCommandRunner::bootstrap(nullptr); }

    // The handler keeps a reference to the caller's list, so that list must outlive the service.
    // Callers declare the list first, which makes it the last to be destroyed.
    std::shared_ptr<EscalationService> makeService(QList<EscalationEvent> &events)
    {
        auto service = EscalationService::create(std::make_shared<CLIEscalationRepository>(), timers);
        service->onEvent = [&events](const EscalationEvent &e) { events.append(e); };
        return service;
    }

    StandinScenario scenario;
    ScopedIdentitySource identity;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
};

} // namespace

TEST_F(PromptStandinTest, EachButtonRecordsItsAnswerThroughTheTool)
{
    // args holds what follows the first argument of the call: escalation id, incident id, action.
    // An escalation with no incident passes an empty string, which keeps the action in third
    // place.
    struct Case {
        const char *name;
        Escalation escalation;
        Button button;
        QStringList args;
        EscalationEvent event;
    };
    // The event does not follow from the action alone: "ack" ends in pinned for a linked
    // escalation but in dismissed for an unlinked one. Opening in the browser also records "ack",
    // even with canAcknowledge false.
    const Case cases[] = {
        {"unavailable", makeEscalation(true, true), Button::unavailable, {"esc-1", "inc-1", "nack"},
         EscalationEvent::dismissed("esc-1")},
        {"acknowledge and pin", makeEscalation(true, true), Button::ackAndPinSplit, {"esc-1", "inc-1", "ack"},
         EscalationEvent::pinned("inc-1", "esc-1")},
        {"pin incident", makeEscalation(true, false), Button::pinIncident, {"esc-1", "inc-1", "pin"},
         EscalationEvent::pinned("inc-1", "esc-1")},
        {"acknowledge", makeEscalation(false, true), Button::acknowledge, {"esc-1", "", "ack"},
         EscalationEvent::dismissed("esc-1")},
        {"open in browser", makeEscalation(false, false, QString("notaurl-without-https")), Button::openInBrowser,
         {"esc-1", "", "ack"}, EscalationEvent::dismissed("esc-1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<EscalationEvent> events;
        auto service = makeService(events);
        EscalationPromptView view(c.escalation, service);
        view.show();
        // All rows share one scenario, so its calls pile up. The third row starts with before at 2
        // and must end with 3 calls, which proves that one click makes exactly one call.
        const int before = int(scenario.calls("escalation-action").size());
        QPushButton *button = view.button(c.button);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        // The view and service must stay alive through this wait, because the answer comes back to
        // them after mouseClick has returned.
        ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
        const auto calls = scenario.calls("escalation-action");
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.last().args.mid(1), c.args);
        // Comparing the whole list also catches an extra event, not just a wrong one.
        EXPECT_EQ(events, QList<EscalationEvent>{c.event});
        EXPECT_FALSE(view.isErrorBannerShown());
    }
}

namespace {

// Counts each call, then succeeds or throws after a short timer, so the view sees a result that
// arrives later, as with a real tool run.
class ScriptedEscalationRepository final : public EscalationRepository {
public:
    bool fail = false;
    int calls = 0;
    QCoro::Task<void> recordAction(QString, std::optional<QString>, EscalationAction, RunControl) override
    {
        ++calls;
        // Read before the coroutine suspends, so a test that flips fail while a call is pending
        // changes only the calls after it.
        const bool failing = fail;
        // The timer lives in the coroutine frame and so survives the suspension; awaiting it
        // returns control to the caller until the event loop fires it.
        QTimer later;
        later.setSingleShot(true);
        later.start(1);
        co_await later;
        if (failing)
            throw QuellixError("tool said no");
    }
};

} // namespace

// Takes the prompt through two failures and one success. An event is expected only from the
// success, since a failed answer must leave the prompt open for another try.
TEST(EscalationPromptBanner, FailureShowsTheBannerThatSuccessOrDismissRemoves)
{
    auto repository = std::make_shared<ScriptedEscalationRepository>();
    auto service = EscalationService::create(repository, std::make_shared<ManualTimerSource>());
    QList<EscalationEvent> events;
    service->onEvent = [&events](const EscalationEvent &e) { events.append(e); };
    EscalationPromptView view(makeEscalation(true, false), service);
    view.show();
    EXPECT_FALSE(view.isErrorBannerShown());

    repository->fail = true;
    view.button(Button::unavailable)->click();
    ASSERT_TRUE(waitUntil([&] { return view.isErrorBannerShown(); }));
    EXPECT_EQ(view.errorBanner()->message(), "Something went wrong, please try again");
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(view.button(Button::pinIncident)->isEnabled());  // never disabled

    // Dismissing removes it.
    auto *close = view.errorBanner()->findChild<QAbstractButton *>();
    // The close button is looked up by type among the banner's children, so the check does not
    // depend on an object name.
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(view.errorBanner()->hasCloseButton());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(view.isErrorBannerShown());

    // A later success removes it too, without a dismiss.
    view.button(Button::pinIncident)->click();
    // The banner was dismissed above, so a second failure has to bring it back; otherwise the
    // check after the success would pass without proving anything.
    ASSERT_TRUE(waitUntil([&] { return view.isErrorBannerShown(); }));
    repository->fail = false;
    view.button(Button::pinIncident)->click();
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    // Nothing waits between the event and this check, so the banner must already be gone when the
    // event is delivered.
    EXPECT_FALSE(view.isErrorBannerShown());
    EXPECT_EQ(events, QList<EscalationEvent>{EscalationEvent::pinned("inc-1", "esc-1")});
    // Two failed clicks and one successful click make three calls, so nothing is retried or
    // dropped.
    EXPECT_EQ(repository->calls, 3);
}

TEST(EscalationPromptLayout, SplitButtonChevronAndSourceLine)
{
    auto service = EscalationService::create(std::make_shared<ScriptedEscalationRepository>(),
                                             std::make_shared<ManualTimerSource>());
    EscalationPromptView linked(makeEscalation(true, true), service);
    linked.show();
    ASSERT_NE(linked.chevronButton(), nullptr);
    EXPECT_EQ(linked.chevronButton()->accessibleName(), "More actions");
    EXPECT_FALSE(linked.splitButtonFrame().isEmpty());
    // Two clicks must give one open and one close signal, in that order.
    QList<bool> flags;
    QObject::connect(&linked, &EscalationPromptView::ackDropdownOpenChanged, [&](bool open) { flags.append(open); });
    linked.chevronButton()->click();
    linked.chevronButton()->click();
    EXPECT_EQ(flags, (QList<bool>{true, false}));

    // Without the right to acknowledge there is no split button, so the chevron is null and the
    // frame is empty; code that uses either must allow for that.
    EscalationPromptView pinOnly(makeEscalation(true, false), service);
    EXPECT_EQ(pinOnly.chevronButton(), nullptr);
    EXPECT_TRUE(pinOnly.splitButtonFrame().isEmpty());

    struct Case {
        EscalationCreator creator;
        std::optional<QString> sourceType;
        QString icon;
    };
    CreatorUser user;
    user.name = "Ada";
    CreatorWorkflow workflow;
    workflow.name = "Paging flow";
    CreatorAlert alert;
    // The rows fix the precedence: a user beats a workflow, which beats an alert, even when all
    // three are set. With no creator the source type decides, and "api" gets the bell icon.
    const Case cases[] = {
        {{alert, user, workflow}, std::nullopt, "person.fill"},
        {{alert, std::nullopt, workflow}, std::nullopt, "workflows"},
        {{alert, std::nullopt, std::nullopt}, std::nullopt, "exclamationmark.triangle.fill"},
        {{}, QString("live_call"), "phone.fill"},
        {{}, QString("api"), "bell.badge.fill"},
    };
    for (const Case &c : cases) {
        Escalation escalation = makeEscalation(false, false);
        escalation.creator = c.creator;
        escalation.sourceType = c.sourceType;
        EXPECT_EQ(EscalationPromptView::sourceAvatarIcon(escalation), c.icon);
    }
    Escalation byUser = makeEscalation(false, false);
    byUser.creator.user = user;
    EscalationPromptView prompt(byUser, service);
    EXPECT_EQ(prompt.creatorLabel()->text(), "Ada paged you");
}
