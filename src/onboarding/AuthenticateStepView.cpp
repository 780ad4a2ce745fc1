/*
 * Builds the sign-in page as three stacked pages and shows the one that matches the auth manager's
 * state. The buttons only call the host's callback or ask the manager to reopen its link. The
 * manager's change signals then lead back to refresh(), which works out the state anew and
 * switches the page. A completed sign-in takes its own path through signedIn(), which hands
 * control to the host. The pages must be added in the order of the State values, because the state
 * serves as the page index.
 */
#include "onboarding/AuthenticateStepView.h"

#include "account/AuthManager.h"
#include "base/Constants.h"
#include "core/CLIInstaller.h"
#include "design/ActivitySpinner.h"
#include "design/ButtonStyles.h"
#include "design/OnboardingButton.h"
#include "design/OnboardingHeaderIcon.h"
#include "design/Painting.h"
#include "design/StyledLabel.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quellix {

namespace {

// The connecting state's tile: the spinner, light on the onboarding gradient.
class SpinnerTile final : public QWidget {
public:
    SpinnerTile(std::shared_ptr<TimerSource> timers)
    {
        setFixedSize(48, 48);
        auto *spinner = new ActivitySpinner(Qt::white, 16, this, std::move(timers));
        // Centred by hand: (48 - 16) / 2 = 16 points from the left and from the top.
        spinner->move(16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Constants::Onboarding::iconGradient());
        p.drawPath(Painting::roundedRect(rect(), 12));
    }
};

// Starts a page's layout with a stretch above the content. The caller must add an equal stretch
// after its last item, as the two together keep the content in the vertical middle.
QVBoxLayout *column(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    return layout;
}

// Inter 14 regular, line spacing 3, contentSecondary, centred, 40 points in from each side.
StyledLabel *bodyText(const QString &text, StyledLabel::Format format, QVBoxLayout *into)
{
    auto *label = new StyledLabel(text, interStyle(14, FontWeight::regular, ColorToken::contentSecondary,
                                                   ColorScheme::light, 3),
                                  format, Qt::AlignHCenter);
    label->setLinkColor(Tokens::color(ColorToken::contentLink, ColorScheme::light));
    // The side margins need a layout of their own, hence the extra row. It is added without an
    // alignment, so it spans the whole column and the label gets that width less 2 x 40 points.
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(40, 0, 40, 0);
    rowLayout->addWidget(label);
    into->addWidget(row);
    return label;
}

StyledLabel *title(const QString &text)
{
    return new StyledLabel(text, onboardingTitle(ColorScheme::light), StyledLabel::Format::plain, Qt::AlignHCenter);
}

OnboardingHeaderIcon::Icon headerFor(bool useAppIcon)
{
    return useAppIcon ? OnboardingHeaderIcon::appIcon() : OnboardingHeaderIcon::image(QStringLiteral("lock-closed"));
}

} // namespace

AuthenticateStepView::AuthenticateStepView(QPointer<AuthManager> manager, std::function<void()> onNext,
                                           std::function<void()> authCallback, Texts texts, QWidget *parent,
                                           std::shared_ptr<TimerSource> timers)
    : QWidget(parent), m_manager(std::move(manager)), m_onNext(std::move(onNext)),
      m_authCallback(std::move(authCallback)), m_texts(std::move(texts))
{
    setObjectName(QStringLiteral("authenticateStep"));
    m_pages = new QStackedLayout(this);
    // Shared by the start and retry buttons, so a retry is simply a new start. Without a callback
    // the click does nothing.
    const auto start = [this] {
        if (m_authCallback)
            m_authCallback();
    };

    // Initial.
    auto *initial = new QWidget;
    QVBoxLayout *layout = column(initial);
    m_initialIcon = new OnboardingHeaderIcon(headerFor(m_texts.useAppIcon));
    layout->addWidget(m_initialIcon, 0, Qt::AlignHCenter);
    layout->addWidget(title(m_texts.title), 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    m_subtitle = bodyText(m_texts.subtitle, StyledLabel::Format::markdown, layout);
    m_subtitle->setObjectName(QStringLiteral("authenticateSubtitle"));
    layout->addSpacing(32);
    m_start = new OnboardingButton(m_texts.useAppIcon ? QStringLiteral("Sign in") : QStringLiteral("Authenticate"),
                                   nullptr, timers);
    connect(m_start, &QAbstractButton::clicked, this, start);
    layout->addWidget(m_start, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_pages->addWidget(initial);

    // Connecting.
    auto *connecting = new QWidget;
    layout = column(connecting);
    layout->addWidget(new SpinnerTile(timers), 0, Qt::AlignHCenter);
    layout->addSpacing(32);
    layout->addWidget(title(QStringLiteral("Connecting")), 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(new StyledLabel(QStringLiteral("This shouldn't take long..."),
                                      interStyle(14, FontWeight::regular, ColorToken::contentSecondary, ColorScheme::light),
                                      StyledLabel::Format::plain, Qt::AlignHCenter),
                      0, Qt::AlignHCenter);
    layout->addSpacing(12);
    auto *reopen = new StyledButton(ButtonStyle::ghostText, QStringLiteral("Reopen link"));
    reopen->setObjectName(QStringLiteral("reopenLink"));
    reopen->setAccessibleName(reopen->text());
    reopen->setColorScheme(ColorScheme::light);
    reopen->setFont(interFont(12, FontWeight::regular));
    // The manager is held weakly and may be gone by the time of the click.
    connect(reopen, &QAbstractButton::clicked, this, [this] {
        if (m_manager)
            m_manager->reopenAuthURL();
    });
    m_reopen = reopen;
    layout->addWidget(reopen, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_pages->addWidget(connecting);

    // Error.
    auto *failed = new QWidget;
    layout = column(failed);
    // A widget can sit in only one page, so this page needs an icon of its own. headerIcon() keeps
    // returning the initial page's.
    layout->addWidget(new OnboardingHeaderIcon(headerFor(m_texts.useAppIcon)), 0, Qt::AlignHCenter);
    layout->addWidget(title(m_texts.title), 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    // Created empty; refresh() fills it with the manager's message.
    m_error = bodyText(QString(), StyledLabel::Format::plain, layout);
    m_error->setObjectName(QStringLiteral("signInError"));
    layout->addSpacing(32);
    m_retry = new OnboardingButton(QStringLiteral("Try again"), nullptr, timers);
    connect(m_retry, &QAbstractButton::clicked, this, start);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_pages->addWidget(failed);

    // Without a manager nothing is connected and refresh() returns at once, so the page stays in
    // its initial state.
    if (m_manager) {
        connect(m_manager, &AuthManager::isAuthenticatingChanged, this, &AuthenticateStepView::refresh);
        connect(m_manager, &AuthManager::errorChanged, this, &AuthenticateStepView::refresh);
        connect(m_manager, &AuthManager::signInCompleted, this, &AuthenticateStepView::signedIn);
    }
    // Picks up a flow that was already running or had already failed before this page was made.
    refresh();
}

// The connecting state has no main button. The start button is returned there too, although its
// page is not the one shown.
OnboardingButton *AuthenticateStepView::primaryButton() const
{
    return m_state == State::error ? m_retry : m_start;
}

OnboardingHeaderIcon *AuthenticateStepView::headerIcon() const
{
    return m_initialIcon;
}

// Derives the state from the manager alone, so it can run at any time and in any order of signals.
// A running sign-in wins over an error: if the last message is still set during a retry, the
// connecting page shows.
void AuthenticateStepView::refresh()
{
    if (!m_manager)
        return;
    if (m_manager->isAuthenticating())
        m_state = State::connecting;
    else if (m_manager->error())
        m_state = State::error;
    else
        m_state = State::initial;
    // With no error the label is emptied, so an old message does not linger.
    m_error->setText(m_manager->error().value_or(QString()));
    // The values count from 0 in the order the pages were added: initial 0, connecting 1, error 2.
    m_pages->setCurrentIndex(int(m_state));
}

void AuthenticateStepView::signedIn()
{
    // The signal reaches this page even while it is hidden, and a hidden page must not move its
    // host on.
    if (!isVisible())
        return;
    // Every completed sign-in moves on, also one made after coming back to this page while
    // already signed in.
    if (!m_texts.skipCLISetup)
        CLIInstaller::ensureSymlink();
    if (m_onNext) {
        // Calling a copy keeps the callable alive to its end, even if it destroys this page and
        // m_onNext with it. Nothing after the call may touch a member.
        const std::function<void()> next = m_onNext;
        next();
    }
}

} // namespace quellix
