/*
 * Turns a choice of agent into an action: a command run in a terminal, a deep link opened in an
 * app, or a command put on the clipboard. Launches pass needsFolderFirst(), take a detour through
 * the folder picker if it says so, and end in performAction(), which branches by agent. Terminal
 * agents continue in the coroutine runOrCopy(), which falls back to the clipboard. Feedback text,
 * check mark and visibility are separate properties, filled in that order so the row appears
 * complete. The island's dropdown is described as data whose actions close it before they run.
 * Callbacks and signals can destroy the model, so deferred work holds it through a QPointer.
 */
#include "views/DebugInButtonModel.h"

#include "base/AgentPreference.h"
#include "base/AnalyticsEvents.h"
#include "base/LoggerFactory.h"
#include "base/SafeURL.h"
#include "base/TerminalPreference.h"
#include "integrations/TerminalLauncher.h"
#include "views/WorkspaceDirectoryPicker.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace quellix {

namespace {

const OLogger &log()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("views"));
    return logger;
}

// One opener for the whole process, shared by all models. It is empty until
// setIntegrationsWindowOpener() is called, which openInstallWindow() checks for.
DebugInButtonModel::IntegrationsWindowOpener &integrationsWindowOpener()
{
    static DebugInButtonModel::IntegrationsWindowOpener opener;
    return opener;
}

} // namespace

void DebugInButtonModel::setIntegrationsWindowOpener(IntegrationsWindowOpener opener)
{
    integrationsWindowOpener() = std::move(opener);
}

// A null timer source means the system one, as scheduleFeedbackReset() uses m_timers without
// asking.
DebugInButtonModel::DebugInButtonModel(std::shared_ptr<TimerSource> timers, QObject *parent)
    : QObject(parent), m_timers(timers ? std::move(timers) : TimerSource::system())
{
}

DebugInButtonModel::~DebugInButtonModel()
{
    for (const auto &reset : m_feedbackResets)
        reset->cancel();
}

DropdownIcon DebugInButtonModel::dropdownIcon(Integration agent)
{
    const QString name = DebugInIntegrations::icon(agent);
    return DebugInIntegrations::usesTemplateRendering(agent) ? DropdownIcon::templateImage(name)
                                                             : DropdownIcon::original(name);
}

// Stores the value before emitting, so a slot that reads it back sees the new one, and stays
// silent when nothing changed. The three setters below work the same way; updateFeedback() and the
// dropdown can rely on a signal meaning a real change.
void DebugInButtonModel::setOpenMenu(std::optional<DebugMenu> menu)
{
    if (menu == m_openMenu)
        return;
    m_openMenu = menu;
    emit openMenuChanged();
}

void DebugInButtonModel::setShowCopied(bool value)
{
    if (value == m_showCopied)
        return;
    m_showCopied = value;
    emit showCopiedChanged();
}

void DebugInButtonModel::setCopiedFeedback(const QString &text)
{
    if (text == m_copiedFeedback)
        return;
    m_copiedFeedback = text;
    emit copiedFeedbackChanged();
}

void DebugInButtonModel::setFeedbackShowsCheck(bool value)
{
    if (value == m_feedbackShowsCheck)
        return;
    m_feedbackShowsCheck = value;
    emit feedbackShowsCheckChanged();
}

// Asks for a folder just when the agent runs in a terminal, a preferred terminal is set and no
// working directory is stored. Once a folder has been chosen the answer becomes false for later
// taps.
bool DebugInButtonModel::needsFolderFirst(Integration agent) const
{
    return DebugInIntegrations::usesTerminal(agent) && TerminalPreference::preferredTerminalBundleID().has_value()
           && !TerminalPreference::workingDirectory().has_value();
}

// Without a folder the native look goes straight to the picker, while the island toggles a
// dropdown: a first tap opens chooseDirectory, also in place of an open main menu, and a second
// tap closes it. Nothing is launched or tracked on that path. With nothing left to ask, an open
// dropdown is closed and the agent starts.
void DebugInButtonModel::handlePrimaryTap(Integration agent, const Incident &incident, bool useNativeStyle)
{
    if (needsFolderFirst(agent)) {
        if (useNativeStyle)
            chooseWorkspaceThenLaunch(agent, incident);
        else
            setOpenMenu(m_openMenu == DebugMenu::chooseDirectory ? std::nullopt
                                                                  : std::optional<DebugMenu>(DebugMenu::chooseDirectory));
        return;
    }
    setOpenMenu(std::nullopt);
    performAction(agent, incident);
}

// The path for an agent picked from a menu. Unlike the primary tap it opens the picker in both
// looks, since the dropdown has just been closed.
void DebugInButtonModel::launchAgent(Integration agent, const Incident &incident)
{
    setOpenMenu(std::nullopt);
    if (needsFolderFirst(agent)) {
        chooseWorkspaceThenLaunch(agent, incident);
        return;
    }
    performAction(agent, incident);
}

void DebugInButtonModel::chooseWorkspaceThenLaunch(Integration agent, const Incident &incident)
{
    // The chosen folder is stored whatever became of the button meanwhile (its surface may
    // have closed or rebuilt its page); the agent starts only from a button that still exists.
    QPointer<DebugInButtonModel> self(this);
    WorkspaceDirectoryPicker::choose(TerminalPreference::workingDirectory(),
                                     [self, agent, incident](std::optional<QString> chosen) {
                                         // No value means the picker was cancelled: nothing is
                                         // stored and no agent starts.
                                         if (!chosen)
                                             return;
                                         TerminalPreference::setWorkingDirectory(*chosen);
                                         // Goes to performAction() directly, as the folder
                                         // question was settled a line earlier.
                                         if (self)
                                             self->performAction(agent, incident);
                                     });
}

void DebugInButtonModel::performAction(Integration agent, const Incident &incident)
{
    log().track(DebugStarted(DebugInIntegrations::codingAgentSlug(agent), incident.id));
    // Recorded before the outcome is known, so an attempt that fails later still counts as last
    // used. The button listens for this setting and queues a rebuild of its halves.
    AgentPreference::setLastUsed(agent);
    if (agent == Integration::claudeDesktop) {
        debugInClaudeDesktop(incident);
        return;
    }
    if (agent == Integration::cursor) {
        debugInCursor(incident);
        return;
    }
    const auto command = DebugInIntegrations::command(agent, incident.reference, incident.name, Skill::current());
    // Without a command nothing is shown, though the start has been tracked and the agent
    // remembered.
    if (!command)
        return;
    // Shown ahead of the result, because launching is asynchronous. With a terminal configured the
    // row names it, without a check mark; otherwise it carries the copied message at once, and
    // runOrCopy() sets the same message again after filling the clipboard.
    if (TerminalPreference::isConfigured()) {
        setCopiedFeedback(QStringLiteral("Opening in ") + TerminalPreference::preferred().displayName()
                          + QStringLiteral("…"));
        setFeedbackShowsCheck(false);
    } else {
        setCopiedFeedback(copiedText);
        setFeedbackShowsCheck(true);
    }
    setShowCopied(true);
    // The coroutine starts at once and goes on by itself after its first suspension; dropping the
    // task object does not cancel it.
    [[maybe_unused]] QCoro::Task<> running = runOrCopy(command->cli, command->clipboard, agent, incident.id);
}

// The parameters are taken by value because the coroutine outlives the caller's command and
// incident.
QCoro::Task<> DebugInButtonModel::runOrCopy(QString cliCommand, QString clipboardText, Integration agent,
                                            QString incidentID)
{
    QPointer<DebugInButtonModel> self(this);
    QCoro::Task<TerminalLauncher::Result> launching = TerminalLauncher::launch(cliCommand);
    const TerminalLauncher::Result result = co_await std::move(launching);
    // The model may have been destroyed during the wait. From here on members are used, so this
    // check has to come first.
    if (!self)
        co_return;
    if (result.kind() == TerminalLauncher::Result::Kind::launched) {
        log().track(TerminalLaunched(DebugInIntegrations::codingAgentSlug(agent), incidentID, result.terminalName()));
        setShowCopied(false);
        // Called last: it closes the surface, which may release this model, and no member is
        // touched afterwards.
        if (onCollapse)
            onCollapse();
        co_return;
    }
    // The launch did not happen. The clipboard gets its own version of the command, not the string
    // meant for the terminal, and the row changes from "Opening in …" to the copied message
    // without being hidden in between.
    copyToClipboard(clipboardText);
    setCopiedFeedback(copiedText);
    setFeedbackShowsCheck(true);
    if (const auto event = DebugInIntegrations::copyEvent(agent, incidentID))
        log().track(*event);
    // The countdown starts only now, so the opening message stays for as long as the launch takes.
    scheduleFeedbackReset();
}

// Copies without starting anything: the agent does not become the last used one, and no start is
// tracked. If no command can be made, the clipboard and the feedback stay as they are.
void DebugInButtonModel::copyCommand(Integration agent, const Incident &incident)
{
    const auto command = DebugInIntegrations::command(agent, incident.reference, incident.name, Skill::current());
    if (!command)
        return;
    copyToClipboard(command->clipboard);
    if (const auto event = DebugInIntegrations::copyEvent(agent, incident.id))
        log().track(*event);
    setCopiedFeedback(copiedText);
    setFeedbackShowsCheck(true);
    setShowCopied(true);
    scheduleFeedbackReset();
}

void DebugInButtonModel::copyToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void DebugInButtonModel::scheduleFeedbackReset()
{
    // Earlier resets stay: the first to fire hides the feedback.
    QPointer<DebugInButtonModel> self(this);
    // The handle is kept so the destructor can cancel a waiting reset. After copies at times 0 and
    // t, the first reset hides the row after one full duration; the second comes t later, finds it
    // hidden, and setShowCopied() returns without a signal.
    m_feedbackResets.push_back(m_timers->singleShot(kFeedbackDuration, [self] {
        if (!self)
            return;
        // All resets wait equally long, so they fire in the order they were made.
        if (!self->m_feedbackResets.empty())
            self->m_feedbackResets.erase(self->m_feedbackResets.begin());
        self->setShowCopied(false);
    }));
}

void DebugInButtonModel::debugInClaudeDesktop(const Incident &incident)
{
    const auto url = DebugInIntegrations::claudeDesktopDeepLink(Integration::claudeDesktop, incident.reference,
                                                                incident.name, Skill::current(),
                                                                TerminalPreference::workingDirectory());
    // No link means no event and no collapse: the surface stays open.
    if (!url)
        return;
    SafeURL::openAppScheme(*url);
    log().track(ClaudeDesktopDebugOpened(incident.id));
    if (onCollapse)
        onCollapse();
}

// Needs just the incident's reference, with no name, skill or folder, and leaves the surface open
// after the link is handed over.
void DebugInButtonModel::debugInCursor(const Incident &incident)
{
    const auto url = DebugInIntegrations::cursorDeepLink(incident.reference);
    if (!url)
        return;
    SafeURL::openAppScheme(*url);
    log().track(CursorDebugOpened(incident.id));
}

// Closes the dropdown only if it is the main one. When chooseDirectory is open, the click switches
// to the main menu, and that counts as an opening; closing is not tracked.
void DebugInButtonModel::toggleAgentsMenu()
{
    if (m_openMenu == DebugMenu::main) {
        setOpenMenu(std::nullopt);
        return;
    }
    setOpenMenu(DebugMenu::main);
    trackMenuOpened();
}

// Uses the incident set by setCurrentIncident(), not one passed in, so without it there is nothing
// to report. trackWorkspaceSetClicked() follows the same rule.
void DebugInButtonModel::trackMenuOpened()
{
    if (m_currentIncident)
        log().track(DebugMenuOpened(m_currentIncident->id));
}

void DebugInButtonModel::trackWorkspaceSetClicked()
{
    if (m_currentIncident)
        log().track(DebugWorkspaceSetClicked(m_currentIncident->id));
}

QList<DropdownSection> DebugInButtonModel::dropdownSections(DebugMenu menu, const InstalledAgents &agents,
                                                            std::function<void()> onSetWorkspace)
{
    if (!m_currentIncident)
        return {};
    // A copy, so the actions built from it keep this incident even if the current one changes
    // while the dropdown is open. The workspace callback goes to the main menu alone.
    const Incident incident = *m_currentIncident;
    return menu == DebugMenu::chooseDirectory ? chooseDirectorySections(incident, agents)
                                              : agentSections(incident, agents, std::move(onSetWorkspace));
}

QList<DropdownSection> DebugInButtonModel::agentSections(const Incident &incident, const InstalledAgents &agents,
                                                         std::function<void()> onSetWorkspace)
{
    const QPointer<DebugInButtonModel> weak(this);
    // Every item closes the dropdown first; with the model gone it does nothing.
    auto item = [weak](QString id, QString title, std::optional<DropdownIcon> icon,
                       std::function<void(DebugInButtonModel &)> run) {
        DropdownMenuItem result;
        result.id = std::move(id);
        result.title = std::move(title);
        result.leadingIcon = std::move(icon);
        result.action = [weak, run = std::move(run)] {
            // Closing the dropdown drops this closure: keep what it needs first.
            const QPointer<DebugInButtonModel> model = weak;
            const auto work = run;
            if (!model)
                return;
            model->setOpenMenu(std::nullopt);
            // Asked a second time because setOpenMenu() emits a signal, and a slot may have
            // destroyed the model meanwhile.
            if (model)
                work(*model);
        };
        return result;
    };

    const QList<Integration> installed = DebugInIntegrations::installed(agents);
    QList<DropdownSection> sections;
    // With no agent installed the heading is left out and just the workspace section remains.
    if (!installed.isEmpty()) {
        DropdownSection main{QStringLiteral("main"), QStringLiteral("Debug in"), {}};
        for (const Integration agent : installed) {
            const QString raw = DebugInIntegrations::rawValue(agent);
            main.items.append(item(QStringLiteral("debug-") + raw, raw, dropdownIcon(agent),
                                   [agent, incident](DebugInButtonModel &m) { m.launchAgent(agent, incident); }));
        }
        sections.append(main);
    }
    QList<Integration> terminalAgents;
    for (const Integration agent : installed) {
        if (DebugInIntegrations::usesTerminal(agent))
            terminalAgents.append(agent);
    }
    // The same split as in the button's system menu: one terminal agent gets a single unnamed
    // entry, several get a section with one entry each, whose ids carry the agent's name to stay
    // distinct, and none gets nothing.
    if (terminalAgents.size() == 1) {
        const Integration agent = terminalAgents.first();
        sections.append({QStringLiteral("copy"), std::nullopt,
                         {item(QStringLiteral("copy"), QStringLiteral("Copy command"),
                               DropdownIcon::templateImage(QStringLiteral("copy")),
                               [agent, incident](DebugInButtonModel &m) { m.copyCommand(agent, incident); })}});
    } else if (terminalAgents.size() > 1) {
        DropdownSection copy{QStringLiteral("copy"), QStringLiteral("Copy command for"), {}};
        for (const Integration agent : terminalAgents) {
            const QString raw = DebugInIntegrations::rawValue(agent);
            copy.items.append(item(QStringLiteral("copy-") + raw, raw, dropdownIcon(agent),
                                   [agent, incident](DebugInButtonModel &m) { m.copyCommand(agent, incident); }));
        }
        sections.append(copy);
    }
    sections.append({QStringLiteral("workspace"), std::nullopt,
                     {item(QStringLiteral("set-workspace"), QStringLiteral("Manage workspace"),
                           DropdownIcon::templateImage(QStringLiteral("terminal-code")),
                           [onSetWorkspace](DebugInButtonModel &m) {
                               m.trackWorkspaceSetClicked();
                               if (onSetWorkspace)
                                   onSetWorkspace();
                           })}});
    return sections;
}

QList<DropdownSection> DebugInButtonModel::chooseDirectorySections(const Incident &incident,
                                                                   const InstalledAgents &agents)
{
    const QPointer<DebugInButtonModel> weak(this);
    DropdownMenuItem choose;
    choose.id = QStringLiteral("choose-directory");
    choose.title = QStringLiteral("Set default directory");
    choose.leadingIcon = DropdownIcon::system(QStringLiteral("folder"));
    choose.action = [weak, incident, agents] {
        const QPointer<DebugInButtonModel> model = weak;
        const Incident chosenFor = incident;
        // Worked out at the click from the agents handed in. The first one is launched, by the
        // same order from which the button takes its primary half. All of this is copied before
        // setOpenMenu(), since closing the dropdown may destroy this closure.
        const QList<Integration> installed = DebugInIntegrations::installed(agents);
        if (!model)
            return;
        model->setOpenMenu(std::nullopt);
        // With no agent installed the dropdown still closes, but the picker does not open.
        if (model && !installed.isEmpty())
            model->chooseWorkspaceThenLaunch(installed.first(), chosenFor);
    };
    return {DropdownSection{QStringLiteral("choose-directory"), std::nullopt, {choose}}};
}

// The two callbacks are parameters, and this onCollapse hides the member of the same name. Once it
// has run, the code uses only parameters and the process-wide opener, so it does not depend on the
// model outliving its surface.
void DebugInButtonModel::openInstallWindow(const Incident &incident, IntegrationState *integrationState,
                                           std::function<void()> onCollapse, std::function<void()> onReopen)
{
    log().track(IntegrationNudgeClicked(incident.id, QStringLiteral("false_door")));
    const IntegrationsWindowOpener &opener = integrationsWindowOpener();
    if (!opener) {
        // Nothing to show: the surface stays open rather than closing onto nothing.
        log().info(QStringLiteral("No integrations window to open"));
        return;
    }
    // The surface closes before the window opens. The opener gets a wrapper, which it can call
    // even when onReopen is empty.
    if (onCollapse)
        onCollapse();
    opener(integrationState, [onReopen] {
        if (onReopen)
            onReopen();
    });
}

} // namespace quellix
