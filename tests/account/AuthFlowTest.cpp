// The sign-in flow end to end: the test plays the browser with a real HTTP client against the
// real loopback server, and the service's token endpoint is a local server too (the base
// address points at it). The keychain is an in-memory item; the tool is the stand-in.
#include "support/KeychainTestSupport.h"
#include "account/AuthManager.h"
#include "base/LoggerFactory.h"
#include "base/testing/TestSeams.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/StandinScenario.h"

#include <QCryptographicHash>
#include <QHttpServer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>
#include <qcoro/qcorosignal.h>

#include <QDir>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quellix;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Keeps the properties of each tracked event in arrival order. The name argument is dropped, so
// named() finds an event by its "event_name" property and would miss one that lacks it. identify()
// and flush() record nothing.
class AnalyticsRecorder final : public AnalyticsSink {
public:
    QList<QVariantMap> events;
    void track(const QString &, const QVariantMap &properties) override { events.append(properties); }
    void identify(const QString &, const QVariantMap &) override {}
    void flush() override {}
    QList<QVariantMap> named(const QString &name) const
    {
        QList<QVariantMap> out;
        for (const QVariantMap &e : events)
            if (e.value(u"event_name"_s) == name)
                out.append(e);
        return out;
    }
};

// What the test's browser got back. The default value doubles as "no answer": send() returns it
// when its wait yields nothing, and request() reaches the same status 0 when the reply has no HTTP
// status.
struct HttpAnswer {
    int status = 0; // 0: no answer (connection failed)
    QByteArray location;
    QByteArray body;
};

// The service's side: records each token request and answers as told.
class TokenEndpoint {
public:
    TokenEndpoint()
    {
        // The handler reads the answer fields when a request arrives, so a test may change them
        // between flows. It captures this, so the object must stay where it was built.
        server.route(u"/auth/plugin/token"_s, QHttpServerRequest::Method::Post, [this](const QHttpServerRequest &request) {
            requests.append(request.body());
            contentTypes.append(request.value("Content-Type"));
            QHttpServerResponse response(QByteArrayLiteral("application/json"), answerBody,
                                         QHttpServerResponse::StatusCode(answerStatus));
            if (!redirectTo.isEmpty())
                response.setHeader("Location", redirectTo);
            return response;
        });
        // Port 0 lets the system pick a free port; listen() returns it, or 0 on failure, which
        // SetUp() checks.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QString base() const { return u"http://127.0.0.1:%1"_s.arg(port); }

    QHttpServer server;
    quint16 port = 0;
    int answerStatus = 200;
    QByteArray answerBody = R"({"access_token":"api-key-from-service","token_type":"bearer"})";
    QByteArray redirectTo;
    QList<QByteArray> requests;
    QList<QByteArray> contentTypes;
};

// The arguments are taken by value because the coroutine suspends at co_await, and a reference to
// a caller's temporary could be dangling when it resumes. The network is the exception: a pointer,
// it must outlive the request.
QCoro::Task<HttpAnswer> request(QNetworkAccessManager *network, QUrl url, QByteArray verb, QByteArray body)
{
    QNetworkRequest req(url);
    // Redirects are left unfollowed so that the caller sees the 302 and its Location, not the page
    // it leads to.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(5000);
    if (!body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = network->sendCustomRequest(req, verb, body);
    auto finished = qCoro(reply, &QNetworkReply::finished);
    co_await finished;
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.location = reply->rawHeader("Location");
    answer.body = reply->readAll();
    // Deletion is deferred because the coroutine may be resumed from inside the reply's own
    // finished signal.
    reply->deleteLater();
    co_return answer;
}

// Splits at "&" and the first "=" before decoding, so that encoded delimiters stay inside their
// value: "code=c0de%26x%3D1%2B%C3%BC" gives the code "c0de&x=1+ü". A bare "+" stays a plus instead
// of becoming a space, and a repeated name keeps its last value.
QMap<QString, QString> decodeForm(const QByteArray &body)
{
    QMap<QString, QString> fields;
    for (const QByteArray &piece : body.split('&')) {
        const qsizetype eq = piece.indexOf('=');
        fields.insert(QUrl::fromPercentEncoding(piece.left(eq)), QUrl::fromPercentEncoding(piece.mid(eq + 1)));
    }
    return fields;
}

class AuthFlowTest : public test::MemoryKeychainTest {
protected:
    void SetUp() override
    {
        MemoryKeychainTest::SetUp();
        ASSERT_NE(endpoint.port, 0);
        endpointVariable.emplace("QUELLIX_DESKTOP_ENDPOINT", endpoint.base().toUtf8());
        // The reset has to follow the change of the variable, here and in TearDown(): a base
        // address worked out earlier could otherwise remain in use.
        quellix::testing::resetBaseEndpoint();
        quellix::testing::installLoggerSinks(analytics, nullptr);
        GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable()));
        scenario.set(u"init-db"_s, {});
        // Both clients talk to loopback servers, so a proxy configured on the machine must not
        // come between.
        browser.setProxy(QNetworkProxy::NoProxy);
        tokenNetwork.setProxy(QNetworkProxy::NoProxy);
        AuthManager::Options options;
        options.timers = timers;
        options.network = &tokenNetwork;
        manager = std::make_unique<AuthManager>(options);
    }
    void TearDown() override
    {
        // A test may end with its flow still waiting, as OneFlowAtATime does. The flow is
        // cancelled and allowed to finish first, so that it does not lose its manager midway. The
        // null check covers a SetUp() that stopped at its assertion.
        if (manager && manager->isAuthenticating()) {
            manager->cancelAuthentication();
            test::waitUntil([&] { return !manager->isAuthenticating(); });
        }
        manager.reset();
        GoCommandRunner::bootstrap(nullptr);
        quellix::testing::installLoggerSinks(nullptr, nullptr);
        endpointVariable.reset();
        quellix::testing::resetBaseEndpoint();
        MemoryKeychainTest::TearDown();
    }

    // Starts a flow and waits until the browser would be sent to the authorize page.
    QUrl start(bool reauth = false)
    {
        // The running state and the address are expected as soon as the call returns, without
        // waiting. If there is no address, the expectation fails and the test goes on with an
        // empty URL instead of throwing.
        reauth ? manager->reauthenticate() : manager->authenticate();
        EXPECT_TRUE(manager->isAuthenticating());
        EXPECT_TRUE(manager->currentAuthURL().has_value());
        return manager->currentAuthURL().value_or(QUrl());
    }
    static QString item(const QUrl &url, const QString &name)
    {
        return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
    }
    HttpAnswer send(const QUrl &url, const QByteArray &verb = "GET", const QByteArray &body = {})
    {
        // Two limits apply: request() gives up after 5 s without a transfer, and the wait as a
        // whole after 2 min. A wait that yields no value becomes status 0, the same as a refused
        // connection.
        auto outcome = test::awaitTask(request(&browser, url, verb, body), 2min);
        return outcome.value.value_or(HttpAnswer{});
    }
    // The redirect address with this query.
    static QUrl callback(const QUrl &authorizeURL, const QString &query)
    {
        // The address is taken from the authorize URL, as a browser would learn it, so the port is
        // the flow's own. The query must already be percent-encoded: strict parsing does not
        // repair it, and "+" and "%2B" reach the server as written.
        QUrl url(item(authorizeURL, u"redirect_uri"_s));
        url.setQuery(query, QUrl::StrictMode);
        return url;
    }
    bool finished() { return test::waitUntil([&] { return !manager->isAuthenticating(); }); }
    bool portClosed(quint16 port)
    {
        // Each try uses a new socket and only a failed connection ends the wait, since the
        // listener may go shortly after the flow ends. Only the IPv4 loopback address is probed.
        return test::waitUntil([&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return !probe.waitForConnected(500);
        });
    }

    TokenEndpoint endpoint;
    std::optional<test::ScopedEnvironmentVariable> endpointVariable;
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    std::shared_ptr<AnalyticsRecorder> analytics = std::make_shared<AnalyticsRecorder>();
    test::FakeUrlOpener opener;
    test::StandinScenario scenario;
    QNetworkAccessManager browser;
    QNetworkAccessManager tokenNetwork;
    std::unique_ptr<AuthManager> manager;
};

} // namespace

TEST_F(AuthFlowTest, FirstSignInStoresTheKeyRecordsTheIdentityAndClosesTheServer)
{
    test::LogCapture logs;
    const QUrl authorize = start();
    const quint16 port = QUrl(item(authorize, u"redirect_uri"_s)).port();

    // The authorize address: the base address, its eight items in order, a challenge of the
    // verifier that reaches the token endpoint.
    EXPECT_TRUE(authorize.toString().startsWith(endpoint.base() + u"/auth/plugin/authorize?"_s));
    QStringList names;
    for (const auto &pair : QUrlQuery(authorize).queryItems())
        names.append(pair.first);
    EXPECT_EQ(names, (QStringList{u"client_id"_s, u"redirect_uri"_s, u"code_challenge"_s, u"code_challenge_method"_s,
                                  u"state"_s, u"plugin_version"_s, u"device_name"_s, u"response_type"_s}));
    EXPECT_EQ(item(authorize, u"redirect_uri"_s), u"http://localhost:%1/callback"_s.arg(port));
    EXPECT_EQ(item(authorize, u"code_challenge_method"_s), u"S256"_s);
    EXPECT_EQ(item(authorize, u"response_type"_s), u"code"_s);
    EXPECT_EQ(item(authorize, u"client_id"_s), u"quellix-desktop"_s);
    // A service on this machine may serve its sign-in page over plain HTTP: it opens.
    EXPECT_EQ(opener.opened, QList<QUrl>{authorize});

    // A code carrying form delimiters arrives as one field.
    const QString code = u"c0de&x=1+ü"_s;
    // Encoded, the code is "c0de%26x%3D1%2B%C3%BC"; unencoded, its "&" would end the field and "x"
    // would arrive as a second one. The state goes in as it is, being URL-safe.
    const QString query = u"code="_s + QString::fromLatin1(QUrl::toPercentEncoding(code)) + u"&state="_s + item(authorize, u"state"_s);
    const HttpAnswer answer = send(callback(authorize, query));
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.location, (endpoint.base() + u"/plugin-authorize-complete?plugin_auth=success"_s).toUtf8());

    ASSERT_TRUE(finished());
    EXPECT_EQ(manager->error(), std::nullopt);
    EXPECT_TRUE(manager->isAuthenticated());
    EXPECT_EQ(manager->organisationSlug(), u"standin"_s);

    ASSERT_EQ(endpoint.requests.size(), 1);
    EXPECT_EQ(endpoint.contentTypes.first(), "application/x-www-form-urlencoded");
    const QByteArray body = endpoint.requests.first();
    QStringList fieldOrder;
    for (const QByteArray &piece : body.split('&'))
        fieldOrder.append(QString::fromLatin1(piece.left(piece.indexOf('='))));
    EXPECT_EQ(fieldOrder, (QStringList{u"grant_type"_s, u"code"_s, u"client_id"_s, u"redirect_uri"_s, u"code_verifier"_s}));
    const QMap<QString, QString> form = decodeForm(body);
    EXPECT_EQ(form.value(u"grant_type"_s), u"authorization_code"_s);
    EXPECT_EQ(form.value(u"code"_s), code);
    EXPECT_EQ(form.value(u"redirect_uri"_s), item(authorize, u"redirect_uri"_s));
    const QString verifier = form.value(u"code_verifier"_s);
    // Recomputing the challenge from the verifier ties the two halves together: the authorize page
    // gets only the challenge, the token endpoint gets the verifier.
    EXPECT_EQ(AuthManager::generatePKCEChallenge(verifier), item(authorize, u"code_challenge"_s));

    // The profile holds the service's key and the identity the tool reported.
    const QJsonObject profile = storedDocument().value("profiles"_L1).toArray().first().toObject();
    EXPECT_EQ(profile.value("api_key"_L1), u"api-key-from-service"_s);
    EXPECT_EQ(profile.value("endpoint"_L1), endpoint.base());
    EXPECT_EQ(profile.value("user_id"_L1), u"standin-user"_s);
    EXPECT_EQ(profile.value("organisation_slug"_L1), u"standin"_s);

    // "init-db --force" before the identity; the pulse carries the flag.
    const QList<test::StandinCall> calls = scenario.calls();
    // The first two runs are over when the flow ends, and their positions are fixed; the pulse may
    // come later, so the third call is waited for.
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls.at(0).args, (QStringList{u"init-db"_s, u"--force"_s}));
    EXPECT_EQ(calls.at(1).args, (QStringList{u"identity-self-json"_s}));
    ASSERT_TRUE(scenario.waitForCalls(3));
    EXPECT_EQ(scenario.calls(u"pulse"_s).first().args,
              (QStringList{u"pulse"_s, u"auth_completed"_s, u"--meta"_s, u"is_reauth=false"_s}));
    ASSERT_EQ(analytics->named(u"auth.completed"_s).size(), 1);
    EXPECT_EQ(analytics->named(u"auth.completed"_s).first().value(u"is_reauth"_s), false);

    // The server is gone: a second callback reaches nothing and changes nothing.
    EXPECT_TRUE(portClosed(port));
    EXPECT_EQ(send(callback(authorize, query)).status, 0);
    EXPECT_TRUE(manager->isAuthenticated());
    EXPECT_EQ(endpoint.requests.size(), 1);

    // No secret in a log line, a child's arguments or an analytics property.
    QStringList seen;
    for (const auto &line : logs.lines())
        seen.append(line.message);
    for (const test::StandinCall &call : scenario.calls())
        seen.append(call.args);
    for (const QVariantMap &event : analytics->events)
        for (const QVariant &v : event)
            seen.append(v.toString());
    for (const QString &secret : {code, verifier, item(authorize, u"state"_s), u"api-key-from-service"_s})
        EXPECT_FALSE(seen.join(u'\n').contains(secret)) << secret.toStdString();
}

TEST_F(AuthFlowTest, ReauthenticationSkipsTheDatabaseAndPostedFormsWork)
{
    const QUrl authorize = start(true);
    // A POST whose form carries the code and the state, on the IPv4 loopback address.
    QUrl ipv4 = callback(authorize, QString());
    ipv4.setHost(u"127.0.0.1"_s);
    const QByteArray form = "code=abc&state=" + item(authorize, u"state"_s).toLatin1();
    EXPECT_EQ(send(ipv4, "POST", form).status, 302);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(manager->isAuthenticated());
    EXPECT_EQ(decodeForm(endpoint.requests.value(0)).value(u"code"_s), u"abc"_s);
    EXPECT_TRUE(scenario.calls(u"init-db"_s).isEmpty());
    EXPECT_EQ(scenario.calls(u"identity-self-json"_s).size(), 1);
    // Two runs in total here, identity and pulse: with the database run absent, the pulse is the
    // second call and not the third.
    ASSERT_TRUE(scenario.waitForCalls(2));
    EXPECT_EQ(scenario.calls(u"pulse"_s).first().args.last(), u"is_reauth=true"_s);
    EXPECT_EQ(analytics->named(u"auth.completed"_s).value(0).value(u"is_reauth"_s), true);
}

// Each successful flow reports its completion, also one that ends while already signed in;
// a failed flow reports none.
TEST_F(AuthFlowTest, EverySuccessfulFlowReportsItsCompletion)
{
    int completed = 0;
    QObject::connect(manager.get(), &AuthManager::signInCompleted, [&] { ++completed; });
    for (int round = 1; round <= 2; ++round) {
        const QUrl authorize = start();
        const QString query = u"code=abc&state="_s + item(authorize, u"state"_s);
        EXPECT_EQ(send(callback(authorize, query)).status, 302);
        ASSERT_TRUE(finished());
        EXPECT_TRUE(manager->isAuthenticated());
        EXPECT_EQ(completed, round);
    }
    const QUrl authorize = start();
    EXPECT_EQ(send(callback(authorize, u"error=access_denied&state="_s + item(authorize, u"state"_s))).status, 302);
    ASSERT_TRUE(finished());
    EXPECT_EQ(completed, 2);
}

// Every way a callback can end the flow: one answer to the browser, one published error,
// the keychain untouched, the server gone.
TEST_F(AuthFlowTest, RejectedCallbacksEndTheFlowOnce)
{
    // A case with a form is sent as POST, one without as GET. The status decides how the answer is
    // read: for 302 it is the path that follows the base address in Location, otherwise the
    // response body.
    struct Case {
        const char *name;
        QString query;     // "{state}" stands for the right state
        QByteArray form;
        int status;
        QByteArray answer; // body, or the Location of a redirect
        QString error;
    };
    // The second case carries a code next to the error: the error wins and no token is requested.
    // In the third, "+" becomes a space and "%2B" a plus, so "access+%2B+left" reads "access +
    // left".
    const QString denied = u"/plugin-authorize-complete?plugin_auth=denied"_s;
    const Case cases[] = {
        {"error with description", u"error=access_denied&error_description=User%20said%20no&state={state}"_s, {}, 302,
         denied.toUtf8(), u"OAuth error: access_denied: User said no"_s},
        {"error alone", u"error=access_denied&state={state}&code=c"_s, {}, 302, denied.toUtf8(), u"OAuth error: access_denied"_s},
        // Form data: "+" is a space there, and a "+" meant as such comes as "%2B".
        {"description with plus signs for spaces",
         u"error=access_denied&error_description=The+user+denied+access+%2B+left&state={state}"_s, {}, 302,
         denied.toUtf8(), u"OAuth error: access_denied: The user denied access + left"_s},
        {"description with plus signs in a form body", u""_s,
         "error=access_denied&error_description=Try+again+later&state={state}", 302, denied.toUtf8(),
         u"OAuth error: access_denied: Try again later"_s},
        {"no code", u"state={state}"_s, {}, 400, "Missing code", u"No authorization code received"_s},
        {"code without a value", u"state={state}&code"_s, {}, 400, "Missing code", u"No authorization code received"_s},
    };
    for (const Case &c : cases) {
        endpoint.requests.clear();
        // The spy is made before start() so that it counts the start as well; exactly two changes,
        // the last one to false, mean that the flow ended once.
        QSignalSpy ends(manager.get(), &AuthManager::isAuthenticatingChanged);
        const QUrl authorize = start();
        const QString state = item(authorize, u"state"_s);
        QString query = c.query;
        query.replace(u"{state}"_s, state).replace(u"{STATE}"_s, state.toUpper() == state ? state.toLower() : state.toUpper());
        QByteArray form = c.form;
        form.replace("{state}", state.toLatin1());
        const HttpAnswer answer = send(callback(authorize, query), form.isEmpty() ? "GET" : "POST", form);
        EXPECT_EQ(answer.status, c.status) << c.name;
        if (c.status == 302)
            EXPECT_EQ(answer.location, endpoint.base().toUtf8() + c.answer) << c.name;
        else
            EXPECT_EQ(answer.body, c.answer) << c.name;
        ASSERT_TRUE(finished()) << c.name;
        EXPECT_EQ(manager->error(), c.error) << c.name;
        EXPECT_FALSE(manager->isAuthenticated()) << c.name;
        EXPECT_TRUE(endpoint.requests.isEmpty()) << c.name;
        EXPECT_EQ(store->writes(), 0) << c.name;
        EXPECT_TRUE(portClosed(QUrl(item(authorize, u"redirect_uri"_s)).port())) << c.name;
        // Started once, ended once.
        ASSERT_EQ(ends.size(), 2) << c.name;
        EXPECT_EQ(ends.at(1).at(0).toBool(), false) << c.name;
    }
    EXPECT_TRUE(scenario.calls().isEmpty());
}

// A callback without this flow's state can come from any page on this machine: it gets an
// error page, and the flow goes on waiting for its own callback (or its time-out).
TEST_F(AuthFlowTest, CallbacksWithoutTheFlowsStateAreAnsweredAndTheFlowWaits)
{
    struct Case {
        const char *name;
        QString query;     // "{STATE}" stands for the right state in another letter case
        QByteArray form;
    };
    // In the last case the form holds the right state and a code, but the query holds a wrong
    // state; the refusal shows that a form cannot override the query.
    const Case cases[] = {
        {"wrong state", u"code=c&state=nope"_s, {}},
        {"no state", u"code=c"_s, {}},
        {"state in another case", u"code=c&state={STATE}"_s, {}},
        {"error with a wrong state", u"error=access_denied&state=nope"_s, {}},
        {"query wins over the form", u"state=nope"_s, "state={state}&code=c"},
    };
    QSignalSpy ends(manager.get(), &AuthManager::isAuthenticatingChanged);
    // One flow serves all the cases: each callback is refused while the same flow waits, and the
    // address published at the start must still be the current one afterwards.
    const QUrl authorize = start();
    const QString state = item(authorize, u"state"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString query = c.query;
        // A state wholly in capitals becomes lower case and any other upper case, so the text sent
        // differs from the right one as long as it holds a letter: "abC" is sent as "ABC".
        query.replace(u"{STATE}"_s, state.toUpper() == state ? state.toLower() : state.toUpper());
        QByteArray form = c.form;
        form.replace("{state}", state.toLatin1());
        const HttpAnswer answer = send(callback(authorize, query), form.isEmpty() ? "GET" : "POST", form);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.body, "Invalid state");
        EXPECT_TRUE(manager->isAuthenticating());
        EXPECT_EQ(manager->error(), std::nullopt);
        EXPECT_EQ(manager->currentAuthURL(), authorize);
    }
    EXPECT_EQ(ends.size(), 1);   // started, not ended
    EXPECT_TRUE(endpoint.requests.isEmpty());

    // The flow's own callback still signs in.
    EXPECT_EQ(send(callback(authorize, u"code=c&state="_s + state)).status, 302);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(manager->isAuthenticated());
    EXPECT_EQ(endpoint.requests.size(), 1);

    // And a flow that gets only foreign callbacks ends at its time-out.
    const QUrl second = start();
    EXPECT_EQ(send(callback(second, u"code=c&state=nope"_s)).status, 400);
    EXPECT_TRUE(manager->isAuthenticating());
    timers->advance(300s);
    ASSERT_TRUE(finished());
    EXPECT_EQ(manager->error(), u"Authentication timed out. Please try again."_s);
}

// A request that asks for its connection to be closed gets its answer and then the close,
// while the flow goes on.
TEST_F(AuthFlowTest, ConnectionsAskedToCloseAreClosedAfterTheAnswer)
{
    const QUrl authorize = start();
    const quint16 port = QUrl(item(authorize, u"redirect_uri"_s)).port();
    struct Case {
        const char *name;
        QByteArray request;
        QByteArray status;
    };
    // The three requests show the rule from different sides: an explicit close, one found in a
    // comma-separated list whatever its letter case, and HTTP/1.0, where closing is the default.
    const Case cases[] = {
        {"Connection: close", "GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", "HTTP/1.1 404"},
        {"close among other options", "GET /callback?state=nope&code=c HTTP/1.1\r\nHost: localhost\r\nConnection: Upgrade, Close\r\n\r\n",
         "HTTP/1.1 400"},
        {"HTTP/1.0 without keep-alive", "GET /favicon.ico HTTP/1.0\r\nHost: localhost\r\n\r\n", "HTTP/1.1 404"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(client.waitForConnected(120000));
        client.write(c.request);
        QByteArray answer;
        // Data is read while waiting and once more afterwards, since the last bytes may come in
        // together with the close.
        const bool closed = test::waitUntil([&] {
            answer += client.readAll();
            return client.state() == QAbstractSocket::UnconnectedState;
        }, 2min);
        answer += client.readAll();
        EXPECT_TRUE(closed);
        EXPECT_TRUE(answer.startsWith(c.status)) << answer.left(64).toStdString();
    }
    // A kept connection stays open after its answer.
    QTcpSocket kept;
    kept.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(kept.waitForConnected(120000));
    kept.write("GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n");
    QByteArray answer;
    ASSERT_TRUE(test::waitUntil([&] { answer += kept.readAll(); return answer.contains("\r\n\r\n"); }, 2min));
    // A condition that is never true makes this a pause of 300 ms. Without it the check below
    // could pass before the server had a chance to close the connection.
    test::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(kept.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(manager->isAuthenticating());
}

TEST_F(AuthFlowTest, TokenExchangeFailures)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        bool redirect;
        QString error; // exact, or the start of a decoding error
    };
    const Case cases[] = {
        {"400 with an error body", 400, R"({"error":"invalid_grant"})", false, u"Failed to exchange code for token"_s},
        {"200 without access_token", 200, R"({"token":"x"})", false, u"access_token"_s},
        {"200 not JSON", 200, "<html>", false, u"malformed JSON"_s},
        {"redirect elsewhere", 307, {}, true, u"Failed to exchange code for token"_s},
    };
    // The redirect target is a second server, on the IPv6 loopback address. Status 307 would make
    // a following client repeat the POST with its body, so the code and the verifier would go
    // there; the hit count at the end has to be 0.
    QHttpServer elsewhere;
    int elsewhereHits = 0;
    elsewhere.route(u"/steal"_s, [&elsewhereHits] { ++elsewhereHits; return QByteArray("{\"access_token\":\"stolen\"}"); });
    const quint16 elsewherePort = elsewhere.listen(QHostAddress::LocalHostIPv6, 0);
    for (const Case &c : cases) {
        endpoint.answerStatus = c.status;
        endpoint.answerBody = c.body;
        endpoint.redirectTo = c.redirect ? u"http://[::1]:%1/steal"_s.arg(elsewherePort).toUtf8() : QByteArray();
        const QUrl authorize = start();
        send(callback(authorize, u"code=c&state="_s + item(authorize, u"state"_s)));
        ASSERT_TRUE(finished()) << c.name;
        ASSERT_TRUE(manager->error()) << c.name;
        EXPECT_TRUE(manager->error()->contains(c.error)) << c.name << ": " << manager->error()->toStdString();
        EXPECT_FALSE(manager->isAuthenticated()) << c.name;
        // A failed exchange must leave no trace: nothing is written to the keychain in any of the
        // cases, and after the loop no tool run may be on record.
        EXPECT_EQ(store->writes(), 0) << c.name;
    }
    EXPECT_EQ(elsewhereHits, 0);
    EXPECT_TRUE(scenario.calls().isEmpty());
}

TEST_F(AuthFlowTest, KeychainRefusalFailsTheFlowBeforeTheTool)
{
    // The status given here, 5, comes back in the error text. The empty call list shows the order:
    // the key is saved before the tool runs, so a refused save also means no "init-db".
    store->failWrites(5);
    const QUrl authorize = start();
    send(callback(authorize, u"code=c&state="_s + item(authorize, u"state"_s)));
    ASSERT_TRUE(finished());
    EXPECT_EQ(manager->error(), u"Failed to save credentials to keychain (status: 5)"_s);
    EXPECT_FALSE(manager->isAuthenticated());
    EXPECT_TRUE(scenario.calls().isEmpty());
}

TEST_F(AuthFlowTest, TimeOutAndCancelEndTheWait)
{
    // Each case brings its own way to end the wait. The first goes to 299 s and expects the flow
    // still to be waiting, then adds 1 s to reach the limit of 300 s exactly.
    struct Case {
        const char *name;
        std::function<void()> end;
        QString error;
    };
    const Case cases[] = {
        {"no callback for 300 s", [this] { timers->advance(299s); EXPECT_TRUE(manager->isAuthenticating()); timers->advance(1s); },
         u"Authentication timed out. Please try again."_s},
        {"cancel", [this] { manager->cancelAuthentication(); }, u"Authentication cancelled"_s},
    };
    for (const Case &c : cases) {
        const QUrl authorize = start();
        // Made after start(), so that a change to the previous case's error when a new flow begins
        // does not count towards this ending.
        QSignalSpy errors(manager.get(), &AuthManager::errorChanged);
        c.end();
        ASSERT_TRUE(finished()) << c.name;
        test::waitUntil([] { return false; }, 50ms); // a second resume would show here
        EXPECT_EQ(errors.size(), 1) << c.name;
        EXPECT_EQ(manager->error(), c.error) << c.name;
        EXPECT_EQ(manager->currentAuthURL(), std::nullopt) << c.name;
        EXPECT_TRUE(portClosed(QUrl(item(authorize, u"redirect_uri"_s)).port())) << c.name;
    }
    // Cancelling with no flow does nothing.
    manager->cancelAuthentication();
    EXPECT_EQ(manager->error(), u"Authentication cancelled"_s);
    // A timer left over from an ended flow could still fire during a later one, so none may be
    // pending once both flows are over.
    EXPECT_EQ(timers->pendingCount(), 0);
}

TEST_F(AuthFlowTest, IdentityFailureStillSignsIn)
{
    scenario.set(u"identity-self-json"_s, {.stderrBytes = "boom", .exitStatus = 1});
    // The stored profile stands for an earlier sign-in. Its slug differs from the "standin" that
    // the tool reports in other tests, so the later checks show where the slug was taken from.
    storeDocument({{u"profiles"_s, QJsonArray{QJsonObject{{u"organisation_slug"_s, u"acme"_s}, {u"organisation_id"_s, u"o"_s},
                                                           {u"user_id"_s, u"u"_s}}}}});
    ASSERT_TRUE(test::awaitTask(manager->loadAuthStatus()).ok());
    EXPECT_TRUE(manager->isAuthenticated());
    EXPECT_EQ(manager->organisationSlug(), u"acme"_s);

    const QUrl authorize = start(true);
    EXPECT_FALSE(manager->isAuthenticated()) << "a running flow shows as signed out";
    send(callback(authorize, u"code=c&state="_s + item(authorize, u"state"_s)));
    ASSERT_TRUE(finished());
    EXPECT_TRUE(manager->isAuthenticated());
    // With no identity reported, the earlier slug stays and the new key is stored, but the old
    // user_id is gone from the profile.
    EXPECT_EQ(manager->organisationSlug(), u"acme"_s);
    const QJsonObject profile = storedDocument().value("profiles"_L1).toArray().first().toObject();
    EXPECT_EQ(profile.value("api_key"_L1), u"api-key-from-service"_s);
    EXPECT_FALSE(profile.contains("user_id"_L1));
}

TEST_F(AuthFlowTest, OneFlowAtATime)
{
    start();
    manager->authenticate();
    manager->reauthenticate();
    // One "auth.started" event for three calls shows that the second and third began no flow. The
    // two addresses are the one flow's listeners, one for each loopback address. The flow is left
    // running for TearDown() to cancel.
    EXPECT_EQ(analytics->named(u"auth.started"_s).size(), 1);
    EXPECT_EQ(manager->callbackAddresses().size(), 2);
}

// What the server does with anything but a proper callback: the flow goes on waiting.
TEST_F(AuthFlowTest, ServerIgnoresNoiseAndLimitsConnections)
{
    const QUrl authorize = start();
    const quint16 port = QUrl(item(authorize, u"redirect_uri"_s)).port();

    // Both loopback addresses, one port.
    QStringList addresses = manager->callbackAddresses();
    // Sorted because the order of the listeners is not part of the check; "1" comes before ":", so
    // the IPv4 address is first.
    addresses.sort();
    EXPECT_EQ(addresses, (QStringList{u"127.0.0.1"_s, u"::1"_s}));

    struct Case {
        const char *name;
        QString host;
        QString path;
        QByteArray verb;
        QByteArray body;
        int status;
    };
    // One byte over 64 KiB, 65537 in all; "state=x&code=" adds 13 more, so the body sent is 14
    // bytes over the limit.
    const QByteArray big(64 * 1024 + 1, 'a');
    const Case cases[] = {
        {"other path", u"127.0.0.1"_s, u"/favicon.ico"_s, "GET", {}, 404},
        {"below the callback", u"[::1]"_s, u"/callback/x"_s, "GET", {}, 404},
        {"other method", u"127.0.0.1"_s, u"/callback"_s, "PUT", "x", 404},
        {"body over 64 KiB", u"127.0.0.1"_s, u"/callback"_s, "POST", "state=x&code=" + big, 413},
    };
    for (const Case &c : cases) {
        const QUrl url(u"http://%1:%2%3"_s.arg(c.host).arg(port).arg(c.path));
        EXPECT_EQ(send(url, c.verb, c.body).status, c.status) << c.name;
    }

    // Random bytes on a raw connection.
    {
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(raw.waitForConnected(120000));
        QByteArray noise(4096, '\0');
        // The bytes look random but are the same in each run. The factor is odd, so each stretch
        // of 256 bytes holds every byte value once; the first two are 13 and 252.
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 256);
        raw.write(noise);
        raw.flush();
        test::waitUntil([&] { return raw.state() != QAbstractSocket::ConnectedState; }, 1s);
    }

    // A connection that sends nothing is closed after 15 s.
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHostIPv6, port);
    ASSERT_TRUE(silent.waitForConnected(120000));
    test::waitUntil([] { return false; }, 100ms); // let the server accept it
    // The connection's limit runs on the manual clock, so 14 s leave it open and one more second
    // closes it. The flow itself has then used only 15 of its 300 s.
    timers->advance(14s);
    EXPECT_EQ(silent.state(), QAbstractSocket::ConnectedState);
    timers->advance(1s);
    EXPECT_TRUE(test::waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 2min));

    EXPECT_TRUE(manager->isAuthenticating());
    EXPECT_TRUE(endpoint.requests.isEmpty());
    // And the proper callback still works.
    EXPECT_EQ(send(callback(authorize, u"code=c&state="_s + item(authorize, u"state"_s))).status, 302);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(manager->isAuthenticated());
}

// Many silent connections hold no more than a handful of the app's file descriptors (its tool
// runs need them too), and a request declaring a large body reads the 413, not a reset.
TEST_F(AuthFlowTest, ServerKeepsAHandfulOfConnectionsAndAnswersLargeBodies)
{
    const QUrl authorize = start();
    const quint16 port = QUrl(item(authorize, u"redirect_uri"_s)).port();
    // Counts the process's open descriptors through /proc, so the test needs Linux. The descriptor
    // used for the listing itself is there both before and after, so it cancels out in the
    // difference.
    const auto openDescriptors = [] {
        return QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
    };
    const qsizetype descriptorsBefore = openDescriptors();

    constexpr int flood = 200;
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < flood; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        // The sockets alternate between the two loopback addresses, so the limit has to hold for
        // both listeners together and not for each.
        silent.back()->connectToHost(i % 2 ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::LocalHostIPv6), port);
    }
    const auto stillOpen = [&] {
        return std::count_if(silent.begin(), silent.end(),
                             [](const auto &socket) { return socket->state() == QAbstractSocket::ConnectedState; });
    };
    // Each client must first have left the connecting states; otherwise sockets not yet connected
    // would count as closed by the server.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return std::none_of(silent.begin(), silent.end(), [](const auto &socket) {
                return socket->state() == QAbstractSocket::HostLookupState
                    || socket->state() == QAbstractSocket::ConnectingState;
            });
        },
        10s));
    test::waitUntil([&] { return stillOpen() <= 8; }, 2min);
    test::waitUntil([] { return false; }, 200ms);
    EXPECT_LE(stillOpen(), 8);
    // A connection made after the flood is the server's newest (within the flood the two
    // listeners may take them in another order than they were made): the oldest goes for it.
    QTcpSocket latest;
    latest.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    ASSERT_TRUE(test::waitUntil([&] { return latest.state() == QAbstractSocket::ConnectedState; }, 2min));
    // The limit of 8 includes the newcomer, so at most 7 of the flood may remain.
    test::waitUntil([&] { return stillOpen() <= 7; }, 2min);
    test::waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(latest.state(), QAbstractSocket::ConnectedState);
    EXPECT_LE(stillOpen(), 7);
    // This process holds both ends: the clients still open and the server's side of them.
    EXPECT_LE(openDescriptors() - descriptorsBefore, 2 * 8 + 4);

    // Declared 4 MiB, sent whole before the answer is read (a client that does not wait for
    // "100 Continue").
    const QByteArray head = "POST /callback HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: 4194304\r\n\r\n";
    QByteArray answer;
    std::atomic<bool> done{false};
    // Blocking socket calls need a thread of their own: the server works on the test's thread,
    // which has to go on handling events in waitUntil(). Only the client thread touches the answer
    // until join(), after which the test may read it; the done flag is atomic because both threads
    // use it meanwhile.
    std::thread client([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            QByteArray request = head + QByteArray(4 * 1024 * 1024, 'a');
            for (qsizetype sent = 0; sent < request.size();) {
                // MSG_NOSIGNAL turns a connection closed by the server into an error return;
                // without it SIGPIPE would end the test process. A call may take only part of the
                // data, so the loop goes on from the count sent so far.
                const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
            // The client reads even after a failed send, since the 413 may have arrived by then.
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, n);
        }
        ::close(fd);
        done = true;
    });
    test::waitUntil([&] { return done.load(); }, 2min);
    client.join();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413 ")) << answer.left(64).toStdString();

    // And the proper callback still works.
    EXPECT_EQ(send(callback(authorize, u"code=c&state="_s + item(authorize, u"state"_s))).status, 302);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(manager->isAuthenticated());
}

TEST(AuthSecretsTest, VerifierStateAndChallengeAreUrlSafe)
{
    // Verifiers and states go into one set: 20 rounds with 2 texts each must give 40 different
    // entries, so a repeat within or across the two kinds is caught. The challenges are left out,
    // as they follow from the verifiers.
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString verifier = AuthManager::generatePKCEVerifier();
        const QString state = AuthManager::generateState();
        for (const QString &text : {verifier, state, AuthManager::generatePKCEChallenge(verifier)}) {
            // A SHA-256 digest has 32 bytes, which Base64 turns into 44 characters including one
            // "=" of padding, so 43 without it. Verifier and state must have the same length.
            EXPECT_EQ(text.size(), 43);
            EXPECT_TRUE(QRegularExpression(u"^[A-Za-z0-9_-]{43}$"_s).match(text).hasMatch()) << text.toStdString();
        }
        seen << verifier << state;
    }
    EXPECT_EQ(seen.size(), 40);
    // SHA-256 of the verifier's bytes, URL-safe Base64 without padding (digest computed apart).
    EXPECT_EQ(AuthManager::generatePKCEChallenge(u"dBjftJeZ4CVP-mJ92IZp0P4ehf8MEvtP3p3KgXrkPA0"_s),
              u"bWYHZRUt5lHKE-nJFRoP0UF9WqInBUTk-bCZDVxr_Ng"_s);
}
