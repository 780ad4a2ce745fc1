/*
 * Shows the wizard's closing step for the chosen integration and ends it through one callback. The
 * constructor fills in missing options, builds the content for the choice and wires up a poll,
 * which the show event starts and the hide event stops. A detection by the poll ends the step,
 * while its fallback notice reveals "Continue". Picking a terminal runs through finishSetup() into
 * the coroutine launch(), and the Cursor button into openCursor(); each has a copy block to fall
 * back on. complete() keeps no record of earlier calls, so the host must cope with more than one.
 */
#include "onboarding/CompletionStepView.h"

#include "base/AnalyticsEvents.h"
#include "base/SafeURL.h"
#include "base/TerminalPreference.h"
#include "design/IconLibrary.h"
#include "design/OnboardingButton.h"
#include "design/OnboardingHeaderIcon.h"
#include "design/StyledLabel.h"
#include "design/Tokens.h"
#include "design/Typography.h"
#include "design/WindowFrame.h"
#include "integrations-ui/CopyableBlock.h"
#include "integrations-ui/MCPOnboardingPoll.h"
#include "integrations/CursorInstaller.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/ShellEscape.h"
#include "onboarding/OnboardingDropdown.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace quellix {

namespace {

const QString kSetupPrompt = QStringLiteral("Get started with Quellix");

// Makes a body label without a parent; the layout it is added to passes it to the page.
StyledLabel *text(const QString &value)
{
    return new StyledLabel(value, interStyle(14, FontWeight::regular, ColorToken::contentSecondary, ColorScheme::light),
                           StyledLabel::Format::plain, Qt::AlignHCenter);
}

// A 14-point image tinted contentPrimary.
class SmallIcon final : public QWidget {
public:
    explicit SmallIcon(const QString &name) : m_name(name) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        IconLibrary::paint(p, rect(), m_name, Tokens::color(ColorToken::contentPrimary, ColorScheme::light));
    }

private:
    QString m_name;
};

// The wording that differs between the two terminal agents. `title` and `sessionName` are used
// when a terminal was found, `icon` and `fallbackLabel` when none was, as in "Paste this command
// into a new", the icon, "Claude Code to complete set up".
struct AgentBlock {
    QString title;
    QString sessionName;
    QString fallbackLabel;
    QString icon;
};

} // namespace

CompletionStepView::CompletionStepView(IntegrationChoice integrationChoice, std::function<void()> onComplete,
                                       Options options, QWidget *parent)
    : QWidget(parent), m_choice(integrationChoice), m_onComplete(std::move(onComplete)), m_options(std::move(options)),
      m_log(LoggerFactory::logger(QStringLiteral("onboarding")))
{
    setObjectName(QStringLiteral("completionStep"));
    // Empty options are replaced before anything uses them. The poll takes the timers right away,
    // command() calls the gate while the content is being built, and calling an empty
    // std::function would throw.
    if (!m_options.timers)
        m_options.timers = TimerSource::system();
    m_poll = new MCPOnboardingPoll(m_options.timers, this);
    if (!m_options.launch)
        m_options.launch = FinishSetupTerminal::none();
    if (!m_options.installedTerminals)
        m_options.installedTerminals = [] { return TerminalApp::installedTerminals(); };
    if (!m_options.rolloutGate)
        m_options.rolloutGate = [] { return IntegrationConfig::enabled(); };
    // Read once and kept, so the dropdown's indexes go on matching this list. A terminal installed
    // later is not noticed by this step.
    m_terminals = m_options.installedTerminals();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    const bool waiting = needsMCPDetection();
    layout->addWidget(new OnboardingHeaderIcon(waiting ? OnboardingHeaderIcon::image(QStringLiteral("terminal-code"))
                                                       : OnboardingHeaderIcon::systemSymbol(
                                                             QStringLiteral("checkmark.circle.fill"))),
                      0, Qt::AlignHCenter);
    layout->addWidget(new StyledLabel(waiting ? QStringLiteral("One more thing…") : QStringLiteral("You're all set"),
                                      onboardingTitle(ColorScheme::light), StyledLabel::Format::plain, Qt::AlignHCenter),
                      0, Qt::AlignHCenter);
    layout->addSpacing(8);

    // Builds the dropdown with a paste hint or, without a terminal, a single line of instructions;
    // the copy block follows in both cases. The lambda captures locals by reference and is called
    // only within this constructor. The dropdown's handler lives longer and therefore captures
    // `this` alone.
    const auto agentBlock = [&](const AgentBlock &agent, const QString &prompt) {
        if (canLaunchTerminal()) {
            QStringList labels;
            for (const TerminalApp &terminal : m_terminals)
                labels.append(terminal.displayName());
            layout->addSpacing(16);
            m_dropdown = new OnboardingDropdown(agent.title, QStringLiteral("Open in"), labels, [this](int index) {
                // An index outside the list, such as -1, starts nothing.
                if (index >= 0 && index < m_terminals.size())
                    finishSetup(m_terminals[index]);
            });
            layout->addWidget(m_dropdown, 0, Qt::AlignHCenter);
            layout->addSpacing(32);
            layout->addWidget(text(QStringLiteral("or paste this into a new ") + agent.sessionName +
                                   QStringLiteral(" session")),
                              0, Qt::AlignHCenter);
            layout->addSpacing(12);
        } else {
            auto *row = new QWidget;
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(4);
            rowLayout->addWidget(text(QStringLiteral("Paste this command into a new")));
            rowLayout->addWidget(new SmallIcon(agent.icon));
            rowLayout->addWidget(text(agent.fallbackLabel + QStringLiteral(" to complete set up")));
            layout->addWidget(row, 0, Qt::AlignHCenter);
            layout->addSpacing(24);
        }
        // Holds the bare prompt, meant for pasting inside an agent session, not the shell line
        // that finishSetup() runs. launch() copies from this block when the terminal did not
        // start.
        m_copy = new CopyableCommandBlock(prompt, nullptr, m_options.timers);
        m_copy->setIconGap(16);
        layout->addWidget(m_copy, 0, Qt::AlignHCenter);
    };

    switch (m_choice) {
    case IntegrationChoice::claudeCode:
        agentBlock({QStringLiteral("Finish setup in Claude Code"), QStringLiteral("Claude"), QStringLiteral("Claude Code"),
                    QStringLiteral("claude-code")},
                   command());
        break;
    case IntegrationChoice::codex:
        agentBlock({QStringLiteral("Finish setup in Codex"), QStringLiteral("Codex"), QStringLiteral("Codex"),
                    QStringLiteral("codex")},
                   codexCommand());
        break;
    case IntegrationChoice::cursor: {
        layout->addWidget(text(QStringLiteral("Open Cursor to complete set up")), 0, Qt::AlignHCenter);
        layout->addSpacing(24);
        m_cursor = new OnboardingActionButton(QStringLiteral("Finish setup in Cursor"), QStringLiteral("arrow.up.right"));
        connect(m_cursor, &QAbstractButton::clicked, this, &CompletionStepView::openCursor);
        layout->addWidget(m_cursor, 0, Qt::AlignHCenter);
        // Shown when the desktop has nothing that opens Cursor's links: the prompt is copied
        // instead, as the terminal agents' fallback does.
        m_cursorFallback = new QWidget;
        m_cursorFallback->setObjectName(QStringLiteral("cursorFallback"));
        auto *fallback = new QVBoxLayout(m_cursorFallback);
        fallback->setContentsMargins(0, 24, 0, 0);
        fallback->setSpacing(12);
        fallback->addWidget(text(cursorFallbackText()), 0, Qt::AlignHCenter);
        // Cursor gets a block of its own; m_copy stays null for this choice, and so isCopied()
        // stays false.
        m_cursorCopy = new CopyableCommandBlock(cursorPrompt(), nullptr, m_options.timers);
        m_cursorCopy->setIconGap(16);
        fallback->addWidget(m_cursorCopy, 0, Qt::AlignHCenter);
        // Hidden explicitly, since showing the step would otherwise show this child too.
        // openCursor() reveals it.
        m_cursorFallback->hide();
        layout->addWidget(m_cursorFallback, 0, Qt::AlignHCenter);
        break;
    }
    case IntegrationChoice::skipped:
        layout->addWidget(text(QStringLiteral("You can add integrations later in settings")), 0, Qt::AlignHCenter);
        break;
    }
    layout->addStretch(1);

    // The finishing button lies over the bottom edge of the column.
    if (m_choice == IntegrationChoice::skipped) {
        // Given a parent but not added to the layout; resizeEvent() places it. Just one of m_done
        // and m_continue is created, the other stays null.
        m_done = new OnboardingButton(QStringLiteral("Done"), this, m_options.timers);
        connect(m_done, &QAbstractButton::clicked, this, &CompletionStepView::complete);
    } else {
        m_continue = new OnboardingSecondaryButton(QStringLiteral("Continue"), this, m_options.timers);
        WindowFrame::markDefaultAction(m_continue);
        // Stays hidden until the poll reports the fallback, see refreshFallback().
        m_continue->hide();
        connect(m_continue, &QAbstractButton::clicked, this, &CompletionStepView::complete);
    }

    // showEvent() calls start() whatever the choice, so the poll has to be told here that a
    // skipped integration has nothing to detect.
    m_poll->setActive(needsMCPDetection());
    m_poll->onFallback = [this] { refreshFallback(); };
    m_poll->onDetected = [this] { complete(); };
}

CompletionStepView::~CompletionStepView() = default;

bool CompletionStepView::canLaunchTerminal() const
{
    return !m_terminals.isEmpty();
}

// The gate is asked at each call and its answer is not stored. When it is on, Claude Code and
// Codex get the same sentence; when it is off, each gets its own command, with "/" for Claude Code
// and "$" for Codex.
QString CompletionStepView::command() const
{
    return m_options.rolloutGate() ? kSetupPrompt : QStringLiteral("/quellix setup");
}

QString CompletionStepView::codexCommand() const
{
    return m_options.rolloutGate() ? kSetupPrompt : QStringLiteral("$quellix setup");
}

// Clears CLAUDECODE first, so that claude does not inherit it from the terminal's environment. The
// prompt contains a space and is quoted to arrive as one argument. With the gate off the line is:
// unset CLAUDECODE && claude '/quellix setup'.
QString CompletionStepView::claudeCommandLine() const
{
    return QStringLiteral("unset CLAUDECODE && claude ") + ShellEscape::singleQuote(command());
}

// The single quotes matter twice here: they keep the prompt in one argument, and they stop the
// shell from expanding $quellix as a variable. With the gate off the line is: codex '$quellix
// setup'.
QString CompletionStepView::codexCommandLine() const
{
    return QStringLiteral("codex ") + ShellEscape::singleQuote(codexCommand());
}

QUrl CompletionStepView::cursorPromptLink()
{
    // The listed characters are left as they are, so in this prompt only the spaces change: "Run
    // /quellix setup" becomes "Run%20/quellix%20setup". Strict parsing turns a malformed link into
    // an invalid QUrl, which openCursor() checks for.
    const QByteArray encoded = QUrl::toPercentEncoding(cursorPrompt(), "!$&'()*+,;=:@/?");
    return QUrl(QStringLiteral("cursor://") + CursorInstaller::deepLinkHost() + QStringLiteral("/prompt?text=") +
                    QString::fromLatin1(encoded),
                QUrl::StrictMode);
}

bool CompletionStepView::showFallback() const
{
    return m_poll->showFallback();
}

int CompletionStepView::pollCount() const
{
    return m_poll->pollCount();
}

bool CompletionStepView::isCopied() const
{
    return m_copy && m_copy->isCopied();
}

QAbstractButton *CompletionStepView::actionButton() const
{
    if (m_done)
        return m_done;
    // isVisibleTo() looks at the button's own hidden state relative to this step, so the answer is
    // right even while the step itself is not on screen.
    return m_continue && m_continue->isVisibleTo(this) ? m_continue : nullptr;
}

void CompletionStepView::refreshFallback()
{
    // m_continue is null for a skipped integration.
    if (m_continue && m_poll->showFallback()) {
        // It fades in at the fifth tick.
        m_continue->setPresent(true);
        // The button overlaps the column without being part of its layout, so it has to be on top
        // to be seen and clicked.
        m_continue->raise();
    }
}

void CompletionStepView::complete()
{
    if (m_onComplete) {
        // A copy is called, because the callback may lead to this step being destroyed along with
        // m_onComplete.
        const std::function<void()> complete = m_onComplete;
        complete();
    }
}

// Meant for the two terminal agents: whatever is not Codex is treated as Claude Code. The terminal
// is stored as preferred and the event is tracked before the launch, so both happen even if the
// terminal then fails to start.
void CompletionStepView::finishSetup(TerminalApp terminal)
{
    const bool codex = m_choice == IntegrationChoice::codex;
    TerminalPreference::setPreferred(terminal);
    m_log.track(OnboardingFinishSetupLaunched(codex ? QStringLiteral("codex") : QStringLiteral("claude_code"),
                                              terminal.displayName()));
    // The returned task is not awaited; the coroutine carries on by itself after this method
    // returns.
    launch(QPointer<CompletionStepView>(this), m_options.launch, codex ? codexCommandLine() : claudeCommandLine(),
           terminal);
}

// Static, with its parameters taken by value, because the step may be destroyed while the
// coroutine is suspended. The coroutine's own copies stay valid, and `self` turns null, which is
// checked before the step is touched again.
QCoro::Task<> CompletionStepView::launch(QPointer<CompletionStepView> self, FinishSetupLaunch launch,
                                         QString commandLine, TerminalApp terminal)
{
    bool launched = false;
    // Nobody awaits this task, so an exception would be lost and the prompt not copied. It is
    // turned into an ordinary failed launch instead.
    try {
        QCoro::Task<bool> run = launch(commandLine, terminal);
        launched = co_await run;
    } catch (...) {
        launched = false;
    }
    // A terminal that did not start leaves the prompt on the clipboard instead.
    if (!launched && self && self->m_copy)
        self->m_copy->copy();
}

// Needs the Cursor choice, as the fallback widgets exist only then. The click is tracked before
// the link is tried, with no terminal name.
void CompletionStepView::openCursor()
{
    m_log.track(OnboardingFinishSetupLaunched(QStringLiteral("cursor"), std::nullopt));
    const QUrl link = cursorPromptLink();
    if (!link.isValid())
        return;
    if (SafeURL::openAppScheme(link))
        return;
    // Nothing opened it: the step says so and the prompt goes to the clipboard.
    m_cursorFallback->show();
    m_cursorCopy->copy();
}

void CompletionStepView::resizeEvent(QResizeEvent *event)
{
    // Puts the button at the bottom centre in its preferred size. In a step of 500 x 400 points a
    // button of 120 x 40 lands at x = (500 - 120) / 2 = 190 and y = 400 - 40 = 360.
    for (OnboardingButton *button : {m_done, m_continue}) {
        if (!button)
            continue;
        const QSize size = button->sizeHint();
        button->setGeometry((width() - size.width()) / 2, height() - size.height(), size.width(), size.height());
        button->raise();
    }
    QWidget::resizeEvent(event);
}

void CompletionStepView::showEvent(QShowEvent *event)
{
    m_poll->start();
    QWidget::showEvent(event);
}

void CompletionStepView::hideEvent(QHideEvent *event)
{
    // Stopped while the step is out of sight; the next show event starts the poll again.
    m_poll->stop();
    QWidget::hideEvent(event);
}

} // namespace quellix
