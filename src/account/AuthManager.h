#pragma once

#include "base/LoggerFactory.h"
#include "base/TimerSource.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

class AuthCallbackServer;
class AuthNetwork;
struct AuthCallbackAnswer;
struct AuthCallbackRequest;

// The process-wide sign-in: an OAuth 2 authorization-code flow with PKCE (S256) through the
// user's browser, the code received on a loopback server of our own, exchanged for the API
// key that goes into the keychain profile. Publishes whether the user is signed in, whether a
// flow runs and the last failure. Main thread only; one flow at a time.
//
// The server and the token request are the network side (AuthNetwork), in the on-demand
// module: it is loaded when the first flow starts, and a flow that cannot load it fails with
// AuthError::networkUnavailable().
//
// The verifier, the state, the code and the token are never logged, never sent to analytics
// and never passed to a child process.
class AuthManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool isAuthenticating READ isAuthenticating NOTIFY isAuthenticatingChanged)
public:
    struct Options {
        std::shared_ptr<TimerSource> timers = TimerSource::system();
        // The token request goes through this QNetworkAccessManager (none: one of the network
        // side's own); a plain QObject here, as the network types stay in the on-demand module.
        QObject *network = nullptr;
        std::chrono::milliseconds callbackTimeout{300'000};
        std::chrono::milliseconds connectionIdleTimeout{15'000};
        std::chrono::milliseconds tokenRequestTimeout{60'000};
    };

    explicit AuthManager(QObject *parent = nullptr);
    explicit AuthManager(Options options, QObject *parent = nullptr);
    ~AuthManager() override;

    bool isAuthenticated() const { return m_isAuthenticated; }
    bool isAuthenticating() const { return m_isAuthenticating; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &organisationSlug() const { return m_organisationSlug; }
    // The authorize address of the running flow (none when no flow waits for the browser).
    const std::optional<QUrl> &currentAuthURL() const { return m_currentAuthURL; }
    // The callback server's listening addresses while a flow waits, as text ("::1",
    // "127.0.0.1"; for diagnostics and tests).
    QStringList callbackAddresses() const;

    // Signed in when the keychain item holds data; also takes the organisation slug of the
    // stored identity when none is known yet.
    QCoro::Task<void> loadAuthStatus();
    void authenticate() { startAuth(false); }
    void reauthenticate() { startAuth(true); }
    void reopenAuthURL();
    // Starts a flow unless one runs; returns at once.
    void startAuth(bool isReauth);
    // Ends a waiting flow with "Authentication cancelled"; tears the flow's server down.
    void cancelAuthentication();
    // The session is gone (the tool said so): shows as signed out until a flow succeeds.
    void markSessionExpired() { setAuthenticated(false); }

    // Called when the browser has delivered the callback (the sign-in window raises itself).
    std::function<void()> onAuthCallbackReceived;

    // Secrets for one flow: 32 bytes of the system's secure random generator, URL-safe
    // Base64 without padding (43 characters).
    static QString generatePKCEVerifier();
    static QString generateState() { return generatePKCEVerifier(); }
    // SHA-256 of the verifier, encoded the same way.
    static QString generatePKCEChallenge(const QString &verifier);
    // The authorize address with its eight query items; none when the endpoint is unusable.
    static std::optional<QUrl> buildAuthURL(const QString &challenge, const QString &state, const QString &redirectURI);
    // The token request's body: five form fields, each value form-encoded.
    static QByteArray tokenRequestBody(const QString &code, const QString &verifier, const QString &redirectURI);

Q_SIGNALS:
    void isAuthenticatedChanged(bool);
    void isAuthenticatingChanged(bool);
    void errorChanged(const std::optional<QString> &);
    void organisationSlugChanged(const std::optional<QString> &);
    // A sign-in flow ended successfully (each one, also when the user was signed in before).
    void signInCompleted();

private:
    struct CallbackWait;

    QCoro::Task<> runFlow(bool isReauth);
    QCoro::Task<void> performOAuth(bool isReauth);
    QCoro::Task<std::pair<QString, QString>> presentOAuthWithLocalServer(QString challenge, QString state);
    AuthCallbackAnswer handleOAuthCallback(const AuthCallbackRequest &request, const QString &expectedState,
                                           const QString &redirectURI);
    QCoro::Task<QString> exchangeCodeForToken(QString code, QString verifier, QString redirectURI);
    void succeedWith(const QString &code, const QString &redirectURI);
    void failWithError(const std::exception_ptr &error);
    void cleanup();
    static void openAuthPage(const QUrl &url);

    void setAuthenticated(bool value);
    void setAuthenticating(bool value);
    void setError(const std::optional<QString> &value);
    void setOrganisationSlug(const std::optional<QString> &value);

    Options m_options;
    // Loaded by the first flow.
    QPointer<AuthNetwork> m_network;
    OLogger m_log;
    bool m_isAuthenticated = false;
    bool m_isAuthenticating = false;
    std::optional<QString> m_error;
    std::optional<QString> m_organisationSlug;
    std::optional<QString> m_pendingState;
    std::shared_ptr<CallbackWait> m_pendingContinuation;
    std::shared_ptr<TimerHandle> m_timeoutTask;
    QPointer<AuthCallbackServer> m_callbackServer;
    bool m_isReauthentication = false;
    std::optional<QUrl> m_currentAuthURL;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quellix
