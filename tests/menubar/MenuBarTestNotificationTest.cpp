/*
 * Checks which outcomes of a test notification make the view model raise a dialog, and with what
 * text. A recording dialog object stands in for the real ones, and a small coroutine supplies each
 * outcome through the view model's send hook. A sent notification must stay silent, while the
 * muted, already showing and denied outcomes each raise one dialog.
 */
#include "menubar/MenuBarTestSupport.h"

#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;

namespace {

// Flattens each call into one string, with the kind first and the on-top flag last, so a single
// list comparison covers the kind, texts, flag, order and number of dialogs.
class RecordingDialogs final : public MenuBarDialogs {
public:
    QStringList shown;
    void showInfo(const QString &title, const QString &message, bool alwaysOnTop) override
    {
        shown.append(QStringLiteral("info|") + title + u'|' + message + (alwaysOnTop ? QStringLiteral("|top") : QStringLiteral("|normal")));
    }
    void showNotificationsOff(const QString &title, const QString &message) override
    {
        shown.append(QStringLiteral("off|") + title + u'|' + message);
    }
};

// Takes the outcome by value, so it lives in the coroutine's frame and does not depend on the
// caller's variable.
QCoro::Task<TestNotificationOutcome> answerWith(TestNotificationOutcome outcome)
{
    co_return outcome;
}

class MenuBarTestNotificationTest : public MenuBarFixture {
protected:
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
};

TEST_F(MenuBarTestNotificationTest, OnlyAnUnusableOutcomeRaisesADialog)
{
    struct Case {
        const char *name;
        TestNotificationOutcome outcome;
        QStringList shown;
    };
    const std::vector<Case> cases = {
        {"sent", TestNotificationOutcome::sent({QStringLiteral("Test"), QStringLiteral("Body")}), {}},
        {"muted",
         TestNotificationOutcome::notificationsMuted(),
         {QStringLiteral("info|Notifications are muted|Unmute notifications from the settings menu to send a test "
                         "alert.|top")}},
        {"escalation showing",
         TestNotificationOutcome::existingEscalationActive(),
         {QStringLiteral("info|Escalation already showing|Dismiss the active escalation before sending a test "
                         "alert.|top")}},
        {"denied",
         TestNotificationOutcome::systemNotificationsDenied(),
         {QStringLiteral("off|Desktop notifications are off|You won't see notifications until you enable them "
                         "for Quellix.")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        dialogs->shown.clear();
        // The dialogs object outlives each case, but rebuild() makes a new view model, which has
        // to be given it again.
        viewModel->setDialogs(dialogs);
        int runs = 0;
        viewModel->onSendTestNotification = [&runs, outcome = c.outcome] {
            ++runs;
            return answerWith(outcome);
        };
        viewModel->sendTestNotification();
        // The hook's result is handled in a task, so it needs event-loop time before a dialog, or
        // its absence, can be judged.
        settle();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(dialogs->shown, c.shown);
    }
}

} // namespace
