// A sign-in whose network side cannot be loaded ends at once with an error the sign-in window
// shows, every time it is tried, and the app goes on: no server, no browser, no hang. This
// program does not link the on-demand code and has no module beside it, so the real loader
// fails as it would in an installation that lost the module's file.
#include "account-ui/AuthWindowConfig.h"
#include "account-ui/SignInWindow.h"
#include "account/AuthError.h"
#include "account/AuthManager.h"
#include "base/OnDemandModule.h"
#include "design/StyledLabel.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;

TEST(SignInUnloadedTest, TheWindowShowsTheFailureAndEveryAttemptEndsAtOnce)
{
    ASSERT_FALSE(QFile::exists(OnDemandModule::path())) << "a module lies beside the test program";
    test::LogCapture logs;
    test::FakeUrlOpener opener;
    AuthManager::Options options;
    auto timers = std::make_shared<test::ManualTimerSource>();
    options.timers = timers;
    AuthManager manager(options);
    QSignalSpy authenticating(&manager, &AuthManager::isAuthenticatingChanged);

    SignInWindow window;
    AuthWindowContent content;
    const AuthWindowConfig config = AuthWindowConfig::cliAuth();
    content.manager = &manager;
    content.title = config.authTitle;
    content.subtitle = config.authSubtitle;
    content.useAppIcon = config.useAppIcon;
    content.authCallback = [&manager] { manager.authenticate(); };
    window.show(config, content);
    QWidget *frame = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == u"signInWindow"_s)
            frame = widget;
    }
    ASSERT_NE(frame, nullptr);
    auto *error = frame->findChild<StyledLabel *>(u"signInError"_s);
    ASSERT_NE(error, nullptr);

    const QString expected = AuthError::networkUnavailable().description();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        content.authCallback();
        // Over before the call returns: started and ended once each.
        EXPECT_FALSE(manager.isAuthenticating());
        EXPECT_EQ(authenticating.size(), 2 * attempt);
        EXPECT_EQ(manager.error(), expected);
        EXPECT_FALSE(manager.isAuthenticated());
        EXPECT_EQ(manager.currentAuthURL(), std::nullopt);
        EXPECT_TRUE(manager.callbackAddresses().isEmpty());
        ASSERT_TRUE(test::waitUntil([&] { return error->isVisible() && error->text() == expected; }));
    }
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_EQ(timers->pendingCount(), 0);
    EXPECT_FALSE(OnDemandModule::isLoaded());

    // The loader's reason is logged once, not at every attempt.
    int failures = 0;
    for (const auto &line : logs.lines()) {
        if (line.message.startsWith(u"The app's on-demand module could not be loaded"_s))
            ++failures;
    }
    EXPECT_EQ(failures, 1);
    window.close();
}
