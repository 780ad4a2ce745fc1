/*
 * Runs one page through the whole notification path against a live dunst process: the coordinator
 * hands it to the service, the service posts it through the installed client, and dunstctl then
 * plays the user and reports what is on display. The test starts dunst itself and needs its bus
 * name owned before the first post. Since every effect crosses a process boundary, results are
 * polled and not read once.
 */
#include "platform/LinuxSystemNotifications.h"
#include "state/FakeRepositories.h"
#include "state/IncidentState.h"
#include "state/NotificationCoordinator.h"
#include "state/SystemNotificationService.h"

#include "notifications-bus/BusTestSupport.h"
#include "support/AwaitTask.h"
#include "support/TestEnvironment.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;

namespace {

// `dunstctl <args>`'s trimmed output.
QString dunstctl(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("dunstctl"), args);
    // Blocks without running this thread's event loop. If dunstctl cannot start, the result is an
    // empty string, which matches neither "1" nor "0" in the polls below.
    process.waitForFinished(120000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A real notification server: dunst under Xvfb. Run by dunst-e2e.sh, skipped otherwise.
TEST(DunstEndToEndTest, PageIsShownClickedAndClosed)
{
    if (qEnvironmentVariable("QUELLIX_DUNST_E2E") != QStringLiteral("1"))
        GTEST_SKIP() << "run through tests/notifications-bus/dunst-e2e.sh";
    QUELLIX_REQUIRE_PRIVATE_BUS();
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty());

    QProcess dunst;
    dunst.start(QStringLiteral("dunst"), {});
    ASSERT_TRUE(dunst.waitForStarted(120000));
    // A started process may not be on the bus yet; only an owner of the name can take the first
    // post.
    ASSERT_TRUE(waitUntil([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
    }, 2min));

    ScopedTempHome home;
    platform::LinuxSystemNotifications client{{QDBusConnection::sessionBus(), false}};
    platform::SystemNotifications::setInstance(&client);
    auto escalations = std::make_shared<RecordingEscalationRepository>();
    auto incidents = std::make_shared<PinByIdRepository>();
    auto store = std::make_shared<IncidentState>();
    store->configure(incidents, {});
    auto service = SystemNotificationService::create(store, escalations);
    service->configure();
    NotificationCoordinator coordinator;
    coordinator.addObserver(service);
    QStringList opened;
    service->onOpenEscalation = [&](const Escalation &e) { opened.append(e.id); };

    EXPECT_EQ(awaitTask(service->areNotificationsAuthorizedNow()).value, true);

    Escalation page;
    page.id = QStringLiteral("esc-1");
    page.title = QStringLiteral("Checkout is down");
    page.canAcknowledge = true;
    // Enters through the coordinator and not the service, so the observer registration is
    // exercised too.
    coordinator.escalationFound(page);
    EXPECT_TRUE(waitUntil([] { return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}) == QStringLiteral("1"); }, 2min));

    // A click on the body is the default action: the prompt opens.
    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    EXPECT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 2min));
    EXPECT_EQ(opened, QStringList{QStringLiteral("esc-1")});

    // Posted again and cleared: the notification goes away.
    coordinator.escalationFound(page);
    // The page has to be seen on display before the clear; otherwise a count of 0 could mean that
    // the second post had not arrived yet.
    EXPECT_TRUE(waitUntil([] { return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}) == QStringLiteral("1"); }, 2min));
    coordinator.escalationCleared(page.id);
    EXPECT_TRUE(waitUntil([] { return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}) == QStringLiteral("0"); }, 2min));

    // The instance points at a local object, so it is taken out before that object ends.
    platform::SystemNotifications::setInstance(nullptr);
    dunst.terminate();
    dunst.waitForFinished(120000);
}

} // namespace
