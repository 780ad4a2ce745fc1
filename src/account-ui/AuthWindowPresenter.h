#pragma once

#include "account-ui/AuthWindow.h"
#include "account-ui/AuthWindowConfig.h"
#include "account-ui/AuthWindowDelegate.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace quellix {

class AuthManager;

// Owns one sign-in window showing the manager's flow. Main thread only.
class AuthWindowPresenter : public QObject {
    Q_OBJECT
public:
    struct Services {
        AuthWindowFactory makeWindow;
        std::function<void(bool regular)> setRegularActivationPolicy;
        std::function<void()> terminate;
    };

    AuthWindowPresenter(QPointer<AuthManager> authManager, Services services, QObject *parent = nullptr);
    ~AuthWindowPresenter() override;

    // Builds and shows the window; `onComplete` runs after a successful sign-in, once the
    // window is gone. Nothing happens when the manager is gone.
    void present(const AuthWindowConfig &config, std::function<void()> onComplete);
    // Closes the window and forgets it.
    void dismiss();
    // A window is shown. A window the user closed counts as not presented, so that a later
    // expired session or "authenticate" action can open a new one.
    bool isPresented() const;
    // Brings a presented window to the front; false when there is none.
    bool raise();
    // The view's `onNext`: dismisses the window, then runs the completion.
    void handleAuthComplete();

private:
    QPointer<AuthManager> m_authManager;
    Services m_services;
    std::unique_ptr<AuthWindow> m_window;
    std::unique_ptr<AuthWindowDelegate> m_windowDelegate;
    std::function<void()> m_onAuthComplete;
};

} // namespace quellix
