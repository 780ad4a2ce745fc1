/*
 * Checks how links become actions and what those actions do. A web link from the service's host is
 * first mapped onto the app scheme, an argument is then decided into a kind and a value, and the
 * executor carries that out against recording doubles for the windows, the store, the command-line
 * tool and the browser. The decision tests are tables of input and expected result; the execution
 * tests share one journal, so they check the order of effects as well as their presence. The last
 * test covers whole argument lists, where having no link differs from having a link that asks for
 * nothing. The endpoint variable has to be set before a web link is judged.
 */
#include "links/LinkAction.h"
#include "links/LinkActionExecutor.h"
#include "links/UniversalLinks.h"
#include "core/CLIClient.h"
#include "core/CLIClientError.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnvironmentVariable.h"
#include "base/testing/TestSeams.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace quellix;
using namespace std::chrono_literals;
using Kind = LinkAction::Kind;

namespace {

// The service's web address for a test: universal links are taken only from its host.
class WithServiceEndpoint {
public:
    // Members are initialised before the constructor body runs, so the variable already holds the
    // test address when the endpoint is reset.
    WithServiceEndpoint() { quellix::testing::resetBaseEndpoint(); }
    ~WithServiceEndpoint() { quellix::testing::resetBaseEndpoint(); }

private:
    quellix::test::ScopedEnvironmentVariable m_endpoint{"QUELLIX_DESKTOP_ENDPOINT", QByteArray("https://app.example.com")};
};

// One link and the exact text of the app link it maps to; with nullptr the mapping must return an
// empty optional instead of some default link.
struct MappingCase {
    const char *link;
    const char *expected; // nullptr: no app link
};

class UniversalLinkMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(UniversalLinkMapping, MapsActionPathsOntoTheAppScheme)
{
    // Has to be constructed before schemeURL is called, since the host that link is compared with
    // comes from this setting.
    const WithServiceEndpoint endpoint;
    const auto &c = GetParam();
    const auto app = UniversalLinks::schemeURL(QString::fromUtf8(c.link));
    if (!c.expected) {
        // The streamed text is evaluated only when the expectation fails, which is when app holds
        // a value, so the dereference is not reached for an empty optional.
        EXPECT_FALSE(app.has_value()) << app->toString().toStdString();
        return;
    }
    // ASSERT rather than EXPECT: it leaves the test here, before the next line dereferences an
    // empty optional.
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->toString(), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UniversalLinkMapping,
    ::testing::Values(
        MappingCase{"https://app.example.com/app_link/show/anything/else?inc=I-1", "quellix://show?inc=I-1"},
        MappingCase{"https://app.example.com/app_link/open/x?inc=I-2&b=&c", "quellix://pin?inc=I-2&b=&c"},
        MappingCase{"https://app.example.com/desktop/action/open", "quellix://pin"},
        MappingCase{"https://APP.Example.com/app_link/show?inc=I-1", "quellix://show?inc=I-1"},
        // only the service's own web host
        MappingCase{"https://other.example.org/desktop/action/open?inc=I-1", nullptr},
        MappingCase{"https://app.example.com.evil.example/app_link/show?inc=I-1", nullptr},
        MappingCase{"https://evil.example/app_link/show?inc=I-1#app.example.com", nullptr},
        MappingCase{"https://app.example.com@evil.example/app_link/show?inc=I-1", nullptr},
        MappingCase{"https:///app_link/show?inc=I-1", nullptr},
        // the path as written: escapes spell no prefix and no action
        MappingCase{"https://app.example.com/app%5Flink/show?inc=I-1", nullptr},
        MappingCase{"https://app.example.com/%61pp_link/show?inc=I-1", nullptr},
        MappingCase{"https://app.example.com/app_link/sh%6Fw?inc=I-1", nullptr},
        MappingCase{"https://app.example.com/desktop/action/pin?inc=7&inc=8", "quellix://pin?inc=7&inc=8"},
        MappingCase{"https://app.example.com/app_link/launch", nullptr},
        MappingCase{"https://app.example.com/app_link", nullptr},
        MappingCase{"https://app.example.com/app_link/", nullptr},
        MappingCase{"https://app.example.com/app_link//show", nullptr},
        MappingCase{"https://app.example.com/app_link/Show?inc=1", nullptr},
        MappingCase{"https://app.example.com/desktop/show?inc=1", nullptr},
        MappingCase{"https://app.example.com/x/app_link/show?inc=1", nullptr},
        MappingCase{"https://app.example.com/app_link/show?inc=a b", nullptr}));

// For a refuse row, value is a fragment of the reason given; for the other kinds it is the
// complete value of the action, empty where the action carries none.
struct ArgumentCase {
    const char *argument;
    Kind kind;
    const char *value;
};

class LinkDecision : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(LinkDecision, DecidesTheActionOfAnArgument)
{
    const WithServiceEndpoint endpoint;
    const auto &c = GetParam();
    const LinkAction action = LinkAction::forArgument(QString::fromUtf8(c.argument));
    EXPECT_EQ(action.kind, c.kind) << c.argument;
    // The reason for a refusal is matched by a fragment, so its wording can change around that
    // fragment without breaking the table.
    if (c.kind == Kind::refuse)
        EXPECT_TRUE(action.value.contains(QString::fromUtf8(c.value))) << action.value.toStdString();
    else
        EXPECT_EQ(action.value, QString::fromUtf8(c.value)) << c.argument;
}

INSTANTIATE_TEST_SUITE_P(
    SchemesHostsQueries, LinkDecision,
    ::testing::Values(
        // schemes, exact
        ArgumentCase{"quellix://launch", Kind::launch, ""},
        ArgumentCase{"zuvra://launch", Kind::launch, ""},
        ArgumentCase{"Quellix://launch", Kind::none, ""},
        ArgumentCase{"ZUVRA://show?inc=1", Kind::none, ""},
        ArgumentCase{"other://launch", Kind::none, ""},
        ArgumentCase{"http://app.example.com/app_link/show?inc=1", Kind::none, ""},
        ArgumentCase{"/home/user/file.txt", Kind::none, ""},
        ArgumentCase{"--verbose", Kind::none, ""},
        // hosts, exact
        ArgumentCase{"quellix:launch", Kind::none, ""},
        ArgumentCase{"quellix:///show?inc=1", Kind::none, ""},
        ArgumentCase{"zuvra://authenticate", Kind::authenticate, ""},
        ArgumentCase{"quellix://oauth-complete?code=x", Kind::oauthComplete, ""},
        ArgumentCase{"quellix://OpenURL?url=https://a.example/", Kind::none, ""},
        ArgumentCase{"quellix://Launch", Kind::none, ""},
        ArgumentCase{"quellix://unknown?inc=1", Kind::none, ""},
        ArgumentCase{"quellix://user@show:80/ignored?inc=I-9#frag", Kind::show, "I-9"},
        // queries: missing, no "=", empty, repeated, encoded
        ArgumentCase{"quellix://show", Kind::none, ""},
        ArgumentCase{"quellix://show?", Kind::none, ""},
        ArgumentCase{"quellix://show?inc", Kind::none, ""},
        ArgumentCase{"quellix://show?other=1", Kind::none, ""},
        ArgumentCase{"quellix://show?inc=", Kind::refuse, "empty"},
        ArgumentCase{"quellix://show?inc=A&inc=B", Kind::show, "A"},
        ArgumentCase{"quellix://pin?inc&inc=B", Kind::none, ""},
        ArgumentCase{"zuvra://pin?x=1&inc=I%2D7", Kind::pin, "I-7"},
        ArgumentCase{"quellix://show?INC=1", Kind::none, ""},
        // ids and codes that could change the tool's command line are refused
        ArgumentCase{"quellix://show?inc=--help", Kind::refuse, "starts with"},
        ArgumentCase{"quellix://pin?inc=a%20b", Kind::refuse, "white space"},
        ArgumentCase{"quellix://pin?inc=a%0Ab", Kind::refuse, "white space"},
        ArgumentCase{"quellix://openURL?id=-x", Kind::refuse, "starts with"},
        ArgumentCase{"quellix://openURL?id=", Kind::refuse, "empty"},
        // openURL: "url" first when it parses, else "id"
        ArgumentCase{"quellix://openURL?url=https%3A%2F%2Fa.example%2Fp&id=C1", Kind::openWeb, "https://a.example/p"},
        ArgumentCase{"quellix://openURL?url=http%3A%2F%2Fa.example%2F&id=C1", Kind::openWeb, "http://a.example/"},
        ArgumentCase{"quellix://openURL?url=a%20b&id=C1", Kind::resolveCode, "C1"},
        ArgumentCase{"quellix://openURL?url=&id=C2", Kind::resolveCode, "C2"},
        ArgumentCase{"quellix://openURL?url&id=C3", Kind::resolveCode, "C3"},
        ArgumentCase{"quellix://openURL", Kind::none, ""},
        ArgumentCase{"quellix://openURL?id", Kind::none, ""},
        // universal links given as arguments
        ArgumentCase{"https://app.example.com/app_link/open/1?inc=I-3", Kind::pin, "I-3"},
        ArgumentCase{"https://app.example.com/desktop/action/show?inc=-rf", Kind::refuse, "starts with"},
        ArgumentCase{"https://app.example.com/incidents/1", Kind::none, ""},
        ArgumentCase{"https://elsewhere.example/app_link/open/1?inc=I-3", Kind::none, ""}));

// The tool: records each run and answers with `output`, or fails.
class RecordingClient final : public CLIClient {
public:
    // The co_return makes this a coroutine, so the exception reaches the caller where it awaits
    // the task, as a failure of a real asynchronous run would.
    QCoro::Task<QString> run(QString subcommand, QStringList args, RunControl) override
    {
        // Recorded before the failure branch, so a run that fails still shows up in runs. An entry
        // is the subcommand followed by its arguments, such as {"resolve-url", "C7"}.
        runs.append(QStringList{subcommand} + args);
        if (fail)
            throw CLIClientError::commandFailed(QStringLiteral("resolve-url"), 1, QStringLiteral("no such code"));
        co_return output;
    }
    QList<QStringList> runs;
    QString output;
    bool fail = false;
};

// Surfaces and store writing what happens, in order, into one journal.
struct Journal {
    QStringList entries;
};

class RecordingSurfaces final : public LinkSurfaces {
public:
    explicit RecordingSurfaces(Journal &journal) : m_journal(journal) {}
    void showAuthWindow() override { m_journal.entries << QStringLiteral("auth-window"); }
    void activateApp() override { m_journal.entries << QStringLiteral("activate"); }
    void handleAppReopen() override { m_journal.entries << QStringLiteral("reopen"); }
    void bringOnboardingForward() override { m_journal.entries << QStringLiteral("onboarding-front"); }
    void setAccessoryPolicy() override { m_journal.entries << QStringLiteral("accessory"); }
    // Finishes without suspending, so its entry is in the journal by the time the call returns.
    QCoro::Task<void> showIncident(QString incidentId) override
    {
        m_journal.entries << QStringLiteral("show ") + incidentId;
        co_return;
    }

private:
    // Held by reference: the journal is shared with the store and has to outlive both.
    Journal &m_journal;
};

// Writes one entry on each side of a real suspension, so an executor that went on without awaiting
// the pin would leave its own entries between the two.
class SlowStore final : public LinkStore {
public:
    explicit SlowStore(Journal &journal) : m_journal(journal) {}
    // The id is taken by value, so the copy in the coroutine's frame is still there for the second
    // entry after the sleep.
    QCoro::Task<void> pinIncidentById(QString incidentId) override
    {
        m_journal.entries << QStringLiteral("pin started ") + incidentId;
        // The sleep is timer-based and ends only if an event loop runs, so the task has to be
        // driven by something that spins one.
        co_await QCoro::sleepFor(5ms);
        m_journal.entries << QStringLiteral("pin done ") + incidentId;
    }

private:
    Journal &m_journal;
};

// GoogleTest builds a new fixture for each test, so the journal, the recorded runs and the
// captured log lines start empty every time, but they add up over several run calls within one
// test.
class LinkExecution : public ::testing::Test {
protected:
    // Takes a link the whole way from its text to its effects and returns once the task has
    // finished. The executor is a local, so it stays alive for as long as the task is awaited.
    void run(const char *argument)
    {
        // The store and the tool are handed over as functions that read the fixture's members when
        // called, so a test can reset or reconfigure either one before run.
        LinkActionExecutor executor(
            surfaces, [this] { return store; }, [this] { return tool; });
        const auto outcome = test::awaitTask(executor.execute(LinkAction::forArgument(QString::fromUtf8(argument))));
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's
        // later expectations still run.
        ASSERT_TRUE(outcome.ok()) << outcome.errorDescription();
    }

    const WithServiceEndpoint endpoint;
    // Declared before surfaces and store because both are constructed with a reference to it;
    // members are destroyed in reverse order, so it also outlives them.
    Journal journal;
    RecordingSurfaces surfaces{journal};
    std::shared_ptr<LinkStore> store = std::make_shared<SlowStore>(journal);
    std::shared_ptr<RecordingClient> tool = std::make_shared<RecordingClient>();
    // Not passed to the executor, yet the tests read the opened addresses from it, so it has to
    // exist before run is called.
    test::FakeUrlOpener opener;
    test::LogCapture logs;
};

// "pin done" ahead of "accessory" is the point here: the window changes come after the store has
// finished, not merely after it has been asked.
TEST_F(LinkExecution, PinWaitsForTheStoreThenHidesFromTheTaskbarAndReopens)
{
    run("zuvra://pin?inc=I-1");
    EXPECT_EQ(journal.entries, (QStringList{"pin started I-1", "pin done I-1", "accessory", "reopen"}));
}

// With no store there is nothing to pin, but the link must neither fail nor stop there: run still
// requires a successful outcome, and both window steps follow.
TEST_F(LinkExecution, PinBeforeTheLaunchStillReopens)
{
    store.reset();
    run("quellix://pin?inc=I-1");
    EXPECT_EQ(journal.entries, (QStringList{"accessory", "reopen"}));
}

// Four links leave six entries in one journal, so the list fixes the order inside an action that
// touches more than one surface as well as the order between links.
TEST_F(LinkExecution, SimpleActionsReachTheirSurfaces)
{
    run("quellix://authenticate");
    run("quellix://launch");
    run("quellix://oauth-complete");
    run("quellix://show?inc=I-4");
    EXPECT_EQ(journal.entries, (QStringList{"auth-window", "activate", "reopen", "activate", "onboarding-front",
                                            "show I-4"}));
    EXPECT_TRUE(logs.contains("app", QtInfoMsg, "OAuth flow completed, bringing app to front"));
}

// The ids are judged after decoding: %09 is a tab and %00 a NUL character. The last link arrives
// as a web link, so the same refusal has to hold behind that mapping too.
TEST_F(LinkExecution, RefusedIdsAndCodesReachNeitherToolStoreNorSurfaces)
{
    for (const char *link : {"quellix://pin?inc=-x", "quellix://show?inc=a%09b", "quellix://openURL?id=--all",
                             "https://app.example.com/app_link/open?inc=%00"})
        run(link);
    EXPECT_TRUE(journal.entries.isEmpty()) << journal.entries.join(", ").toStdString();
    EXPECT_TRUE(tool->runs.isEmpty());
    EXPECT_TRUE(opener.opened.isEmpty());
    // Four links and four lines: a refusal is reported in the log and not as a failed task, which
    // run would have flagged.
    EXPECT_EQ(logs.messages("app").size(), 4);
}

// Both links carry a url that parses, so the code C1 is out of play even for the http one, which
// is dropped without the tool being asked.
TEST_F(LinkExecution, OpenUrlOpensHttpsOnlyAndNeverFallsBackToTheCode)
{
    run("quellix://openURL?url=https%3A%2F%2Fa.example%2Fp&id=C1");
    run("quellix://openURL?url=http%3A%2F%2Fa.example%2Fq&id=C1");
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl("https://a.example/p")}));
    EXPECT_TRUE(tool->runs.isEmpty());
}

// The url value has spaces once decoded and does not parse, so C7 goes to the tool. Its output is
// opened without the surrounding blanks and line break.
TEST_F(LinkExecution, CodeIsResolvedThroughTheTool)
{
    tool->output = QStringLiteral("  https://a.example/resolved\n");
    run("quellix://openURL?url=not%20a%20url&id=C7");
    EXPECT_EQ(tool->runs, (QList<QStringList>{{"resolve-url", "C7"}}));
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl("https://a.example/resolved")}));

    tool->output = QStringLiteral("not a url\n");
    run("quellix://openURL?id=C8");
    // The one entry is still the address from C7: output that is not a URL adds nothing.
    EXPECT_EQ(opener.opened.size(), 1);
}

TEST_F(LinkExecution, FailedResolveIsLogged)
{
    // Since run also asserts a successful outcome, the executor has to catch the tool's exception
    // itself and turn it into a log line.
    tool->fail = true;
    run("quellix://openURL?id=C9");
    EXPECT_TRUE(opener.opened.isEmpty());
    const QStringList lines = logs.messages("app");
    // Stops the test before first() is called on an empty list.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("Failed to resolve URL for code C9: ")) << lines.first().toStdString();
}

} // namespace

namespace {

// An empty expected list means that nothing happens at all, which differs from a list holding the
// reopen action.
struct LaunchCase {
    QStringList arguments;
    QList<LinkAction> expected;
};

// Only arguments without any link are a reopen request: a link that asks for nothing does
// nothing at all.
TEST(LaunchArguments, AreAReopenUnlessTheyCarryLinks)
{
    const WithServiceEndpoint endpoint;
    const LinkAction reopen{Kind::launch, {}};
    const QList<LaunchCase> cases{
        {{}, {reopen}},
        {{"--verbose", "/tmp/file"}, {reopen}},
        {{"quellix://show?inc=I-1"}, {{Kind::show, "I-1"}}},
        {{"zuvra://pin?inc=A", "--x", "quellix://show?inc=B"}, {{Kind::pin, "A"}, {Kind::show, "B"}}},
        {{"https://app.example.com/app_link/open?inc=I-2"}, {{Kind::pin, "I-2"}}},
        // links that ask for nothing
        {{"quellix://unknown"}, {}},
        {{"quellix://show"}, {}},
        {{"quellix://show?inc=I-\u00e9"}, {}},
        {{"quellix://pin?inc=a b"}, {}},
        {{"Quellix://launch"}, {}},
        {{"other-app://launch"}, {}},
        {{"https://app.example.com/app_link/Show?inc=I-1"}, {}},
        {{"https://app.example.com/elsewhere"}, {}},
        {{"https://evil.example/app_link/show?inc=I-1"}, {}},
        {{"https://app.example.com/app%5Flink/show?inc=I-1"}, {}},
        {{"--verbose", "quellix://unknown"}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinkAction::forLaunchArguments(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
    // The first launch's own arguments never ask for a reopen.
    EXPECT_EQ(LinkAction::forLinkArguments({}), QList<LinkAction>{});
    // The same list given to forLaunchArguments in the table's manner would yield a reopen; here
    // arguments without links yield nothing.
    EXPECT_EQ(LinkAction::forLinkArguments({"--verbose"}), QList<LinkAction>{});
}

} // namespace
