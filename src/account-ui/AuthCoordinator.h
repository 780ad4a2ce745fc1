#pragma once

#include "base/LoggerFactory.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace quellix {

class AuthCoordinatorHost;
class AuthWindowPresenter;

// Runs the expired-session flow (stop the scheduler, tear every surface down, show the
// "Session expired" window, run the normal launch again after sign-in) and opens the sign-in
// window of the "authenticate" link action. Main thread only.
class AuthCoordinator : public QObject {
    Q_OBJECT
public:
    explicit AuthCoordinator(std::weak_ptr<AuthCoordinatorHost> host, QObject *parent = nullptr);
    ~AuthCoordinator() override;

    // The expired-session flow runs, or a sign-in window is shown.
    bool isShowingAuth() const;
    // Starts the expired-session flow unless it already runs.
    void handleExpiredSession();
    // Shows the "authenticate" window unless a sign-in window already shows.
    void showCLIAuthWindow();

    // For the tool client's session-expired report, which comes from any thread: hops to the
    // main thread and starts the flow unless a sign-in window already shows.
    std::function<void()> sessionExpiredCallback();

    AuthWindowPresenter *authWindowPresenter() const { return m_authWindowPresenter; }

private:
    void completeReauth();
    AuthWindowPresenter *makePresenter(AuthCoordinatorHost &host);

    std::weak_ptr<AuthCoordinatorHost> m_host;
    QPointer<AuthWindowPresenter> m_authWindowPresenter;
    bool m_isShowingPrompt = false;
    OLogger m_log;
};

} // namespace quellix
