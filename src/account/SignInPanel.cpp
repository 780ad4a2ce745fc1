/*
 * Builds a centred column of heading, subheading, error text and one button, then keeps the button
 * and error in step with the manager. Its signals lead to refresh(), which rereads the manager's
 * state; clicks go the other way, into the manager or the start callback. The manager is held
 * weakly, so it may be destroyed before the panel.
 */
#include "account/SignInPanel.h"

#include "account/AuthManager.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quellix {

using namespace Qt::StringLiterals;

namespace {

// The subheading's inline emphasis is dropped: the text is shown as plain text.
QString plainSubtitle(QString text)
{
    return text.remove(u"**"_s);
}

} // namespace

SignInPanel::SignInPanel(QPointer<AuthManager> manager, const QString &title, const QString &subtitle,
                         const QString &buttonTitle, std::function<void()> startFlow, QWidget *parent)
    : QWidget(parent), m_manager(std::move(manager)), m_buttonTitle(buttonTitle), m_startFlow(std::move(startFlow))
{
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    auto *heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    auto *subheading = new QLabel(plainSubtitle(subtitle), this);
    subheading->setTextFormat(Qt::PlainText);
    subheading->setAlignment(Qt::AlignCenter);
    subheading->setWordWrap(true);
    layout->addWidget(subheading);
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setObjectName(u"signInError"_s);
    layout->addWidget(m_error);
    m_button = new QPushButton(buttonTitle, this);
    m_button->setObjectName(u"signInButton"_s);
    m_button->setAccessibleName(buttonTitle);
    layout->addWidget(m_button, 0, Qt::AlignCenter);
    layout->addStretch();

    // The state is read at click time, so a click during a running flow reopens its page instead
    // of starting a second flow.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (!m_manager)
            return;
        if (m_manager->isAuthenticating())
            m_manager->reopenAuthURL();
        else if (m_startFlow)
            m_startFlow();
    });
    if (m_manager) {
        connect(m_manager, &AuthManager::isAuthenticatingChanged, this, &SignInPanel::refresh);
        connect(m_manager, &AuthManager::errorChanged, this, &SignInPanel::refresh);
        connect(m_manager, &AuthManager::isAuthenticatedChanged, this, [this](bool signedIn) {
            refresh();
            // The flag is set before the callback runs and is never cleared, so a repeated signal,
            // or signing out and in again, does not report twice.
            if (signedIn && !m_reported) {
                m_reported = true;
                if (onSignedIn)
                    onSignedIn();
            }
        });
    }
    // The connections cover later signals; this call shows a flow or error that already exists.
    refresh();
}

void SignInPanel::refresh()
{
    if (!m_manager)
        return;
    const bool waiting = m_manager->isAuthenticating();
    // Waiting outranks an error: with both set, the button reads "Reopen link", matching the click
    // handler, while the error text stays visible.
    m_button->setText(waiting ? u"Reopen link"_s : m_manager->error() ? u"Try again"_s : m_buttonTitle);
    m_error->setText(m_manager->error().value_or(QString()));
    m_error->setVisible(m_manager->error().has_value());
}

} // namespace quellix
