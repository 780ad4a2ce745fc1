#pragma once

#include "base/TimerSource.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QStackedLayout;

namespace quellix {

class AuthManager;
class OnboardingButton;
class OnboardingHeaderIcon;
class StyledLabel;

// The sign-in page's texts and flags (the wizard uses the defaults; the sign-in windows pass
// their configuration's).
struct AuthenticateStepTexts {
    QString title = QStringLiteral("Connect to Quellix");
    QString subtitle = QStringLiteral("Opens a browser for secure authentication\nthrough your Quellix account");
    bool skipCLISetup = false;
    bool useAppIcon = false;
};

// The sign-in page, in the wizard and in the separate sign-in windows: it starts the browser
// sign-in through `authCallback`, shows the flow's progress (with "Reopen link") and its error
// ("Try again"), and calls `onNext` once for every sign-in that completes while it is shown
// (first ensuring the tool's link in the home folder unless `skipCLISetup`). It holds no
// sign-in logic of its own. The error text is shown as written; the subtitle is markdown.
class AuthenticateStepView : public QWidget {
    Q_OBJECT
public:
    using Texts = AuthenticateStepTexts;
    enum class State { initial, connecting, error };

    AuthenticateStepView(QPointer<AuthManager> manager, std::function<void()> onNext,
                         std::function<void()> authCallback, Texts texts = {}, QWidget *parent = nullptr,
                         std::shared_ptr<TimerSource> timers = TimerSource::system());

    State state() const { return m_state; }
    const Texts &texts() const { return m_texts; }
    // The page's main button: "Authenticate" / "Sign in" in the initial state, "Try again" in the
    // error state.
    OnboardingButton *primaryButton() const;
    QAbstractButton *reopenLinkButton() const { return m_reopen; }
    StyledLabel *subtitleLabel() const { return m_subtitle; }
    StyledLabel *errorLabel() const { return m_error; }
    OnboardingHeaderIcon *headerIcon() const;

private:
    void refresh();
    void signedIn();

    QPointer<AuthManager> m_manager;
    std::function<void()> m_onNext;
    std::function<void()> m_authCallback;
    Texts m_texts;
    State m_state = State::initial;
    QStackedLayout *m_pages = nullptr;
    OnboardingButton *m_start = nullptr;
    OnboardingButton *m_retry = nullptr;
    OnboardingHeaderIcon *m_initialIcon = nullptr;
    QAbstractButton *m_reopen = nullptr;
    StyledLabel *m_subtitle = nullptr;
    StyledLabel *m_error = nullptr;
};

} // namespace quellix
