// The "Debug in" button in both looks: the split button with its menus, the install nudge, the
// feedback row; screenshots for a person to look at. The cases named DebugInOnX11.* run on a
// real X server (ctest views_x11): real clicks, a real terminal, the real folder chooser.

#include "FakeIncidentRepository.h"
#include "ViewFixtures.h"
#include "base/AgentPreference.h"
#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/TerminalPreference.h"
#include "base/testing/TestSeams.h"
#include "design/Dropdown.h"
#include "integrations/AppLocator.h"
#include "integrations/IntegrationState.h"
#include "integrations/TerminalLauncher.h"
#include "state/IncidentState.h"
#include "support/InMemoryIdentitySource.h"
#include "support/ModalWatch.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"
#include "support/RefreshAndWait.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/AwaitTask.h"
#include "views/DebugInButton.h"
#include "views/DebugInButtonModel.h"
#include "views/IncidentDetailView.h"
#include "views/IntegrationStateSource.h"
#include "views/ViewStyle.h"
#include "design/IslandBody.h"
#include "views/IncidentContentView.h"
#include "design/StyledLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <csignal>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;
using Agent = DebugInIntegration;

namespace {

// While it lives it is the process-wide locator and claims that every application exists, which is
// how a test makes Claude Desktop appear installed. Its destructor takes it out again, so at most
// one should live at a time.
class ClaudeDesktopApp final : public AppLocator {
public:
    ClaudeDesktopApp() { AppLocator::setInstance(this); }
    ~ClaudeDesktopApp() override { AppLocator::setInstance(nullptr); }
    bool applicationExists(const QString &) const override { return true; }
};

// The agents' files as their installers leave them, in the test's home folder.
void installAgents(const ScopedTempHome &home, InstalledAgents agents)
{
    // Claude Desktop shares Claude Code's files, so asking for the desktop app alone writes the
    // Claude Code integration too. The app itself comes from ClaudeDesktopApp. These branches only
    // add files: agents from an earlier call stay until a test deletes them.
    if (agents.claudeCode || agents.claudeDesktop) {
        writeTestFile(home.path(".claude.json"), R"({"mcpServers":{"quellix":{}}})");
        QDir().mkpath(home.path(".claude/skills/quellix"));
    }
    if (agents.codex) {
        writeTestFile(home.path(".codex/config.toml"), "[mcp_servers.quellix]\n");
        QDir().mkpath(home.path(".codex/skills/quellix"));
    }
    // Cursor gets a config entry and, unlike the other two, no skills folder.
    if (agents.cursor)
        writeTestFile(home.path(".cursor/mcp.json"), R"({"mcpServers":{"quellix":{}}})");
}

// Flattens a menu into strings that compare in one step: a plain separator is "---", a separator
// with text, as a section title, is "[Debug in]", and a submenu is written with its items, as in
// "Copy command >Codex,Claude Code".
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator() && action->text().isEmpty())
            texts << "---";
        else if (action->menu())
            texts << action->text() + " >" + menuTexts(action->menu()).join(',');
        else
            texts << (action->isSeparator() ? "[" + action->text() + "]" : action->text());
    }
    return texts;
}

// The island's black around the button, or the panel's own background.
std::unique_ptr<QWidget> host(QWidget *content, bool native, int height = 90)
{
    // The layout makes the frame the parent of the content, so the returned pointer owns both and
    // the caller must not delete the content itself. The stretch below it takes up the spare
    // height.
    auto frame = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(content);
    layout->addStretch(1);
    frame->setAutoFillBackground(true);
    if (!native) {
        QPalette p = frame->palette();
        p.setColor(QPalette::Window, ViewStyle::color(ViewStyle::Token::islandBackground));
        frame->setPalette(p);
    }
    frame->resize(460, height);
    return frame;
}

// Renders the widget itself, so it needs no real screen. What is checked is that the file could be
// written, not how it looks; the folder sits beside the test program.
void saveShot(QWidget &widget, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(widget.grab().save(dir + "/debug-in-" + name + ".png"));
}

// Builds real buttons over a real IntegrationState that reads the agents' files from a temporary
// home. The model's clock is moved by hand, so feedback ends when a test says so.
class DebugInButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        incident = makeIncident("i1", makeStatus("st", "Active"), QStringLiteral("Database outage"));
        incident.reference = QStringLiteral("INC-42");
    }

    // The order matters: the files are written, the state reads them, and then the button is built
    // from that state. The button belongs to the caller until it is put into a frame.
    std::unique_ptr<DebugInButton> make(InstalledAgents agents, bool native)
    {
        installAgents(home, agents);
        EXPECT_TRUE(test::refreshAndWait(state));
        auto button = std::make_unique<DebugInButton>(incident, &state, model, actions, native);
        return button;
    }
    void click(QAbstractButton *button)
    {
        // The click goes to the button directly; the events it leaves in the queue are handled
        // before the caller looks at the result.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QApplication::processEvents();
    }

    ScopedTempHome home;
    // Buttons get a pointer to this state. A test's locals are destroyed before the fixture's
    // members, so the state outlives the buttons made in its body.
    IntegrationState state;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<DebugInButtonModel> model = std::make_shared<DebugInButtonModel>(timers);
    DebugInButton::Actions actions;
    Incident incident;
};

} // namespace

// The agent on the primary half is left out of the "[Debug in]" list, which offers just the
// others. Copying is a plain item for one terminal agent and a submenu for two, with the agent
// used last in front.
TEST_F(DebugInButtonTest, TheNativeMenuOffersTheOtherAgentsCopyingAndTheWorkspace)
{
    const struct {
        const char *name;
        InstalledAgents agents; // Claude Desktop is found beside a Claude Code integration
        std::optional<Agent> lastUsed;
        QString primary;
        QStringList menu;
    } cases[] = {
        {"Claude Code and Claude Desktop", {true, true, false, false}, std::nullopt, "Debug in Claude Code",
         {"[Debug in]", "Claude Desktop", "---", "Copy command", "---", "Manage workspace"}},
        {"Claude Code and Codex, Codex used last", {true, false, true, false}, Agent::codex, "Debug in Codex",
         {"[Debug in]", "Claude Code", "---", "Copy command >Codex,Claude Code", "---", "Manage workspace"}},
        {"Codex and Cursor", {false, false, true, true}, std::nullopt, "Debug in Codex",
         {"[Debug in]", "Cursor", "---", "Copy command", "---", "Manage workspace"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one home folder and installAgents() only adds, so the earlier agents are
        // removed first. The file .claude.json lies beside the .claude folder and needs its own
        // removal.
        for (const char *item : {".claude", ".cursor", ".codex"})
            QDir(home.path(item)).removeRecursively();
        QFile::remove(home.path(".claude.json"));
        AgentPreference::setLastUsed(c.lastUsed);
        // Filled just for rows with Claude Desktop. It is declared before the button, so it goes
        // after it at the end of each round, and the next row starts without the app.
        std::optional<ClaudeDesktopApp> desktop;
        if (c.agents.claudeDesktop)
            desktop.emplace();
        auto button = make(c.agents, true);
        EXPECT_FALSE(button->isNudge());
        EXPECT_EQ(button->primaryButton()->text(), c.primary);
        ASSERT_NE(button->chevronMenu(), nullptr);
        EXPECT_EQ(menuTexts(button->chevronMenu()), c.menu) << menuTexts(button->chevronMenu()).join('|').toStdString();
    }
}

// With nothing installed, both halves lead to the integrations window in either look.
TEST_F(DebugInButtonTest, WithNoAgentItIsTheInstallNudge)
{
    std::function<void()> dismiss;
    // One opener serves both looks and keeps the latest dismiss callback. It captures locals by
    // reference, so it is taken out before the test ends.
    DebugInButtonModel::setIntegrationsWindowOpener(
        [&](IntegrationState *, std::function<void()> onDismiss) { dismiss = std::move(onDismiss); });
    int collapsed = 0;
    int reopened = 0;
    actions.onCollapse = [&] { ++collapsed; };
    actions.onReopen = [&] { ++reopened; };
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "native" : "custom");
        auto button = make({}, native);
        EXPECT_TRUE(button->isNudge());
        EXPECT_EQ(button->primaryButton()->text(), "Debug in Claude Code");
        // Its chevron is a menu in both looks: the other agents, each opening the window too.
        ASSERT_NE(button->chevronMenu(), nullptr);
        EXPECT_EQ(menuTexts(button->chevronMenu()), (QStringList{"[Debug in...]", "Codex", "Cursor"}));
        click(button->primaryButton());
        ASSERT_TRUE(dismiss);
        dismiss();
        // The last entry is "Cursor". It opens the window just like the primary half, but this
        // time the window is not dismissed.
        button->chevronMenu()->actions().last()->trigger();
        QApplication::processEvents();
    }
    // In each look the primary click and the menu entry collapse the surface, 2 x 2 = 4, but only
    // the first window is dismissed, 1 x 2 = 2.
    EXPECT_EQ(collapsed, 4);
    EXPECT_EQ(reopened, 2);
    // The nudge's chevron uses a QMenu, so the model's own dropdown state is never touched.
    EXPECT_EQ(model->openMenu(), std::nullopt);
    DebugInButtonModel::setIntegrationsWindowOpener({});
}

// Follows one island button through its states: the chevron drives the model's open menu, a copy
// swaps the group for the feedback row and back, and a newly found agent changes the group.
TEST_F(DebugInButtonTest, TheIslandChevronTogglesTheModelsDropdownAndTheFeedbackReplacesTheGroup)
{
    // The frame owns the button.
    DebugInButton *button = make({true, false, false, false}, false).release();
    auto frame = host(button, false);
    // isVisible() is true only when the parents are shown too, so the checks below depend on this.
    frame->show();
    QApplication::processEvents();
    EXPECT_EQ(model->currentIncident()->id, "i1") << "handed over when first shown";
    // The island look has no QMenu of its own; its chevron only toggles openMenu() in the model,
    // and the island draws the list.
    EXPECT_EQ(button->chevronMenu(), nullptr);

    click(button->chevronButton());
    EXPECT_EQ(model->openMenu(), DebugInButtonModel::DebugMenu::main);
    click(button->chevronButton());
    EXPECT_EQ(model->openMenu(), std::nullopt);

    EXPECT_FALSE(button->feedbackRow()->isVisible());
    click(button->primaryButton()); // no terminal stored: copied
    EXPECT_EQ(QApplication::clipboard()->text(), "/quellix INC-42");
    EXPECT_TRUE(button->feedbackRow()->isVisible());
    EXPECT_FALSE(button->group()->isVisible());
    EXPECT_EQ(button->feedbackLabel()->text(), DebugInButtonModel::copiedText);
    EXPECT_TRUE(button->feedbackCheck()->isVisible());
    // The model's timer runs on the manual clock, so this ends the feedback at once.
    timers->advance(3s);
    EXPECT_FALSE(button->feedbackRow()->isVisible());
    EXPECT_TRUE(button->group()->isVisible());

    // A new agent installed while shown rebuilds the group.
    installAgents(home, {false, false, true, false});
    // The button is not told about Codex: it has to notice the change through the state it was
    // given, and the new group is read after the queued events have run.
    ASSERT_TRUE(test::refreshAndWait(state));
    QApplication::processEvents();
    EXPECT_EQ(button->agents(), (QList<Agent>{Agent::claudeCode, Agent::codex}));
    EXPECT_TRUE(button->group()->isVisible());
}

// Each picture has its own block, so its frame and button are gone before the next ones are built
// on the same state and model.
TEST_F(DebugInButtonTest, Screenshots)
{
    // Lives for the whole test, so Claude Desktop is found in each block that installs Claude
    // Code.
    ClaudeDesktopApp desktop;
    for (const bool native : {false, true}) {
        const QString look = native ? "native" : "custom";
        for (const char *item : {".claude", ".cursor", ".codex"})
            QDir(home.path(item)).removeRecursively();
        QFile::remove(home.path(".claude.json"));
        {
            DebugInButton *button = make({}, native).release();
            auto frame = host(button, native);
            frame->show();
            QApplication::processEvents();
            saveShot(*frame, look + "-nudge");
        }
        {
            DebugInButton *button = make({true, false, true, false}, native).release();
            auto frame = host(button, native);
            frame->show();
            QApplication::processEvents();
            saveShot(*frame, look + "-split");
            // No terminal is stored at this point, so the click copies and brings up the feedback
            // row.
            click(button->primaryButton());
            QTest::qWait(300); // the feedback row fades in
            saveShot(*frame, look + "-copied");
            // Ends the feedback, since the next block uses the same model and would otherwise
            // start with its button showing the feedback row.
            timers->advance(3s);
        }
        {
            // The island's "Set default directory" list under the button, as the island draws it.
            TerminalPreference::setPreferred(TerminalApp::terminal);
            // A terminal without a folder is the state in which the island offers "Set default
            // directory". The frame is taller here to leave room for the list.
            DebugInButton *button = make({true, false, true, false}, native).release();
            auto frame = host(button, native, 140);
            frame->show();
            QApplication::processEvents();
            model->setCurrentIncident(incident);
            // The frame is the list's parent, so the list is drawn into the frame's picture and
            // deleted with it.
            auto *menu = new DropdownMenu(model->chooseDirectorySections(incident, InstalledAgents::from(state)), 208,
                                          276, frame.get());
            menu->adjustSize();
            const QRect group = button->groupFrameIn(frame.get());
            // QRect::bottom() is the last row inside the group, so + 1 gives the first row below
            // it and + 4 the gap. A group from row 8 to row 37 puts the list at row 42.
            menu->move(group.left(), group.bottom() + 1 + 4);
            menu->show();
            QApplication::processEvents();
            if (!native)
                saveShot(*frame, look + "-choose-directory");
            // Without this the next look's click would find a terminal and ask for a folder
            // instead of copying.
            TerminalPreference::clearConfiguration();
        }
    }
}

// A long word without spaces offers no place to wrap, so its natural width could stretch the page
// and move the button with it. The test builds the real detail page in both looks and measures it
// inside its column.
TEST_F(DebugInButtonTest, ALongUnbrokenNameNeitherWidensThePageNorPushesTheButtonOut)
{
    installAgents(home, {true, false, false, false});
    ASSERT_TRUE(test::refreshAndWait(state));
    ScopedIdentitySource identity;
    identity.source().setProfile(InMemoryIdentitySource::identityProfile("user-1", "org-1", "acme"));
    auto repository = std::make_shared<FakeIncidentRepository>();
    // The request fails as if offline, so the page is laid out from the incident handed to its
    // constructor.
    repository->appState = [](const QString &) -> AppStateResponse { throw std::runtime_error("offline"); };
    auto store = std::make_shared<IncidentState>();
    store->configure(repository, {});
    const QString hash = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    const struct {
        const char *name;
        QString title;
    } cases[] = {
        {"a commit hash", QStringLiteral("Rollback of ") + hash + QStringLiteral(" failed")},
        {"3000 letters", QString(3000, QLatin1Char('a'))},
    };
    for (const auto &c : cases) {
        for (const bool native : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (native ? ", native" : ", custom"));
            Incident shown = incident;
            shown.name = c.title;
            auto *detail = new IncidentDetailView("i1", shown, repository, store, nullptr, native);
            // Puts the button into the page, which then owns it; findChild() gets it back below.
            DebugInButton::attachTo(detail, &state, model, {}, native);
            // The island's 490-wide content column, or the panel's column inside its insets.
            std::unique_ptr<QWidget> frame = native ? std::make_unique<QWidget>() : nullptr;
            if (native) {
                auto *layout = new QVBoxLayout(frame.get());
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(detail);
                // A fixed size, so a page that wants more width cannot simply enlarge its window.
                frame->setFixedSize(388, 600);
            } else {
                frame.reset(new IslandContentFrame(detail, 600));
                // The island's black behind the page.
                QPalette black = frame->palette();
                black.setColor(QPalette::Window, Qt::black);
                frame->setPalette(black);
                frame->setAutoFillBackground(true);
            }
            frame->show();
            // Two passes, so that layout work queued during the first is done before anything is
            // measured.
            QApplication::processEvents();
            QApplication::processEvents();
            auto *button = detail->findChild<DebugInButton *>();
            ASSERT_NE(button, nullptr);
            const int column = native ? 388 : IslandContentFrame::width;
            EXPECT_LE(detail->width(), column);
            // The whole group (the chevron included) lies inside the page, at its trailing edge.
            const QRect group = button->groupFrameIn(frame.get());
            EXPECT_GE(group.left(), 0);
            // QRect::right() is the last column inside the rectangle, so for a column of 388 the
            // limit is 387.
            EXPECT_LE(group.right(), column - 1);
            // Fitting in is not enough: for a column of 388 the group must also end at 358 or
            // beyond, or it has drifted away from the edge.
            EXPECT_GE(group.right(), column - 30) << "the button keeps its place at the trailing edge";
            EXPECT_EQ(button->primaryButton()->text(), "Debug in Claude Code");
            // The label has its full natural width, so the long name did not squeeze the button
            // either.
            EXPECT_EQ(button->primaryButton()->width(), button->primaryButton()->sizeHint().width());
            // The name wraps inside the column instead.
            const QWidget *name = native ? static_cast<QWidget *>(detail->nativeTitle())
                                         : static_cast<QWidget *>(detail->islandContent()->nameLabel());
            // The mapped point lies just past the name's right edge, so here the column's full
            // width is still allowed.
            EXPECT_LE(name->mapTo(frame.get(), QPoint(name->width(), 0)).x(), column);
            EXPECT_GT(name->height(), 30) << "more than one line";
            if (QString(c.name) == "a commit hash")
                saveShot(*frame, QStringLiteral("long-name-") + (native ? "native" : "custom"));
        }
    }
}

// ---- on a real X server -------------------------------------------------------------------

namespace {

bool xdotool(const QStringList &arguments)
{
    // Found once, before a test narrows PATH.
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    // Returns false when the tool is missing or ends with an error. The call blocks this thread
    // until the tool ends, so Qt handles the clicks and keys it sends only when the event loop
    // runs again.
    return !program.isEmpty() && QProcess::execute(program, arguments) == 0;
}

// True means that the tool ran, not that the widget received the click. Callers therefore wait for
// an effect afterwards. The widget must already be on screen, since the click goes to a screen
// position.
bool clickOn(const QWidget *widget)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

bool saveScreen(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // Window 0 means the whole screen, so the picture includes windows of other processes, such as
    // the xterm.
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(dir + "/debug-in-" + name + ".png");
}

// Shows the native detail page in a real window and drives it with real input. Nothing here is
// moved by hand, so the tests wait for each effect with a time limit.
class DebugInOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so no real click is attempted on another
        // platform.
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run through ctest's views_x11 entry";
        // This first call also looks up the tool's path and keeps it, which has to happen before a
        // test replaces PATH.
        ASSERT_TRUE(xdotool({"version"})) << "needs xdotool";
        identity.source().setProfile(InMemoryIdentitySource::identityProfile("user-1", "org-1", "acme"));
        store->configure(repository, {});
        installAgents(home, {true, false, false, false});
        ASSERT_TRUE(test::refreshAndWait(state));
        incident = makeIncident("i1", makeStatus("st", "Active"), QStringLiteral("Database\noutage "));
        incident.reference = QStringLiteral("INC-42");
    }

    // The panel's detail screen with its "Debug in" button, on screen at (80, 80).
    std::unique_ptr<QWidget> showDetail()
    {
        auto frame = std::make_unique<QWidget>();
        // Without a frame there is no title bar around the page in the screenshots.
        frame->setWindowFlag(Qt::FramelessWindowHint);
        auto *layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(6, 6, 6, 6);
        auto *detail = new IncidentDetailView("i1", incident, repository, store, nullptr, true);
        layout->addWidget(detail);
        DebugInButton::attachTo(detail, &state, model, {}, true);
        frame->setGeometry(80, 80, 400, 300);
        frame->show();
        // A real click sent before the window is on the screen would land on whatever is there
        // instead.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        QApplication::processEvents();
        return frame;
    }

    ScopedTempHome home;
    ScopedIdentitySource identity;
    std::shared_ptr<FakeIncidentRepository> repository = std::make_shared<FakeIncidentRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    IntegrationState state;
    // Built without a timer source, unlike in the fixture above, so its feedback runs in real
    // time.
    std::shared_ptr<DebugInButtonModel> model = std::make_shared<DebugInButtonModel>();
    Incident incident;
};

} // namespace

// Follows one click all the way: the model starts xterm through the launcher, xterm runs a login
// shell, the shell finds the fake "claude" and that writes down how it was called.
TEST_F(DebugInOnX11, DebugInFromTheDetailRunsTheAgentInAnXtermInTheStoredFolder)
{
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    ASSERT_FALSE(xterm.isEmpty()) << "xterm is one of the packages scripts/install-deps.sh installs";
    QTemporaryDir dir;
    // The space and the quotes in the name test that the folder gets through the launcher and the
    // shell in one piece.
    const QString folder = dir.path() + QStringLiteral("/work dir 'q'");
    const QString bin = dir.path() + QStringLiteral("/bin");
    // The script writes to a .tmp file and renames it at the end, so once this file exists it is
    // complete and can be read at once.
    const QString record = dir.path() + QStringLiteral("/claude-ran");
    QDir().mkpath(folder);
    // A fake "claude" that the user's login profile puts on PATH; it writes where it ran, its
    // arguments and its shell's process id.
    writeTestFile(bin + "/claude",
              "#!/bin/sh\n{ pwd; printf '%s\\0' \"$@\"; printf '\\n%s\\n--end\\n' \"$PPID\"; } > \"" +
                  QFile::encodeName(record) + ".tmp\" && mv \"" + QFile::encodeName(record) + ".tmp\" \"" +
                  QFile::encodeName(record) + "\"\n",
              true);
    writeTestFile(dir.path() + "/home/.profile", "PATH=\"" + QFile::encodeName(bin) + ":$PATH\"\nexport PATH\n");
    // The terminal inherits HOME and SHELL from this process, so its login shell is /bin/sh and
    // reads the .profile written above. The agents were read in SetUp, before HOME changes.
    ScopedEnvironmentVariable homeVariable("HOME", QFile::encodeName(dir.path() + "/home"));
    ScopedEnvironmentVariable shell("SHELL", QByteArrayLiteral("/bin/sh"));
    // The desktop's terminal: xterm, and nothing else on the app's own PATH.
    QDir().mkpath(dir.path() + "/terminals");
    // The link keeps the name xterm, under which the launcher can find it once PATH is down to
    // this folder.
    QFile::link(xterm, dir.path() + "/terminals/xterm");
    ScopedEnvironmentVariable path("PATH", QFile::encodeName(dir.path() + "/terminals"));
    // With both stored, the click goes straight to the launch and no chooser gets in the way.
    TerminalPreference::setPreferred(TerminalApp::terminal);
    TerminalPreference::setWorkingDirectory(folder);

    auto frame = showDetail();
    auto *button = frame->findChild<DebugInButton *>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->primaryButton()->text(), "Debug in Claude Code");
    ASSERT_TRUE(clickOn(button->primaryButton()));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }, 2min));
    // The terminal counted as launched: the feedback went away without a copy.
    EXPECT_TRUE(waitUntil([&] { return !model->showCopied(); }, 2min));
    // Had the launch failed, the fallback would have put this prompt on the clipboard.
    EXPECT_NE(QApplication::clipboard()->text(), "/quellix INC-42");

    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The folder, the arguments (NUL-terminated), the shell's process id.
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], folder);
    QStringList arguments = lines[1].split(QChar(0));
    // Each argument ends with a NUL, so the split leaves an empty entry at the end: "a", NUL, "b",
    // NUL gives "a", "b" and "".
    arguments.removeLast();
    // The name given with -n is one line, although the incident's name has a newline in it, and
    // the prompt arrives as a single argument in spite of its space.
    EXPECT_EQ(arguments, (QStringList{"-n", "INC-42: Database outage", "/quellix INC-42"}));
    saveScreen("xterm");
    // The terminal's shell waits for the user: end it, and the terminal with it.
    const qint64 shellPid = lines[2].toLongLong();
    // Unreadable text converts to 0, and kill() with 0 would signal the test's own process group;
    // 1 is the init process. Only a greater number may go on to kill().
    ASSERT_GT(shellPid, 1);
    ::kill(pid_t(shellPid), SIGKILL);
}

// A terminal without a folder leads to the real QFileDialog. The test reads its texts and position
// from inside its modal loop, cancels it with a real key and checks that nothing was stored or
// started.
TEST_F(DebugInOnX11, AFolderIsAskedForFirstInTheRealChooser)
{
    TerminalPreference::setPreferred(TerminalApp::terminal);
    TerminalPreference::setWorkingDirectory(std::nullopt);
    auto frame = showDetail();
    auto *button = frame->findChild<DebugInButton *>();
    ASSERT_NE(button, nullptr);

    // These are filled by the callbacks below while the chooser is open and read after it has
    // closed.
    bool escapeWorked = true;
    QString message;
    QString accept;
    QString startedIn;
    QRect placed;
    // While the chooser runs modally, look at it, then cancel it with a real key press.
    ModalWatch<QFileDialog> watch([&](QFileDialog *dialog) {
        // The timers fire later, when the dialog may be deleted already. The guarded pointer is
        // then null, and the lambdas capture it by value because this local is gone by that time.
        const QPointer<QFileDialog> chooser(dialog);
        if (auto *label = dialog->findChild<QLabel *>("directoryChooserMessage"))
            message = label->text();
        accept = dialog->labelText(QFileDialog::Accept);
        startedIn = dialog->directory().absolutePath();
        // The half second gives the window system time to place and draw the chooser before it is
        // measured and photographed. Tied to the watch's context, the timer does not fire once
        // that is gone.
        QTimer::singleShot(500, watch.context(), [&, chooser] {
            placed = chooser ? chooser->frameGeometry() : QRect();
            saveScreen("native-choose-directory");
            xdotool({"key", "Escape"});
        });
        // Never hang the run: a chooser the key did not reach is closed here, and that fails.
        QTimer::singleShot(8000, watch.context(), [&, chooser] {
            // The flag is set only when the chooser is still open here; a chooser that the key
            // closed in time leaves escapeWorked true.
            if (chooser && chooser->isVisible()) {
                escapeWorked = false;
                chooser->reject();
            }
        });
    });
    ASSERT_TRUE(clickOn(button->primaryButton()));
    // First the chooser must have been seen; after that, a deleted dialog and a hidden one both
    // count as closed.
    ASSERT_TRUE(waitUntil([&] { return watch.seen() && (!watch.dialog() || !watch.dialog()->isVisible()); }));
    EXPECT_TRUE(escapeWorked) << "the Escape key reached the chooser";
    EXPECT_EQ(message, "Choose the directory to open terminals in");
    EXPECT_EQ(accept, "Choose");
    // No folder stored: it opens in the home folder, not in the app's working folder.
    EXPECT_EQ(startedIn, QDir(HomeDirectory::real()).absolutePath());
    // Guards the check above: if the test ran from the home folder, the two cases could not be
    // told apart.
    EXPECT_NE(startedIn, QDir::currentPath());
    // Centred on the screen: there is no island.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Halving an odd size rounds, so the middles may differ slightly; two pixels are allowed each
    // way.
    EXPECT_LE(std::abs(placed.center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(placed.center().y() - screen.center().y()), 2);
    // Cancelled: nothing stored, nothing started.
    QApplication::processEvents();
    EXPECT_FALSE(TerminalPreference::workingDirectory());
    EXPECT_FALSE(model->showCopied());
}

// Checks that a choice in the chevron's menu reaches the button's label without the page being
// rebuilt, and that the next primary click uses the new agent.
TEST_F(DebugInOnX11, AnAgentChosenFromTheMenuBecomesThePrimaryHalfAtOnce)
{
    installAgents(home, {true, false, true, false});
    ASSERT_TRUE(test::refreshAndWait(state));
    // With no agent stored, Claude Code comes first, which leaves Codex as an entry in the menu.
    AgentPreference::setLastUsed(std::nullopt);
    auto frame = showDetail();
    auto *button = frame->findChild<DebugInButton *>();
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->primaryButton()->text(), "Debug in Claude Code");

    // The chevron's menu, then "Codex" in it, both with real clicks. The menu runs its own event
    // loop while open: the click on its item is made from a timer inside that loop.
    QMenu *menu = button->chevronMenu();
    QAction *codex = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == "Codex")
            codex = action;
    ASSERT_NE(codex, nullptr);
    // Keeps the repeating timer to a single click on the item.
    bool picked = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The timer starts before the chevron is clicked, so the first ticks find no open menu and
        // just return.
        if (picked || !menu->isVisible())
            return;
        picked = true;
        QTimer::singleShot(300, menu, [&] {
            // actionGeometry() is relative to the menu, while the tool needs a position on the
            // screen.
            const QPoint item = menu->mapToGlobal(menu->actionGeometry(codex).center());
            xdotool({"mousemove", QString::number(item.x()), QString::number(item.y()), "click", "1"});
        });
        // Never hang the run: a menu the click did not reach is closed here, and that fails.
        QTimer::singleShot(8000, menu, [&] { menu->close(); });
    });
    poll.start();
    ASSERT_TRUE(clickOn(button->chevronButton()));
    // Both conditions are needed, because the menu is hidden before it opens too.
    ASSERT_TRUE(waitUntil([&] { return picked && !menu->isVisible(); }));
    poll.stop();
    // No terminal is stored: Codex's prompt is copied, and Codex is now the one used last.
    ASSERT_TRUE(waitUntil([&] { return QApplication::clipboard()->text() == "$quellix INC-42"; }));
    // The label follows the stored last agent without a new button being made; on a timeout the
    // message shows the label that was found.
    ASSERT_TRUE(waitUntil([&] { return button->primaryButton()->text() == "Debug in Codex"; }, 2min))
        << button->primaryButton()->text().toStdString();
    // Once the feedback has gone, the big half starts Codex.
    ASSERT_TRUE(waitUntil([&] { return !model->showCopied() && button->group()->isVisible(); }, 2min));
    // The second copy is the same text as the first, so without this reset it could not be told
    // that the click did anything.
    QApplication::clipboard()->setText("before");
    QTest::qWait(200);
    saveScreen("primary-follows-choice");
    ASSERT_TRUE(clickOn(button->primaryButton()));
    ASSERT_TRUE(waitUntil([&] { return QApplication::clipboard()->text() != "before"; }));
    EXPECT_EQ(QApplication::clipboard()->text(), "$quellix INC-42");
}
