/*
 * Answers an escalation prompt through its service and checks what the menu-bar view model does
 * once the recording completes. The first test runs a table of answers: a recorded answer ends the
 * prompt and moves the content, while a failed one leaves the prompt up with its service. The
 * second leaves the prompt before the recording completes and checks that the content stays put.
 * Answers complete asynchronously, so both wait for the expected state, then settle, and only then
 * compare exact counts.
 */
#include "menubar/MenuBarTestSupport.h"

#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;

namespace {

const Incident kLinked = makeIncident(QStringLiteral("inc-5"), QStringLiteral("INC-5"));
const Incident kPinned = makeIncident(QStringLiteral("inc-pin"), QStringLiteral("INC-1"));

// Carries both the id and the record, so a pin has what it needs to show the incident's detail at
// once.
Escalation withIncident()
{
    Escalation e = makeEscalation(QStringLiteral("esc-1"));
    e.incidentId = kLinked.id;
    e.incident = kLinked;
    return e;
}

// Has an id but no record: it can still be pinned by id, yet there is nothing to build a detail
// header from, so the content falls back to the list.
Escalation withIncidentIdOnly()
{
    Escalation e = makeEscalation(QStringLiteral("esc-1"));
    e.incidentId = QStringLiteral("inc-9");
    return e;
}

using Answer = void (EscalationService::*)(const Escalation &);

// One answer and the state expected after it. The answer is a member pointer, so one loop can call
// any of the service's answers.
struct Outcome {
    const char *name;
    Escalation escalation;
    Answer answer;
    bool recordingFails;
    EscalationAction recorded;
    // Empty: the prompt stays.
    std::optional<ContentType> content;
    bool transientRestored;
    QStringList pinRequests;
};

class MenuBarPromptAnswersTest : public MenuBarFixture {};

TEST_F(MenuBarPromptAnswersTest, EachAnswerRecordsOnceAndMovesTheContent)
{
    const std::vector<Outcome> cases = {
        {"ack", withIncident(), &EscalationService::ack, false, EscalationAction::ack, ContentType::incidents(), true, {}},
        {"dismiss", withIncident(), &EscalationService::dismiss, false, EscalationAction::dismiss,
         ContentType::incidents(), true, {}},
        {"unavailable", withIncident(), &EscalationService::markUnavailable, false, EscalationAction::nack,
         ContentType::incidents(), true, {}},
        {"pin shows the linked incident", withIncident(), &EscalationService::pin, false, EscalationAction::pin,
         ContentType::incidentDetailExpanded(IncidentHeaderInfo(kLinked)), false, {kLinked.id}},
        {"ack and pin without an incident record", withIncidentIdOnly(), &EscalationService::ackAndPin, false,
         EscalationAction::ack, ContentType::incidents(), false, {QStringLiteral("inc-9")}},
        {"failed ack keeps the prompt", withIncident(), &EscalationService::ack, true, EscalationAction::ack,
         std::nullopt, false, {}},
    };

    for (const Outcome &c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        // rebuild() replaces the store, host and view model but keeps the repositories, so their
        // logs must be emptied here or calls from the previous case would be counted.
        escalations->calls.clear();
        escalations->fail = c.recordingFails;
        incidents->appStateRequests.clear();

        viewModel->showEscalationPrompt(c.escalation);
        // Held here because the view model drops its service when the prompt ends, and the checks
        // below still need it.
        const std::shared_ptr<EscalationService> service = viewModel->escalationService();
        ASSERT_NE(service, nullptr);
        (service.get()->*c.answer)(c.escalation);
        // The recording, and what follows it, complete a moment later (long on a loaded machine).
        ASSERT_TRUE(waitUntil([&] {
            if (escalations->calls.isEmpty())
                return false;
            // A failure leaves the content as it was, so the service's own flag is the only sign
            // that the recording has finished.
            if (!c.content)
                return service->actionFailed();
            // Uses >= so that a surplus pin request still ends the wait and then fails the exact
            // comparison below, instead of timing out.
            return viewModel->contentType() == *c.content && incidents->appStateRequests.size() >= c.pinRequests.size();
        }));
        // Gives a second recording or a stray pin time to show up before the counts are compared.
        settle();

        ASSERT_EQ(escalations->calls.size(), 1);
        EXPECT_EQ(escalations->calls.first().escalationId, c.escalation.id);
        EXPECT_EQ(escalations->calls.first().action, c.recorded);
        EXPECT_EQ(incidents->appStateRequests, c.pinRequests);
        EXPECT_EQ(host->transientRestores > 0, c.transientRestored);
        if (c.content) {
            EXPECT_EQ(viewModel->contentType(), *c.content);
            EXPECT_EQ(viewModel->escalationService(), nullptr);
            EXPECT_EQ(cleared, QStringList{c.escalation.id});
        } else {
            EXPECT_EQ(viewModel->contentType(), ContentType::escalationPrompt(c.escalation));
            // Must be the same service object, so that the user can answer again on the prompt
            // still showing.
            EXPECT_EQ(viewModel->escalationService(), service);
            EXPECT_TRUE(service->actionFailed());
            EXPECT_TRUE(cleared.isEmpty());
        }
    }
}

// An answer still recording when the user leaves the prompt: the prompt ended when it was
// left; the late success moves nothing and reports nothing again, but a pin is still made.
TEST_F(MenuBarPromptAnswersTest, AnAnswerCompletingAfterThePromptWasLeftMovesNothing)
{
    struct Late {
        const char *name;
        Answer answer;
        QStringList pinRequests;
    };
    const std::vector<Late> cases = {
        {"ack", &EscalationService::ack, {}},
        {"pin", &EscalationService::pin, {kLinked.id}},
    };
    for (const Late &c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        incidents->appStateRequests.clear();
        // The pinned incident differs from the linked one, so a late answer that moved the content
        // to the linked incident would be noticed.
        pin(kPinned);
        const Escalation page = withIncident();
        viewModel->showEscalationPrompt(page);
        (viewModel->escalationService().get()->*c.answer)(page);
        // Follows the answer with no wait between them, so the prompt is left before the test
        // gives the recording time to complete.
        viewModel->panelDismissed();
        const ContentType home = ContentType::incidentDetailExpanded(IncidentHeaderInfo(kPinned));
        ASSERT_EQ(viewModel->contentType(), home);

        // The recording completes a moment later (long on a loaded machine).
        ASSERT_TRUE(waitUntil([&] { return !cleared.isEmpty() && incidents->appStateRequests.size() >= c.pinRequests.size(); }));
        settle();

        EXPECT_EQ(viewModel->contentType(), home);
        // One entry only: leaving the prompt reported it, and the late success must not add
        // another.
        EXPECT_EQ(cleared, QStringList{page.id});
        EXPECT_EQ(incidents->appStateRequests, c.pinRequests);
    }
}

} // namespace
