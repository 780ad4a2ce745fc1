// The MCP help page: the banner's notice, and a proxy switch that shows what the tool holds
// (a late first read does not undo the user's choice; a refused write puts the switch back).

#include "design/MenuToggleRow.h"
#include "design/NoticeBannerView.h"
#include "design/DesignTestSupport.h"
#include "integrations-ui/MCPHelpView.h"
#include "integrations-ui/UiTestSupport.h"
#include "integrations/IntegrationsTestSupport.h"
#include "support/AwaitTask.h"

#include <QAbstractButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using namespace std::chrono_literals;

// The tool's setting, answering on a manual timer.
struct FakeProxySetting {
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    bool stored = true;
    bool writesSucceed = true;
    QList<bool> writes;

    // Answers still on their way are delivered when the tool goes (after the page), so the
    // page's tasks waiting for them finish.
    ~FakeProxySetting() { timers->advance(std::chrono::hours(1)); }

    // The answer is what the tool held when it was asked.
    static QCoro::Task<bool> read(FakeProxySetting *self)
    {
        const bool value = self->stored;
        TimerDelay answer{self->timers, 500ms};
        co_await answer;
        co_return value;
    }
    static QCoro::Task<bool> write(FakeProxySetting *self, bool value)
    {
        self->writes.append(value);
        // Whether this write will be refused is fixed when it is asked for.
        const bool succeeds = self->writesSucceed;
        TimerDelay answer{self->timers, 300ms};
        co_await answer;
        if (succeeds)
            self->stored = value;
        co_return succeeds;
    }
    MCPHelpView::Options options()
    {
        return {[this] { return read(this); }, [this](bool value) { return write(this, value); }};
    }
};

std::unique_ptr<MCPHelpView> page(FakeProxySetting &tool, std::optional<PluginNotice> notice = std::nullopt,
                                  std::function<void(const PluginNotice &)> onDismiss = {})
{
    auto view = std::make_unique<MCPHelpView>(notice, [] {}, std::move(onDismiss), tool.options());
    view->resize(490, 300);
    view->show();
    return view;
}

TEST(MCPHelpViewTest, TheSwitchShowsOnUntilLoadedThenTheStoredSetting)
{
    FakeProxySetting tool;
    tool.stored = false;
    auto view = page(tool);
    EXPECT_FALSE(view->mcpProxyEnabled().has_value());
    EXPECT_TRUE(view->proxyRow()->isOn());
    tool.timers->advance(500ms);
    EXPECT_EQ(view->mcpProxyEnabled(), false);
    EXPECT_FALSE(view->proxyRow()->isOn());
}

TEST(MCPHelpViewTest, AToggleMadeWhileTheFirstReadIsOnItsWayIsNotOverwritten)
{
    FakeProxySetting tool;
    tool.stored = true;
    auto view = page(tool);
    test::click(view->proxyRow());  // on -> off before the read answers
    EXPECT_EQ(view->mcpProxyEnabled(), false);
    tool.timers->advance(300ms);  // the write is stored
    tool.timers->advance(200ms);  // the read answers with what it read before the write
    EXPECT_EQ(tool.writes, QList<bool>{false});
    EXPECT_EQ(view->mcpProxyEnabled(), false);
    EXPECT_FALSE(view->proxyRow()->isOn());
    EXPECT_FALSE(tool.stored);
}

TEST(MCPHelpViewTest, ARefusedWritePutsTheSwitchBack)
{
    FakeProxySetting tool;
    auto view = page(tool);
    tool.timers->advance(500ms);
    ASSERT_EQ(view->mcpProxyEnabled(), true);
    tool.writesSucceed = false;
    test::click(view->proxyRow());
    EXPECT_FALSE(view->proxyRow()->isOn());  // moves at once
    tool.timers->advance(300ms);
    EXPECT_EQ(view->mcpProxyEnabled(), true);
    EXPECT_TRUE(view->proxyRow()->isOn());

    // Quick toggles: a refusal that arrives after the user moved the switch again does not
    // move it back; the user's last choice stays, and is what gets stored.
    test::click(view->proxyRow());  // off, refused
    tool.timers->advance(50ms);
    tool.writesSucceed = true;
    test::click(view->proxyRow());  // on
    tool.timers->advance(50ms);
    test::click(view->proxyRow());  // off
    tool.timers->advance(200ms);    // the first refusal arrives
    EXPECT_FALSE(view->proxyRow()->isOn());
    tool.timers->advance(100ms);
    EXPECT_FALSE(view->proxyRow()->isOn());
    EXPECT_EQ(view->mcpProxyEnabled(), false);
    EXPECT_FALSE(tool.stored);
    EXPECT_EQ(tool.writes, (QList<bool>{false, false, true, false}));
}

TEST(MCPHelpViewTest, WithoutANoticeTheSwitchComesFirstAndTheBannerHandsBackTheShownNotice)
{
    FakeProxySetting tool;
    auto plain = page(tool);
    EXPECT_EQ(plain->banner(), nullptr);
    EXPECT_EQ(static_cast<QVBoxLayout *>(plain->layout())->itemAt(0)->widget(), plain->proxyRow());

    PluginNotice notice;
    notice.key = QStringLiteral("conflicting_plugin_key");
    notice.shortName = QStringLiteral("Two MCPs");
    notice.description = QStringLiteral("You have both");
    std::optional<PluginNotice> dismissed;
    auto withNotice = page(tool, notice, [&](const PluginNotice &n) { dismissed = n; });
    ASSERT_NE(withNotice->banner(), nullptr);
    ASSERT_TRUE(withNotice->banner()->hasCloseButton());
    auto *close = withNotice->banner()->findChild<QAbstractButton *>(QStringLiteral("bannerClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    ASSERT_TRUE(dismissed.has_value());
    EXPECT_EQ(dismissed->key, notice.key);
}

class MCPHelpWithToolTest : public test::IntegrationsTest {};

TEST_F(MCPHelpWithToolTest, AnUnreadableSettingShowsOnAndLearnMoreOpensTheConflictPage)
{
    setSwitches({{QStringLiteral("mcp-proxy-json"), QStringLiteral("failed")}});
    auto view = std::make_unique<MCPHelpView>(std::nullopt, [] {}, [](const PluginNotice &) {});
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return view->mcpProxyEnabled().has_value(); }));
    EXPECT_EQ(view->mcpProxyEnabled(), true);
    EXPECT_TRUE(view->proxyRow()->isOn());
    view->learnMoreButton()->click();
    ASSERT_EQ(m_urls.opened.size(), 1);
    EXPECT_EQ(m_urls.opened[0], NoticeContent::learnMoreURL());
}

} // namespace
} // namespace quellix
