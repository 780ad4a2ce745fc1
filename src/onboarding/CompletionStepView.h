#pragma once

#include "base/LoggerFactory.h"
#include "base/TerminalApp.h"
#include "base/TimerSource.h"
#include "integrations-ui/IntegrationChoice.h"
#include "onboarding/FinishSetupTerminal.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace quellix {

class CopyableBlock;
class MCPOnboardingPoll;
class OnboardingActionButton;
class OnboardingButton;
class OnboardingDropdown;

// What the completion step takes from its host (CompletionStepView::Options).
struct CompletionStepViewOptions {
    std::shared_ptr<TimerSource> timers;                   // the system's timers when empty
    FinishSetupLaunch launch;                              // FinishSetupTerminal::none() when empty
    std::function<QList<TerminalApp>()> installedTerminals;  // TerminalApp::installedTerminals when empty
    std::function<bool()> rolloutGate;                     // IntegrationConfig::enabled when empty
};

// The wizard's last step: finish the chosen agent's setup by sending it the service's setup
// prompt (a terminal session for Claude Code and Codex, or the prompt to copy; Cursor's prompt
// link), while asking the tool every 2 s whether the agent has connected; that answer ends the
// wizard by itself. From 10 s on, "Continue" (also on Return) ends it by hand. For `skipped`
// the step is finished at once ("Done"). Main thread only.
class CompletionStepView : public QWidget {
    Q_OBJECT
public:
    using Options = CompletionStepViewOptions;
    static constexpr std::chrono::milliseconds copiedDuration{2000};

    CompletionStepView(IntegrationChoice integrationChoice, std::function<void()> onComplete, Options options = {},
                       QWidget *parent = nullptr);
    ~CompletionStepView() override;

    IntegrationChoice integrationChoice() const { return m_choice; }
    bool needsMCPDetection() const { return m_choice != IntegrationChoice::skipped; }
    bool canLaunchTerminal() const;
    // The prompts: Claude Code, Codex and Cursor.
    QString command() const;
    QString codexCommand() const;
    static QString cursorPrompt() { return QStringLiteral("Run /quellix setup"); }
    // Shown, with the prompt copied, when nothing on the desktop opens Cursor's link.
    static QString cursorFallbackText()
    {
        return QStringLiteral("Cursor didn't open. Paste this into a new Cursor chat to complete set up");
    }
    // cursor://<host>/prompt?text=<the Cursor prompt, query-encoded>.
    static QUrl cursorPromptLink();
    // The shell command lines for Claude Code and Codex.
    QString claudeCommandLine() const;
    QString codexCommandLine() const;

    bool showFallback() const;
    int pollCount() const;
    bool isCopied() const;
    // "Done" (skipped), "Continue" (from the fifth tick) or nothing.
    QAbstractButton *actionButton() const;
    OnboardingDropdown *terminalDropdown() const { return m_dropdown; }
    CopyableBlock *copyButton() const { return m_copy; }
    OnboardingActionButton *cursorButton() const { return m_cursor; }
    // The Cursor fallback: its text and the prompt to copy (hidden until a link fails).
    QWidget *cursorFallback() const { return m_cursorFallback; }
    CopyableBlock *cursorFallbackCopy() const { return m_cursorCopy; }

    // Picking a terminal in the dropdown.
    void finishSetup(TerminalApp terminal);
    void openCursor();

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    static QCoro::Task<> launch(QPointer<CompletionStepView> self, FinishSetupLaunch launch, QString commandLine,
                                TerminalApp terminal);
    void complete();
    void refreshFallback();

    IntegrationChoice m_choice;
    std::function<void()> m_onComplete;
    Options m_options;
    OLogger m_log;
    MCPOnboardingPoll *m_poll;
    QList<TerminalApp> m_terminals;
    OnboardingDropdown *m_dropdown = nullptr;
    CopyableBlock *m_copy = nullptr;
    OnboardingActionButton *m_cursor = nullptr;
    QWidget *m_cursorFallback = nullptr;
    CopyableBlock *m_cursorCopy = nullptr;
    OnboardingButton *m_done = nullptr;
    OnboardingButton *m_continue = nullptr;
};

} // namespace quellix
