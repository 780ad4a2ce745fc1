/*
 * Runs one browser sign-in as a chain of coroutines. startAuth() launches runFlow(), which awaits
 * performOAuth() and turns its exceptions into the published error. performOAuth() waits in
 * presentOAuthWithLocalServer() for a code, then exchanges it, saves the token and records the
 * identity. The wait is a shared CallbackWait, settled by the callback handler, the time-out, a
 * cancel or the destructor. Coroutines that touch members after a suspension hold a copy of the
 * alive flag and must check it first, as the manager may be destroyed meanwhile.
 */
#include "account/AuthManager.h"

#include "account/AuthError.h"
#include "account/AuthNetwork.h"
#include "account/KeychainProfileHelper.h"
#include "account/TokenResponse.h"
#include "base/AnalyticsEvents.h"
#include "base/Constants.h"
#include "base/LoopbackHost.h"
#include "base/ProfileIdentity.h"
#include "base/SafeURL.h"
#include "core/CLIInstaller.h"
#include "core/GoCommandRunner.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTimer>

#include <array>
#include <utility>
#include <coroutine>

using namespace Qt::StringLiterals;

namespace quellix {

namespace {

// Goes into both the authorize address and the token request; the two must agree, as OAuth ties a
// code to the client it was issued to.
const QString kClientId = u"quellix-desktop"_s;

QString urlSafeBase64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)).trimmed();
}

// One item of a query or form: the name, and the value when the item had "=".
struct FormItem {
    QString name;
    std::optional<QString> value;
};

// One name or value of form data (application/x-www-form-urlencoded, which the sign-in
// service's redirect uses for its query too): "+" is a space, a literal "+" comes as "%2B".
QString formDecoded(QByteArray piece)
{
    // Must come before the percent-decoding: "a%2Bb+c" becomes "a%2Bb c" and then "a+b c". The
    // other order would turn the literal plus into a space too.
    piece.replace('+', ' ');
    return QUrl::fromPercentEncoding(piece);
}

QList<FormItem> formItems(const QByteArray &encoded)
{
    QList<FormItem> items;
    if (encoded.isEmpty())
        return items;
    // Split before decoding, so an encoded separator stays in its value: "a=1%262&b" gives a with
    // "1&2", and b without a value.
    for (const QByteArray &piece : encoded.split('&')) {
        // Only the first "=" separates, so "code=ab==" keeps the value "ab==".
        const qsizetype eq = piece.indexOf('=');
        if (eq < 0)
            items.append({formDecoded(piece), std::nullopt});
        else
            items.append({formDecoded(piece.left(eq)), formDecoded(piece.mid(eq + 1))});
    }
    return items;
}

// The first item of that name decides; an item without "=" has no value.
std::optional<QString> firstValue(const QList<FormItem> &items, const QString &name)
{
    for (const FormItem &item : items) {
        if (item.name == name)
            return item.value;
    }
    return std::nullopt;
}

AuthCallbackAnswer textResponse(int status, const QByteArray &text)
{
    return {.status = status, .contentType = QByteArrayLiteral("text/plain; charset=utf-8"), .body = text, .location = {}};
}

AuthCallbackAnswer redirectResponse(const QString &address)
{
    return {.status = 302, .contentType = {}, .body = {}, .location = address.toUtf8()};
}

QString completionPage(bool success)
{
    return Constants::URL::apiEndpoint() + u"/plugin-authorize-complete?plugin_auth="_s + (success ? u"success"_s : u"denied"_s);
}

// Call after each co_await and before the next use of a member; the exception unwinds to
// runFlow(), which checks the same flag.
void throwIfGone(const std::shared_ptr<bool> &alive)
{
    if (!*alive)
        throw AuthError::userCancelled();
}

} // namespace

// The one-shot completion the flow waits on: settled at most once, and the waiting
// coroutine resumes on a later turn of the main event loop (never inside the HTTP server's
// handler that settled it).
struct AuthManager::CallbackWait {
    // The code and the redirect address it was requested with, in that order.
    std::optional<std::pair<QString, QString>> value;
    // Takes precedence over the value when the wait is resumed.
    std::exception_ptr error;
    bool settled = false;
    // Empty until a coroutine suspends on the wait, and again once its resume is queued.
    std::coroutine_handle<> handle;

    void settle()
    {
        // Set before the handle is looked at: if nothing waits yet, await_ready() sees it later
        // and the coroutine does not suspend at all.
        settled = true;
        if (!handle)
            return;
        // Taken out of the struct, so the same suspension cannot be resumed twice.
        const std::coroutine_handle<> waiting = std::exchange(handle, {});
        // Queued on the application object, not the manager: the destructor settles too, and a
        // call queued on the manager would be dropped with it, leaving the coroutine suspended.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }

    struct Awaiter {
        // Keeps the wait alive after cleanup() has dropped the manager's reference.
        std::shared_ptr<CallbackWait> wait;
        bool await_ready() const noexcept { return wait->settled; }
        void await_suspend(std::coroutine_handle<> h) { wait->handle = h; }
        std::pair<QString, QString> await_resume()
        {
            if (wait->error)
                std::rethrow_exception(wait->error);
            // Relies on whoever settles having stored a value or an error first.
            return *wait->value;
        }
    };
};

AuthManager::AuthManager(QObject *parent)
    : AuthManager(Options(), parent)
{
}

AuthManager::AuthManager(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_log(LoggerFactory::logger(u"auth"_s))
{
    // Assigned without the change signal, as nothing can be connected during construction.
    if (const auto identity = ProfileIdentity::readIdentity())
        m_organisationSlug = identity->organisationSlug;
}

// The alive flag is cleared first, so suspended coroutines stop at their next check instead of
// touching members. A flow still waiting for the browser is then settled as cancelled, which lets
// its coroutine frames finish.
AuthManager::~AuthManager()
{
    *m_alive = false;
    if (m_pendingContinuation && !m_pendingContinuation->settled) {
        m_pendingContinuation->error = std::make_exception_ptr(AuthError::userCancelled());
        m_pendingContinuation->settle();
    }
    if (m_timeoutTask)
        m_timeoutTask->cancel();
    if (m_callbackServer)
        m_callbackServer->stop();
}

QStringList AuthManager::callbackAddresses() const
{
    return m_callbackServer ? m_callbackServer->listeningAddresses() : QStringList{};
}

QCoro::Task<void> AuthManager::loadAuthStatus()
{
    auto alive = m_alive;
    QCoro::Task<bool> credentials = KeychainProfileHelper::async::hasCredentials();
    const bool found = co_await credentials;
    if (!*alive)
        co_return;
    setAuthenticated(found);
    if (!m_organisationSlug) {
        QCoro::Task<std::optional<ProfileIdentity::Identity>> read = KeychainProfileHelper::async::readIdentity();
        const std::optional<ProfileIdentity::Identity> identity = co_await read;
        // The slug is tested again because a sign-in may have set it during the read, and that
        // newer value must stay.
        if (*alive && identity && !m_organisationSlug)
            setOrganisationSlug(identity->organisationSlug);
    }
}

void AuthManager::reopenAuthURL()
{
    // Does nothing once the flow has stopped waiting, as cleanup() clears the address.
    if (m_currentAuthURL)
        openAuthPage(*m_currentAuthURL);
}

void AuthManager::openAuthPage(const QUrl &url)
{
    // The service's own page: https, or plain http only for a service on this machine (the
    // same rule the token request follows).
    if (url.scheme() == u"http"_s && isLoopbackHost(url.host()))
        SafeURL::openLocalService(url);
    else
        SafeURL::openWeb(url);
}

void AuthManager::startAuth(bool isReauth)
{
    if (m_isAuthenticating)
        return;
    setAuthenticating(true);
    // Shown as signed out while the flow runs, for a reauthentication too; a failed flow leaves it
    // so.
    setAuthenticated(false);
    m_isReauthentication = isReauth;
    setError(std::nullopt);
    m_log.track(AuthStarted(isReauth));
    // The task is dropped on purpose of the call's form: QCoro starts the coroutine at once and it
    // runs on without its task object. The state above must be set first, as the flow may already
    // fail before its first suspension.
    runFlow(isReauth);
}

QCoro::Task<> AuthManager::runFlow(bool isReauth)
{
    auto alive = m_alive;
    // Kept in the frame rather than in a member, as the manager may be gone when the exception
    // arrives.
    std::optional<QString> failure;
    try {
        QCoro::Task<void> flow = performOAuth(isReauth);
        co_await flow;
    } catch (const std::exception &error) {
        failure = describeException(error);
    } catch (...) {
        failure = u"Unknown error"_s;
    }
    if (!*alive)
        co_return;
    if (failure) {
        // The error is set before the running state ends, so a slot on isAuthenticatingChanged
        // already finds it.
        setError(failure);
        setAuthenticating(false);
        co_return;
    }
    setAuthenticated(true);
    setAuthenticating(false);
    // Comes last, when both properties have their final values.
    emit signInCompleted();
}

// Every step needs the result of the one before, and an exception from any of them ends the whole
// flow in runFlow().
QCoro::Task<void> AuthManager::performOAuth(bool isReauth)
{
    auto alive = m_alive;
    // Stays in this coroutine until the token request; the browser gets only the challenge, from
    // which the verifier cannot be computed.
    const QString verifier = generatePKCEVerifier();
    const QString challenge = generatePKCEChallenge(verifier);
    const QString state = generateState();

    QCoro::Task<std::pair<QString, QString>> browser = presentOAuthWithLocalServer(challenge, state);
    const std::pair<QString, QString> callback = co_await browser;
    throwIfGone(alive);
    if (onAuthCallbackReceived)
        onAuthCallbackReceived();

    // The second item is the redirect address from the authorize request, which OAuth wants
    // repeated unchanged here.
    QCoro::Task<QString> exchange = exchangeCodeForToken(callback.first, verifier, callback.second);
    const QString token = co_await exchange;
    throwIfGone(alive);

    QCoro::Task<void> save = KeychainProfileHelper::async::saveProfile(token);
    co_await save;
    throwIfGone(alive);

    // A reauthentication skips the database initialisation.
    if (!isReauth) {
        QCoro::Task<void> database = CLIInstaller::initializeDatabase();
        co_await database;
        throwIfGone(alive);
    }
    QCoro::Task<std::optional<Identity>> fetch = CLIInstaller::fetchIdentity();
    const std::optional<Identity> identity = co_await fetch;
    throwIfGone(alive);
    // No identity is not a failure: the sign-in still succeeds and the known slug stays.
    if (identity) {
        QCoro::Task<void> record = KeychainProfileHelper::async::updateIdentity(
            identity->userId, identity->organisationId, identity->organisationSlug, identity->userEmail);
        co_await record;
        throwIfGone(alive);
        // Replaces a known slug, unlike loadAuthStatus(), which only fills an empty one.
        setOrganisationSlug(identity->organisationSlug);
    }
    m_log.track(AuthCompleted(isReauth));
    GoCommandRunner::sendPulse(u"auth_completed"_s, {{u"is_reauth"_s, isReauth ? u"true"_s : u"false"_s}});
}

// Sets up the server, opens the browser and returns the code with its redirect address. A set-up
// failure does not throw directly: it settles the wait, so the co_await at the end rethrows it
// without suspending and every ending passes through cleanup().
QCoro::Task<std::pair<QString, QString>> AuthManager::presentOAuthWithLocalServer(QString challenge, QString state)
{
    auto alive = m_alive;
    auto wait = std::make_shared<CallbackWait>();
    m_pendingState = state;
    m_pendingContinuation = wait;
    QPointer<AuthManager> self(this);
    m_timeoutTask = m_options.timers->singleShot(m_options.callbackTimeout, [self, wait] {
        // The comparison keeps a timer from an earlier flow from ending a newer one.
        if (self && self->m_pendingContinuation == wait)
            self->failWithError(std::make_exception_ptr(AuthError::timeout()));
    });

    // The network side is loaded with the first flow; without it the flow ends at once.
    if (!m_network)
        m_network = AuthNetwork::load(m_options.network, this);
    if (!m_network) {
        failWithError(std::make_exception_ptr(AuthError::networkUnavailable()));
    } else {
        // The route is in place before the port exists; it learns the redirect address below,
        // before any browser can know the port.
        auto redirectURI = std::make_shared<QString>();
        AuthCallbackServer::Settings settings;
        settings.timers = m_options.timers;
        settings.idleTimeout = m_options.connectionIdleTimeout;
        m_callbackServer = m_network->makeCallbackServer(
            settings,
            [self, state, redirectURI](const AuthCallbackRequest &request) {
                // The server may still call the handler when the manager is gone; it then gets a
                // bare 500.
                if (!self)
                    return AuthCallbackAnswer{.status = 500, .contentType = {}, .body = {}, .location = {}};
                return self->handleOAuthCallback(request, state, *redirectURI);
            },
            this);

        const std::optional<quint16> port = m_callbackServer->listen();
        if (!port) {
            failWithError(std::make_exception_ptr(AuthError::serverStartFailed()));
        } else {
            *redirectURI = u"http://localhost:%1/callback"_s.arg(*port);
            m_log.info(u"Local callback server listening on port %1"_s.arg(*port));
            const std::optional<QUrl> url = buildAuthURL(challenge, state, *redirectURI);
            if (!url) {
                failWithError(std::make_exception_ptr(AuthError::invalidURL()));
            } else {
                // Stored before the page opens, so that reopenAuthURL() can show it again while
                // the flow waits.
                m_currentAuthURL = url;
                openAuthPage(*url);
            }
        }
    }

    // Uses the local pointer, as a failure above has already reset m_pendingContinuation.
    CallbackWait::Awaiter awaiter{wait};
    const std::pair<QString, QString> result = co_await awaiter;
    throwIfGone(alive);
    co_return result;
}

// Runs inside the server's handler and decides both the browser's answer and the flow's outcome.
// The state is checked before anything else, so a request without it cannot end the flow; an error
// then takes precedence over a code.
AuthCallbackAnswer AuthManager::handleOAuthCallback(const AuthCallbackRequest &request, const QString &expectedState,
                                                    const QString &redirectURI)
{
    const QList<FormItem> query = formItems(request.query);
    QList<FormItem> form;
    // Stateless makes a sequence cut off at the end count as an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString bodyText = utf8(request.body);
    // A body that is not valid UTF-8 is ignored as a whole, and the query alone counts.
    if (!utf8.hasError())
        form = formItems(bodyText.toUtf8());
    const auto parameter = [&](const QString &name) -> std::optional<QString> {
        // The query wins over the body; a query item without "=" has no value, so the body is
        // asked next.
        if (const std::optional<QString> value = firstValue(query, name))
            return value;
        return firstValue(form, name);
    };

    const std::optional<QString> state = parameter(u"state"_s);
    if (!state || *state != expectedState) {
        // Not this flow's callback: any local page can send one. It is answered and the flow
        // goes on waiting for its own callback, until its time-out.
        m_log.info(u"Ignored a sign-in callback without this sign-in's state"_s);
        return textResponse(400, "Invalid state");
    }
    if (const std::optional<QString> error = parameter(u"error"_s)) {
        QString message = *error;
        // "access_denied" with the description "Not allowed" becomes "access_denied: Not allowed".
        if (const std::optional<QString> description = parameter(u"error_description"_s))
            message += u": "_s + *description;
        failWithError(std::make_exception_ptr(AuthError::oauth(message)));
        return redirectResponse(completionPage(false));
    }
    const std::optional<QString> code = parameter(u"code"_s);
    if (!code) {
        failWithError(std::make_exception_ptr(AuthError::noCode()));
        return textResponse(400, "Missing code");
    }
    succeedWith(*code, redirectURI);
    // Tells the browser only that the code arrived; the token exchange starts on a later turn of
    // the event loop.
    return redirectResponse(completionPage(true));
}

// The arguments are taken by value because the coroutine needs its own copies. No member is used
// after the co_await, so no alive check is needed here.
QCoro::Task<QString> AuthManager::exchangeCodeForToken(QString code, QString verifier, QString redirectURI)
{
    const QUrl url(Constants::URL::tokenEndpoint(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The code and the verifier travel only over HTTPS (plain HTTP only to this machine).
    if (!url.isValid() || url.host().isEmpty() || !(scheme == u"https"_s || (scheme == u"http"_s && isLoopbackHost(url.host()))))
        throw AuthError::invalidURL();

    // The pointer is a QPointer and turns null if the network side was destroyed since the flow
    // loaded it.
    if (!m_network)
        throw AuthError::networkUnavailable();
    QCoro::Task<AuthTokenReply> post = m_network->postForm(url, tokenRequestBody(code, verifier, redirectURI),
                                                           m_options.tokenRequestTimeout);
    const AuthTokenReply reply = co_await post;

    if (!reply.status)
        throw QuellixError(reply.errorString);
    // Tested before the failed flag, which an HTTP error status sets too: a 400 must end as
    // tokenExchangeFailed, not with the transfer's own text.
    if (*reply.status < 200 || *reply.status > 299)
        throw AuthError::tokenExchangeFailed();
    // A good status whose transfer still reported an error; its body is not parsed.
    if (reply.failed)
        throw QuellixError(reply.errorString);
    const QString token = TokenResponse::fromJson(reply.body).accessToken;
    co_return token;
}

// The value must be stored before settle(), and cleanup() must come last, as it drops the pointer
// used here.
void AuthManager::succeedWith(const QString &code, const QString &redirectURI)
{
    if (m_pendingContinuation && !m_pendingContinuation->settled) {
        m_pendingContinuation->value = std::make_pair(code, redirectURI);
        m_pendingContinuation->settle();
    }
    cleanup();
}

// Ends a waiting flow with the given error; without one, only the cleanup runs.
void AuthManager::failWithError(const std::exception_ptr &error)
{
    if (m_pendingContinuation && !m_pendingContinuation->settled) {
        m_pendingContinuation->error = error;
        m_pendingContinuation->settle();
    }
    cleanup();
}

// Reaches a flow only while it waits for the browser. Once the code has arrived there is no
// pending wait, and the token steps run on.
void AuthManager::cancelAuthentication()
{
    failWithError(std::make_exception_ptr(AuthError::userCancelled()));
}

// Ends the waiting phase, not the flow: isAuthenticating stays set until runFlow() finishes.
// Repeated calls do no harm, as what is already cleared is skipped or cleared again.
void AuthManager::cleanup()
{
    if (m_timeoutTask) {
        m_timeoutTask->cancel();
        m_timeoutTask.reset();
    }
    if (m_callbackServer) {
        // Stopped on the next turn of the event loop: the answer to the request that ended
        // the flow is still being written by the server's handler.
        QPointer<AuthCallbackServer> server = m_callbackServer;
        // Cleared at once, so that a new flow can install its own server while this one is still
        // to be stopped.
        m_callbackServer = nullptr;
        // With the server as context, the call is dropped if the server is destroyed first.
        QTimer::singleShot(0, server, [server] {
            server->stop();
            server->deleteLater();
        });
    }
    m_pendingContinuation.reset();
    m_pendingState.reset();
    m_currentAuthURL.reset();
    m_isReauthentication = false;
}

QString AuthManager::generatePKCEVerifier()
{
    // Eight words of four bytes make the 32 random bytes.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return urlSafeBase64(QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words)));
}

QString AuthManager::generatePKCEChallenge(const QString &verifier)
{
    // PKCE hashes the verifier's text, not the 32 bytes behind it; the 32-byte digest again gives
    // 43 characters.
    return urlSafeBase64(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

std::optional<QUrl> AuthManager::buildAuthURL(const QString &challenge, const QString &state, const QString &redirectURI)
{
    QUrl url(Constants::URL::authEndpoint(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const LoggerFactory &facade = LoggerFactory::shared();
    const QString version = facade.appVersion().isEmpty() ? u"unknown"_s : facade.appVersion();
    const QList<std::pair<QString, QString>> items{
        {u"client_id"_s, kClientId},
        {u"redirect_uri"_s, redirectURI},
        {u"code_challenge"_s, challenge},
        {u"code_challenge_method"_s, u"S256"_s},
        {u"state"_s, state},
        {u"plugin_version"_s, version},
        {u"device_name"_s, facade.deviceId()},
        {u"response_type"_s, u"code"_s},
    };
    // Each name and value is encoded before joining, so a separator inside one stays data: a
    // device name "A&B" is sent as "A%26B".
    QByteArray query;
    for (const auto &[name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        // Outside the unreserved characters only ":", "/", "?" and "@" stay as they are.
        query += QUrl::toPercentEncoding(name, ":/?@") + '=' + QUrl::toPercentEncoding(value, ":/?@");
    }
    // Replaces any query the endpoint had; strict mode makes the address invalid, rather than
    // repairing it, if the encoding is wrong.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// No characters are exempted here, so the redirect address is sent as
// "http%3A%2F%2Flocalhost%3A51234%2Fcallback" and decodes to the one in the authorize request.
QByteArray AuthManager::tokenRequestBody(const QString &code, const QString &verifier, const QString &redirectURI)
{
    return "grant_type=authorization_code&code=" + QUrl::toPercentEncoding(code) + "&client_id=" + kClientId.toLatin1()
        + "&redirect_uri=" + QUrl::toPercentEncoding(redirectURI) + "&code_verifier=" + QUrl::toPercentEncoding(verifier);
}

// Like the setters below, stores the value before the signal, so slots read the new one, and stays
// silent when nothing changes.
void AuthManager::setAuthenticated(bool value)
{
    if (m_isAuthenticated == value)
        return;
    m_isAuthenticated = value;
    Q_EMIT isAuthenticatedChanged(value);
}

void AuthManager::setAuthenticating(bool value)
{
    if (m_isAuthenticating == value)
        return;
    m_isAuthenticating = value;
    Q_EMIT isAuthenticatingChanged(value);
}

// As startAuth() clears the error, the same failure in two flows running is announced both times.
void AuthManager::setError(const std::optional<QString> &value)
{
    if (m_error == value)
        return;
    m_error = value;
    Q_EMIT errorChanged(value);
}

void AuthManager::setOrganisationSlug(const std::optional<QString> &value)
{
    if (m_organisationSlug == value)
        return;
    m_organisationSlug = value;
    Q_EMIT organisationSlugChanged(value);
}

} // namespace quellix
