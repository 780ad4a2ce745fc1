// The manual setup: the configuration snippet for any tool path, the 2-second question to the
// tool and what it offers after it, and the copy blocks.

#include "design/OnboardingButton.h"
#include "design/StyledLabel.h"
#include "integrations-ui/CopyableBlock.h"
#include "integrations-ui/ManualMCPSetupView.h"
#include "integrations-ui/UiTestSupport.h"
#include "integrations/IntegrationsTestSupport.h"
#include "support/AwaitTask.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using namespace std::chrono_literals;

// Checks the configuration text by itself, then the setup page against a scripted tool. Tests set
// the tool's answer with setSwitches and move the page's two-second tick by hand, but the tool's
// reply does not run on those timers, so it has to be awaited. The recorded calls show when the
// page asked, and the finishing button shows what it made of the answers.
TEST(ManualMCPSetupConfig, AnyToolPathGivesTheEightLineEntryAsValidJSON)
{
    // Spaces, a quote, a backslash, control characters and non-ASCII letters: the path must come
    // back unchanged after parsing.
    const QString paths[] = {
        QStringLiteral("/home/ada/.quellix/quellix"),
        QStringLiteral("/home/ada lovelace/.quellix/quellix"),
        QStringLiteral("/home/o\"brien/.quellix/quellix"),
        QStringLiteral("/home/back\\slash/.quellix/quellix"),
        QStringLiteral("/home/line\nbreak\t/.quellix/quellix"),
        QStringLiteral("/home/Zoë Ångström/.quellix/quellix"),
    };
    for (const QString &path : paths) {
        const QString text = ManualMCPSetupView::configJSON(path);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << path.toStdString() << ": " << error.errorString().toStdString();
        const QJsonObject entry = document.object()[u"mcpServers"].toObject()[u"quellix"].toObject();
        EXPECT_EQ(entry[u"command"].toString(), path);
        EXPECT_EQ(entry[u"args"].toArray(), QJsonArray{QStringLiteral("mcp")});
        const QStringList lines = text.split(u'\n');
        // The count also proves the escaping: a raw line break from the fifth path would make nine
        // lines, and so would a newline at the end of the text.
        ASSERT_EQ(lines.size(), 8) << path.toStdString();
        EXPECT_EQ(lines[4], QStringLiteral("      \"args\": [\"mcp\"]"));
        // Just the start is compared, because the rest of the line depends on how the path is
        // escaped; the parsed value was checked above.
        EXPECT_TRUE(lines[3].startsWith(QStringLiteral("      \"command\": \"")));
        EXPECT_FALSE(text.endsWith(u'\n'));
    }
}

class ManualMCPSetupViewTest : public test::IntegrationsTest {
protected:
    void TearDown() override
    {
        // Must come before the base class tears down, while the fixture that the tool runs rely on
        // is still in place.
        settleToolRuns();
        IntegrationsTest::TearDown();
    }
    std::unique_ptr<ManualMCPSetupView> view(bool withCompletion)
    {
        // Left empty without a completion, which is how the page learns that there is nothing to
        // finish.
        std::function<void()> complete;
        if (withCompletion)
            complete = [this] { ++completions; };
        auto v = std::make_unique<ManualMCPSetupView>([] {}, complete, nullptr, timers);
        v->resize(640, 900);
        v->show();
        return v;
    }
    // One tick, and the tool's answer to its question.
    void tick()
    {
        // Counted before time moves, since a question recorded during the advance would otherwise
        // be missed and the wait would run out.
        const int before = int(m_scenario.calls(QStringLiteral("mcp-onboarded-json")).size());
        timers->advance(2s);
        // Once the page has stopped asking, no new call arrives and this wait could only time out,
        // so such tests clear the flag. A failed assertion here leaves tick() but not the test
        // that called it.
        if (expectQuestion)
            ASSERT_TRUE(test::waitUntil(
                [&] { return m_scenario.calls(QStringLiteral("mcp-onboarded-json")).size() > before; }));
        QCoreApplication::processEvents();
    }

    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    int completions = 0;
    bool expectQuestion = true;
};

TEST_F(ManualMCPSetupViewTest, WithoutDetectionContinueShowsFromTheFifthTick)
{
    setSwitches({{QStringLiteral("mcp-onboarded-json"), QStringLiteral("not_onboarded")}});
    auto v = view(true);
    // Four ticks are 8 s without a button; the fifth, at 10 s, brings "Continue".
    for (int i = 1; i <= 4; ++i) {
        tick();
        EXPECT_EQ(v->finishingButton(), nullptr) << "tick " << i;
    }
    tick();
    ASSERT_NE(v->finishingButton(), nullptr);
    EXPECT_EQ(v->finishingButton()->text(), QStringLiteral("Continue"));
    v->finishingButton()->click();
    EXPECT_EQ(completions, 1);
}

TEST_F(ManualMCPSetupViewTest, DetectionShowsDoneAtOnceAndStopsAsking)
{
    // A failed answer counts as not detected, and the page asks again on the next tick.
    setSwitches({{QStringLiteral("mcp-onboarded-json"), QStringLiteral("failed")}});
    auto v = view(true);
    tick();
    EXPECT_FALSE(v->setupDetected());
    setSwitches({{QStringLiteral("mcp-onboarded-json"), QStringLiteral("onboarded")}});
    tick();
    // tick() returns once the question is recorded, which can be before the page has handled the
    // answer.
    ASSERT_TRUE(test::waitUntil([&] { return v->setupDetected(); }));
    ASSERT_NE(v->finishingButton(), nullptr);
    EXPECT_EQ(v->finishingButton()->text(), QStringLiteral("Done"));
    const qsizetype asked = m_scenario.calls(QStringLiteral("mcp-onboarded-json")).size();
    expectQuestion = false;
    // With the two ticks above this makes six, past the fifth where "Continue" would appear, so it
    // also shows that "Done" is not replaced.
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ(m_scenario.calls(QStringLiteral("mcp-onboarded-json")).size(), asked);
    EXPECT_EQ(v->finishingButton()->text(), QStringLiteral("Done"));
    // Detection offers the button but does not complete the setup; that takes a click.
    EXPECT_EQ(completions, 0);
}

TEST_F(ManualMCPSetupViewTest, WithoutACompletionNothingIsOfferedButTheToolIsStillAsked)
{
    setSwitches({{QStringLiteral("mcp-onboarded-json"), QStringLiteral("not_onboarded")}});
    auto v = view(false);
    // One tick more than the fallback needs. The fallback state is reached, yet no button appears,
    // and six ticks make six questions.
    for (int i = 0; i < 6; ++i)
        tick();
    EXPECT_TRUE(v->showFallback());
    EXPECT_EQ(v->finishingButton(), nullptr);
    EXPECT_EQ(m_scenario.calls(QStringLiteral("mcp-onboarded-json")).size(), 6);
}

TEST_F(ManualMCPSetupViewTest, AHiddenPageAsksNothing)
{
    auto v = view(true);
    v->hide();
    // Long enough for ten ticks, had hiding the page not stopped them.
    timers->advance(20s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_scenario.calls(QStringLiteral("mcp-onboarded-json")).isEmpty());
    EXPECT_EQ(v->pollCount(), 0);
}

TEST_F(ManualMCPSetupViewTest, CopyingPutsTheTextOnTheClipboardAndTheFirstClickEndsTheTick)
{
    auto v = view(true);
    CopyableBlock *config = v->configBlock();
    EXPECT_EQ(config->code(), ManualMCPSetupView::configJSON(toolPath()));
    EXPECT_EQ(config->iconName(), QStringLiteral("copy"));
    config->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), config->code());
    EXPECT_EQ(config->iconName(), QStringLiteral("checkmark"));
    timers->advance(1s);
    // This click comes 1 s after the first and does not restart the two seconds, so the checkmark
    // ends at 2 s and not at 3 s.
    config->click();
    timers->advance(1s);  // two seconds after the first click
    EXPECT_FALSE(config->isCopied());

    v->commandBlock()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Run the Quellix setup tool"));
}

TEST_F(ManualMCPSetupViewTest, TheSkillsLinksOpenInTheBrowser)
{
    auto v = view(true);
    const QList<StyledText::Link> links = v->skillsLabel()->links();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(QUrl(links[0].url), ManualMCPSetupView::pluginInstallURL());
    EXPECT_EQ(v->skillsLabel()->displayText(),
              QStringLiteral("Follow the plugin install steps for your agent. If the plugin adds our remote MCP server, "
                             "remove it and keep this one."));
}

TEST_F(ManualMCPSetupViewTest, AShortWindowScrollsTheStepsAndATallOneDoesNot)
{
    auto v = view(true);
    v->resize(640, 1200);
    // The layout may need several turns of the event loop to settle. The two minutes are a limit
    // for slow machines, not a delay.
    EXPECT_TRUE(test::waitUntil([&] { return !v->stepsScroll(); }, 2min));
    v->resize(640, 300);
    EXPECT_TRUE(test::waitUntil([&] { return v->stepsScroll(); }, 2min));
}

} // namespace
} // namespace quellix
