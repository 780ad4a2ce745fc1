// The decoding run (client and runner), the runner's slot, and telemetry pulses.
#include "CoreTestSupport.h"

#include "core/GoCommandRunner.h"
#include "core/OutputPreview.h"
#include "core/ProcessLauncher.h"
#include "core/SubprocessCLIClient.h"
#include "model/JsonDecode.h"
#include "support/AwaitTask.h"
#include "support/StandinScenario.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

using namespace quellix;
using namespace std::chrono_literals;
using Kind = CLIClientError::Kind;

namespace {

// The record that most tests decode. Both keys are required, so output that lacks one, or gives it
// the wrong kind, fails the decode; keys that it doesn't ask for are ignored.
struct Sample {
    QString name;
    qint64 count = 0;

    static Sample fromJson(const json::Value &value, const QString &path)
    {
        const json::ObjectReader r(value, path);
        return {r.required<QString>(QStringLiteral("name")), r.required<qint64>(QStringLiteral("count"))};
    }
    bool operator==(const Sample &) const = default;
};

// Where the last record was decoded.
struct DecodedWhere {
    // Static, because the runner makes the record itself through fromJson and the test has no
    // instance to hand it. Atomic, because the decode writes these on a launcher or pool thread
    // while the test reads them on its own.
    static inline std::atomic<bool> onLauncher{false};
    static inline std::atomic<bool> onMain{false};
    static inline std::atomic<int> decoded{0};

    static DecodedWhere fromJson(const json::Value &, const QString &)
    {
        onLauncher = ProcessLauncher::instance().isLauncherThread();
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        // The two flags keep their values from one run to the next, so this count is what tells a
        // test that the run it awaited did decode.
        ++decoded;
        return {};
    }
};

// A client whose output is fixed; records the thread that decoded nothing (it never decodes).
class FixedOutputClient : public CLIClient {
public:
    explicit FixedOutputClient(QString output) : m_output(std::move(output)) {}
    QCoro::Task<QString> run(QString subcommand, QStringList args, RunControl) override
    {
        // One list for each run, the subcommand first and its arguments after it, so a test can
        // compare the whole call at once.
        calls.append(QStringList{subcommand} + args);
        // Nothing is awaited before this, so the run ends on the thread that called it. That is
        // how a test gets output handed to the runner on the main thread.
        co_return m_output;
    }
    using CLIClient::run;
    QList<QStringList> calls;

private:
    QString m_output;
};

class DecodingRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable());
        GoCommandRunner::bootstrap(client);
    }
    // The runner's client is static state that outlives the fixture. Emptying the slot keeps this
    // test's client from serving the next test and gives up the runner's reference to it.
    void TearDown() override { GoCommandRunner::bootstrap(nullptr); }

    QStringList decodeFailedLines() const
    {
        return log->messagesContaining(QStringLiteral("Decode failed for"));
    }

    // Members are built in this order and destroyed in reverse, so the temporary home is there
    // before the scenario and the recorder, and goes after them.
    test::ScopedTempHome home;
    test::StandinScenario scenario;
    test::ScopedLogRecorder log;
    std::shared_ptr<SubprocessCLIClient> client;
};

} // namespace

TEST_F(DecodingRunTest, ReturnsRecordsAndMapsNullToNoneOnlyWhenAskedForAnOptionalRecord)
{
    // The key "unknown" isn't part of Sample and must not make the decode fail, so a tool that
    // prints more than the record asks for still works.
    scenario.set(QStringLiteral("sample"), {.stdoutBytes = R"({"name":"a","count":2,"unknown":[1]})"
                                                           "\n"});
    const auto record = test::awaitTask(GoCommandRunner::run<Sample>(QStringLiteral("sample"), {}));
    ASSERT_TRUE(record.ok()) << record.errorDescription();
    EXPECT_EQ(*record.value, (Sample{QStringLiteral("a"), 2}));

    const auto present = test::awaitTask(GoCommandRunner::run<std::optional<Sample>>(QStringLiteral("sample"), {}));
    ASSERT_TRUE(present.ok()) << present.errorDescription();
    EXPECT_EQ(*present.value, std::optional<Sample>(Sample{QStringLiteral("a"), 2}));

    scenario.set(QStringLiteral("sample"), {.stdoutBytes = "null\n"});
    const auto absent = test::awaitTask(GoCommandRunner::run<std::optional<Sample>>(QStringLiteral("sample"), {}));
    ASSERT_TRUE(absent.ok()) << absent.errorDescription();
    EXPECT_EQ(*absent.value, std::nullopt);

    // The same null output as just before, now asked for as a plain Sample: there is no value to
    // stand for "none", so it must fail.
    const auto required = test::awaitTask(GoCommandRunner::run<Sample>(QStringLiteral("sample"), {}));
    const auto error = required.errorAs<CLIClientError>();
    ASSERT_TRUE(error) << required.errorDescription();
    EXPECT_EQ(error->kind(), Kind::decodeFailed);
    // One line after four runs: the null that was accepted for the optional record was not logged
    // as a failure.
    EXPECT_EQ(decodeFailedLines().size(), 1);
}

// The probe and the pin check print a few hundred bytes every few seconds: such an output is
// decoded on the launcher thread where the run ends, rather than waking a pool thread for it; a
// large one goes to the pool, so that the launcher keeps reading other runs. Never the main thread.
TEST_F(DecodingRunTest, SmallOutputsAreDecodedWhereTheRunEndsLargeOnesOnThePool)
{
    struct Case {
        const char *name;
        qsizetype padding;
        bool onLauncher;
    };
    // The JSON around the padding adds 10 bytes, 8 before it and 2 after. The second case is
    // therefore 54 bytes below the limit and the third 11 above it, so a longer key in the output
    // has to stay within the 64 bytes left free.
    const Case cases[] = {
        {"a few bytes", 0, true},
        {"just under the limit", detail::inlineDecodeLimit - 64, true},
        {"past the limit", detail::inlineDecodeLimit + 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scenario.set(QStringLiteral("sample"), {.stdoutBytes = "{\"pad\":\"" + QByteArray(c.padding, 'x') + "\"}"});
        // Taken before each run, since the flags still hold what the previous case stored. A rise
        // of exactly one shows that they were written by this run, and that it decoded once and
        // not twice.
        const int before = DecodedWhere::decoded;
        ASSERT_TRUE(test::awaitTask(GoCommandRunner::run<DecodedWhere>(QStringLiteral("sample"), {})).ok());
        EXPECT_EQ(DecodedWhere::decoded, before + 1);
        EXPECT_EQ(DecodedWhere::onLauncher, c.onLauncher);
        EXPECT_FALSE(DecodedWhere::onMain);
    }
    // A client that hands its output over on the main thread has it decoded on the pool.
    GoCommandRunner::bootstrap(std::make_shared<FixedOutputClient>(QStringLiteral("{}")));
    // Two bytes are far below the limit, but the run ends on the main thread here, so size alone
    // doesn't permit decoding on the spot. Both flags false leaves a thread that is neither main
    // nor launcher.
    ASSERT_TRUE(test::awaitTask(GoCommandRunner::run<DecodedWhere>(QStringLiteral("sample"), {})).ok());
    EXPECT_FALSE(DecodedWhere::onMain);
    EXPECT_FALSE(DecodedWhere::onLauncher);
}

TEST_F(DecodingRunTest, ADecodeFailureCarriesAPreviewAndIsLoggedOnce)
{
    // Words, which the preview shows (a run of letters longer than a word would be masked).
    const QString longOutput = QStringLiteral("word ").repeated(400);
    // 499 characters, then a letter with a combining accent: one user-perceived character of two code units.
    const QString words499 = QStringLiteral("abc ").repeated(125).left(499);
    // The e is the 500th code unit and its accent the 501st, so a plain cut at 500 would part
    // them. The expected preview is 501 code units long, and "tail" is dropped.
    const QString accented = words499 + QStringLiteral("e\u0301") + QStringLiteral("tail");
    struct Case {
        const char *name;
        QByteArray output;
        QString preview;
    };
    // Each output fails Sample in its own way. Masking puts one star for each character and leaves
    // keys and punctuation readable: "a" becomes "*", and "something", nine letters, becomes nine
    // stars while "Error", "went" and "wrong" stay. The 2000 characters are 400 times the five of
    // "word ", of which the preview keeps 500.
    const Case cases[] = {
        {"empty output", QByteArray(), QString()},
        {"missing required key", R"({"name":"a"})", QStringLiteral(R"({"name":"*"})")},
        {"wrong kind", R"({"name":"a","count":"2"})", QStringLiteral(R"({"name":"*","count":"*"})")},
        {"not JSON", "Error: something went wrong", QStringLiteral("Error: ********* went wrong")},
        {"2000 characters give the first 500", longOutput.toUtf8(), longOutput.left(500)},
        {"a character at the boundary is kept whole", accented.toUtf8(), words499 + QStringLiteral("e\u0301")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder lives as long as the test, so without this the counts below would include
        // the lines of earlier cases.
        log->clear();
        scenario.set(QStringLiteral("sample"), {.stdoutBytes = c.output});
        // The arguments are given so that their absence can be seen: the error's command and the
        // log line below name the subcommand alone.
        const auto outcome = test::awaitTask(GoCommandRunner::run<Sample>(QStringLiteral("sample"), {QStringLiteral("--id"), QStringLiteral("7")}));
        const auto error = outcome.errorAs<CLIClientError>();
        ASSERT_TRUE(error) << outcome.errorDescription();
        EXPECT_EQ(error->kind(), Kind::decodeFailed);
        EXPECT_EQ(error->command(), QStringLiteral("sample"));
        // The type's name is part of the message, its namespace included. Moving or renaming
        // Sample changes this string and the expected log line below.
        EXPECT_EQ(error->type(), QStringLiteral("(anonymous namespace)::Sample"));
        EXPECT_EQ(error->stdoutPreview(), c.preview);
        ASSERT_TRUE(error->errorDescription());
        EXPECT_EQ(error->description(), *error->errorDescription());
        // The exception that made the decode fail is kept inside the error, next to the text made
        // from it.
        EXPECT_TRUE(error->underlying());

        const QStringList lines = decodeFailedLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first(), QStringLiteral("Decode failed for 'sample' as (anonymous namespace)::Sample: ")
                                     + *error->errorDescription() + QStringLiteral(". stdout preview: ") + c.preview);
        // The decode line must be the one line at error level, so the tool client adds none of its
        // own for a run that succeeded. The failure is also not handed to the crash reporter as an
        // exception.
        EXPECT_EQ(log->messages(BreadcrumbLevel::error), lines);
        EXPECT_EQ(log->captures(), 0);
    }
}

TEST_F(DecodingRunTest, NoCredentialReachesAPreviewOrTheLog)
{
    struct Case {
        const char *name;
        QString subcommand;
        QByteArray output;
        QString preview;
    };
    // All four outputs fail as a Sample: the first has neither key, the second no count, and the
    // last two aren't whole JSON documents. That matters because the preview is made on failure.
    // Stars match lengths, so "tok-123" gives seven, "Bearer tok-123" fourteen and the bare number
    // 7123 four. In plain text the words around a value stay, such as "Bearer" and "otp".
    const Case cases[] = {
        {"the session token's output is withheld whole", QStringLiteral("issue-session-token-json"),
         R"({"token":"tok-123","expires_at":42})", QStringLiteral("(withheld)")},
        {"every value is masked, whatever its key", QStringLiteral("sample"),
         R"({"name":"shown","accessToken":"tok-123","authorization":"Bearer tok-123","jwt":"tok-123","pin":7123})",
         QStringLiteral(R"({"name":"*****","accessToken":"*******","authorization":"**************","jwt":"*******","pin":****})")},
        {"cut-off JSON", QStringLiteral("sample"), R"({"secret": "tok-123)", QStringLiteral(R"({"secret": "*******)")},
        {"text", QStringLiteral("sample"), "GET /x?token=tok-123 Authorization: Bearer tok-123 otp 7123",
         QStringLiteral("GET /x?token=******* Authorization: Bearer ******* otp ****")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        scenario.set(c.subcommand, {.stdoutBytes = c.output});
        const auto outcome = test::awaitTask(GoCommandRunner::run<Sample>(c.subcommand, {}));
        const auto error = outcome.errorAs<CLIClientError>();
        ASSERT_TRUE(error) << outcome.errorDescription();
        EXPECT_EQ(error->stdoutPreview(), c.preview);
        // The description is what a caller may show or pass on, so it is checked apart from the
        // preview.
        EXPECT_FALSE(error->description().contains(QStringLiteral("tok-123")));
        const QStringList lines = decodeFailedLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().endsWith(QStringLiteral(". stdout preview: ") + c.preview)) << lines.first().toStdString();
        // Looks at every recorded line, whatever its level, since a value masked in the error line
        // could still slip out through a debug or info line about the same run.
        for (const test::LoggedLine &line : log->lines()) {
            EXPECT_FALSE(line.message.contains(QStringLiteral("tok-123"))) << line.message.toStdString();
            EXPECT_FALSE(line.message.contains(QStringLiteral("7123"))) << line.message.toStdString();
        }
    }
}

TEST_F(DecodingRunTest, ToolFailuresPassThroughWithoutADecodeLine)
{
    // With exit status 1 there is no output worth decoding. The client's own error has to reach
    // the caller unchanged, because isAuthError looks for its marker in that error.
    scenario.set(QStringLiteral("sample"), {.stderrBytes = "AUTH_EXPIRED", .exitStatus = 1});
    const auto outcome = test::awaitTask(GoCommandRunner::run<Sample>(QStringLiteral("sample"), {}));
    const auto error = outcome.errorAs<CLIClientError>();
    ASSERT_TRUE(error) << outcome.errorDescription();
    EXPECT_EQ(error->kind(), Kind::commandFailed);
    EXPECT_TRUE(GoCommandRunner::isAuthError(outcome.error));
    EXPECT_TRUE(decodeFailedLines().isEmpty());
}

TEST_F(DecodingRunTest, TextThatIsNotUnicodeFailsAsInvalidUTF8AndIsNotLogged)
{
    // A lone surrogate has no UTF-8 form. The {} after it lacks both of Sample's keys and would
    // give decodeFailed and a log line, so invalidUTF8 with an empty log shows that the text is
    // checked first.
    auto fixed = std::make_shared<FixedOutputClient>(QString(QChar(0xD800)) + QStringLiteral("{}"));   // unpaired surrogate
    GoCommandRunner::bootstrap(fixed);
    const auto outcome = test::awaitTask(GoCommandRunner::run<Sample>(QStringLiteral("sample"), {QStringLiteral("a")}));
    const auto error = outcome.errorAs<CLIClientError>();
    ASSERT_TRUE(error) << outcome.errorDescription();
    EXPECT_EQ(error->kind(), Kind::invalidUTF8);
    EXPECT_EQ(error->command(), QStringLiteral("sample"));
    EXPECT_TRUE(log->lines().isEmpty());
    // Shows that the failure came after a real run: the client was called once, with the
    // subcommand and its argument.
    EXPECT_EQ(fixed->calls, (QList<QStringList>{{QStringLiteral("sample"), QStringLiteral("a")}}));
}

TEST_F(DecodingRunTest, DecodingHappensOffTheMainThreadAndResumesOnIt)
{
    scenario.set(QStringLiteral("sample"), {.stdoutBytes = R"({"name":"a","count":1})"});
    // Starts as null, so the comparison at the end fails if the coroutine doesn't get past its
    // co_await.
    QThread *resumedOn = nullptr;
    // The closure outlives the coroutine that refers to its captures.
    const auto caller = [&]() -> QCoro::Task<Sample> {
        QCoro::Task<Sample> run = GoCommandRunner::run<Sample>(QStringLiteral("sample"), {});
        Sample s = co_await run;
        // Reached after the decode, which for an output this small ran on the launcher thread.
        // Coming back to the main thread lets callers touch objects that live there without a
        // switch of their own.
        resumedOn = QThread::currentThread();
        co_return s;
    };
    auto task = caller();
    ASSERT_TRUE(test::awaitTask(std::move(task)).ok());
    EXPECT_EQ(resumedOn, QCoreApplication::instance()->thread());
}

TEST_F(DecodingRunTest, TheRunnerUsesTheLatestRegisteredClientOrAFallbackWithoutCallbacks)
{
    auto first = std::make_shared<FixedOutputClient>(QStringLiteral("first"));
    auto second = std::make_shared<FixedOutputClient>(QStringLiteral("second"));
    GoCommandRunner::bootstrap(first);
    // run without a record type hands back the text as it is: "first" isn't JSON and would fail a
    // decode.
    EXPECT_EQ(*test::awaitTask(GoCommandRunner::run(QStringLiteral("resolve-url"), {QStringLiteral("x")})).value,
              QStringLiteral("first"));
    GoCommandRunner::bootstrap(second);
    EXPECT_EQ(*test::awaitTask(GoCommandRunner::run(QStringLiteral("resolve-url"), {})).value, QStringLiteral("second"));
    // One call each: registering the second client replaced the first instead of adding to it.
    EXPECT_EQ(first->calls.size(), 1);
    EXPECT_EQ(second->calls.size(), 1);

    // Nothing registered: a client made from the installed layout. The test executable has
    // no lib/quellix-desktop beside it, so that client has no executable.
    GoCommandRunner::bootstrap(nullptr);
    EXPECT_EQ(GoCommandRunner::binaryURL(), std::nullopt);
    const auto fallback = test::awaitTask(GoCommandRunner::run(QStringLiteral("identity-self-json"), {}));
    const auto error = fallback.errorAs<CLIClientError>();
    ASSERT_TRUE(error) << fallback.errorDescription();
    EXPECT_EQ(error->kind(), Kind::binaryNotFound);
    EXPECT_TRUE(scenario.calls().isEmpty());
}

TEST(BundledBinaryTest, TheToolSitsInLibBesideTheExecutablesFolder)
{
    test::ScopedTempHome home;
    QDir(home.home()).mkpath(QStringLiteral("prefix/bin"));
    const QString bin = home.path(QStringLiteral("prefix/bin"));
    // With the bin folder alone there is no path to give: the folder lib/quellix-desktop beside
    // it, made next, is what decides.
    EXPECT_EQ(SubprocessCLIClient::binaryURLBeside(bin), std::nullopt);
    QDir(home.home()).mkpath(QStringLiteral("prefix/lib/quellix-desktop"));
    // Whether the file exists is not checked: a missing tool is the launcher's failure.
    EXPECT_EQ(SubprocessCLIClient::binaryURLBeside(bin), home.path(QStringLiteral("prefix/lib/quellix-desktop/quellix")));
}

TEST(AuthErrorTest, OnlyACommandFailureWithAnAuthMarkerIsAnAuthError)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        bool expected;
    };
    // The marker may stand anywhere in the error text, as in "x AUTH_EXPIRED", but its case
    // counts, so "auth_expired" is no match. The kind of error counts as well: the same marker in
    // a decode failure's preview or in a std::runtime_error gives false. A null pointer also gives
    // false, so callers can pass an outcome's error without checking it first.
    const Case cases[] = {
        {"expired", std::make_exception_ptr(CLIClientError::commandFailed("c", 1, "x AUTH_EXPIRED")), true},
        {"unauthorised", std::make_exception_ptr(CLIClientError::commandFailed("c", 1, "AUTH_UNAUTHORIZED")), true},
        {"no profile", std::make_exception_ptr(CLIClientError::commandFailed("c", 1, "AUTH_NO_PROFILE")), true},
        {"other failure", std::make_exception_ptr(CLIClientError::commandFailed("c", 1, "auth_expired")), false},
        {"rate limited", std::make_exception_ptr(CLIClientError::rateLimited("c")), false},
        {"decode failure", std::make_exception_ptr(CLIClientError::decodeFailed("c", "T", "AUTH_EXPIRED", {})), false},
        {"another error type", std::make_exception_ptr(std::runtime_error("AUTH_EXPIRED")), false},
        {"nothing", std::exception_ptr(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GoCommandRunner::isAuthError(c.error), c.expected) << c.name;
}

TEST_F(DecodingRunTest, APulseRunsInTheBackgroundWithItsExactArguments)
{
    struct Case {
        const char *name;
        QMap<QString, QString> metadata;
        QStringList expected;
    };
    // QMap goes through its keys in sorted order, so "attempt" comes before "integration" although
    // it is listed second here. Each entry becomes a --meta of its own, followed by key=value.
    const Case cases[] = {
        {"no metadata", {}, {QStringLiteral("pulse"), QStringLiteral("app_launched")}},
        {"two entries in the map's order",
         {{QStringLiteral("integration"), QStringLiteral("codex")}, {QStringLiteral("attempt"), QStringLiteral("2")}},
         {QStringLiteral("pulse"), QStringLiteral("app_launched"), QStringLiteral("--meta"), QStringLiteral("attempt=2"),
          QStringLiteral("--meta"), QStringLiteral("integration=codex")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A scenario for each case keeps its calls apart, so the first call recorded is this
        // case's pulse.
        test::StandinScenario own;
        own.set(QStringLiteral("pulse"), {.delay = 300ms});   // slow enough that a blocking sendPulse would show
        auto pulseClient = std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable());
        // A weak pointer sees when the client goes without keeping it alive itself.
        std::weak_ptr<CLIClient> watch = pulseClient;
        QElapsedTimer elapsed;
        elapsed.start();
        pulseClient->sendPulse(QStringLiteral("app_launched"), c.metadata);
        // The tool takes 300 ms, so returning within 100 ms means that sendPulse didn't wait for
        // it.
        EXPECT_LT(elapsed.elapsed(), 100);
        pulseClient.reset();   // the pulse keeps its client until it ends
        ASSERT_TRUE(own.waitForCalls(1));
        EXPECT_EQ(own.calls().first().args, c.expected);
        // The hold on the client has to end with the pulse; a reference left behind would keep the
        // client for good.
        EXPECT_TRUE(test::waitUntil([&] { return watch.expired(); }));
    }
}

TEST_F(DecodingRunTest, AFailingOrHangingPulseStaysSilentAndEndsAtItsTimeLimit)
{
    struct Case {
        const char *name;
        test::StandinBehaviour behaviour;
    };
    const Case cases[] = {
        {"fails", {.stdoutBytes = "not json", .stderrBytes = "boom", .exitStatus = 1}},
        {"hangs", {.hang = true}},
    };
    QElapsedTimer elapsed;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        test::StandinScenario own;
        own.set(QStringLiteral("pulse"), c.behaviour);
        auto pulseClient = std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable());
        pulseClient->setPulseTimeLimit(1500ms);   // time for the child to start even on a loaded machine
        GoCommandRunner::bootstrap(pulseClient);
        std::weak_ptr<CLIClient> watch = pulseClient;
        pulseClient.reset();
        // Started before the pulse, so the time measured includes the whole limit and can't come
        // out below 1500 ms for the hanging tool.
        elapsed.start();
        GoCommandRunner::sendPulse(QStringLiteral("onboarding_completed"));
        ASSERT_TRUE(own.waitForCalls(1));
        // Done once the tool has been called. From here on the pulse under way is what keeps the
        // client, so the weak pointer expiring below marks the end of the pulse.
        GoCommandRunner::bootstrap(nullptr);
        EXPECT_TRUE(test::waitUntil([&] { return watch.expired(); }, 2min));
        // Just the hanging case has to last until the limit; the failing one ends as soon as its
        // tool exits.
        if (c.behaviour.hang)
            EXPECT_GE(elapsed.elapsed(), 1500);
        // The limit must end the tool's process and not merely the wait for it, or each hanging
        // pulse would leave a process behind.
        EXPECT_FALSE(test::processExists(own.calls().first().pid));
        EXPECT_TRUE(decodeFailedLines().isEmpty());
        // Only the tool client's own line for a failed run, as for any run.
        for (const test::LoggedLine &line : log->lines())
            EXPECT_TRUE(line.message.startsWith(QStringLiteral("Command 'pulse' failed")) || line.message.startsWith(QStringLiteral("CLI stderr: ")))
                << line.message.toStdString();
    }
}

TEST_F(DecodingRunTest, TheCapturedBytesDecodeAsTheRunsTextWould)
{
    struct Case {
        const char *name;
        QByteArray output;
        QString expectedName;
    };
    const Case cases[] = {
        {"UTF-8 as printed", "{\"name\":\"caf\xC3\xA9 \\u00e9\",\"count\":1}", QStringLiteral("caf\u00e9 \u00e9")},
        {"an invalid byte becomes U+FFFD", "{\"name\":\"a\xFF\",\"count\":1}", QStringLiteral("a\uFFFD")},
        {"a byte order mark before the document", "\xEF\xBB\xBF{\"name\":\"x\",\"count\":1}", QStringLiteral("x")},
        {"U+FEFF inside a string stays", "{\"name\":\"\xEF\xBB\xBFINC\",\"count\":1}", QStringLiteral("\uFEFFINC")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scenario.set(QStringLiteral("sample"), {.stdoutBytes = c.output});
        const auto record = test::awaitTask(GoCommandRunner::run<Sample>(QStringLiteral("sample"), {}));
        ASSERT_TRUE(record.ok()) << record.errorDescription();
        EXPECT_EQ(record.value->name, c.expectedName);
    }
}
