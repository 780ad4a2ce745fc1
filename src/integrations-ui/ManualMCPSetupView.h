#pragma once

#include "base/TimerSource.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QScrollArea;

namespace quellix {

class CopyableBlock;
class MCPOnboardingPoll;
class OnboardingButton;
class StyledLabel;

// For an agent the app cannot configure itself: three numbered steps (paste the MCP
// configuration, install the skills, paste the setup prompt). While shown it asks the tool every
// 2 s whether the setup happened, and offers "Done" once it has, or "Continue" from 10 s on.
// Without `onComplete` it offers neither. It has no back control of its own (its hosts do).
class ManualMCPSetupView : public QWidget {
    Q_OBJECT
public:
    ManualMCPSetupView(std::function<void()> onBack, std::function<void()> onComplete, QWidget *parent = nullptr,
                       std::shared_ptr<TimerSource> timers = TimerSource::system());
    ~ManualMCPSetupView() override;

    // The MCP configuration for the tool at `toolPath`: eight lines, two-space indentation, the
    // path written as a JSON string (escaped as JSON needs, so any path gives valid JSON).
    static QString configJSON(const QString &toolPath);
    // The same for the installed tool.
    static QString configJSON();
    static QUrl pluginInstallURL();
    // Step 2's markdown.
    static QString skillsInstructions();
    static QString setupCommand() { return QStringLiteral("Run the Quellix setup tool"); }

    bool setupDetected() const { return m_setupDetected; }
    bool showFallback() const;
    int pollCount() const;
    // "Done", "Continue" or nothing.
    OnboardingButton *finishingButton() const;
    CopyableBlock *configBlock() const { return m_configBlock; }
    CopyableBlock *commandBlock() const { return m_commandBlock; }
    StyledLabel *skillsLabel() const { return m_skills; }
    QScrollArea *stepsArea() const { return m_scroll; }
    // True when the steps do not fit and scroll.
    bool stepsScroll() const;

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void refreshFinishing();

    std::function<void()> m_onBack;
    std::function<void()> m_onComplete;
    MCPOnboardingPoll *m_poll;
    bool m_setupDetected = false;
    QScrollArea *m_scroll = nullptr;
    CopyableBlock *m_configBlock = nullptr;
    CopyableBlock *m_commandBlock = nullptr;
    StyledLabel *m_skills = nullptr;
    OnboardingButton *m_done = nullptr;
    OnboardingButton *m_continue = nullptr;
};

} // namespace quellix
