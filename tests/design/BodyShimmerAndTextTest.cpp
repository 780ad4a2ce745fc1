/*
 * Checks the island's content frame and error state, the shimmer effect, and a text that collapses
 * behind a toggle and renders inline Markdown. An active shimmer on a visible widget subscribes to
 * one shared ticker; hiding, deleting or switching it off must unsubscribe it, so that no frames
 * are produced for nothing. The expandable text measures itself only while collapsed, and that
 * measurement decides about the toggle. A click on the toggle just asks for a change, and the
 * owner answers with setExpanded. Markdown is turned into plain text plus ranges for links before
 * it is laid out.
 */
#include "DesignTestSupport.h"
#include "design/ButtonStyles.h"
#include "design/ExpandableText.h"
#include "design/IslandBody.h"
#include "design/Ornaments.h"
#include "design/Shimmer.h"
#include "design/Tokens.h"
#include "support/PlatformDoubles.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quellix {
namespace {

class IslandBodyTest : public test::DesignTest {};

// A content whose preferred height the test chooses.
class Block final : public QWidget {
public:
    explicit Block(int height) : m_height(height) {}
    // The width of 100 is far from the frame's 490, so a frame that followed its content's width
    // would be noticed.
    QSize sizeHint() const override { return {100, m_height}; }

private:
    int m_height;
};

TEST_F(IslandBodyTest, ContentFrameIsExactly490WideAndOffersAtMostMaxHeight)
{
    struct Case {
        int content;
        qreal maxHeight;
        int height;
    };
    // Below the limit the content keeps its height (120 of 400), above it the limit wins (800
    // becomes 600), and exactly at the limit nothing changes.
    const Case cases[] = {{120, 400, 120}, {800, 600, 600}, {600, 600, 600}};
    for (const Case &c : cases) {
        IslandContentFrame frame(new Block(c.content), c.maxHeight);
        frame.show();
        frame.resize(frame.sizeHint());
        EXPECT_EQ(frame.sizeHint(), QSize(490, c.height));
        EXPECT_EQ(frame.content()->geometry(), QRect(0, 0, 490, c.height));
        // More room than the content wants: the content sits at the top.
        frame.resize(490, int(c.maxHeight));
        // With 120 pixels of content in a 400-pixel frame, centring would put y at 140 instead of
        // 0.
        EXPECT_EQ(frame.content()->y(), 0);
        // Leaves open whether the content is stretched into the spare room; it just must not
        // exceed the limit.
        EXPECT_LE(frame.content()->height(), int(c.maxHeight));
    }
}

TEST_F(IslandBodyTest, BodyInsetsAdd16And4PlusTheInnerPadding)
{
    auto *content = new Block(50);
    IslandContentFrame frame(new IslandBodyView(new IslandBodyPadding(content)), 400);
    frame.resize(frame.sizeHint());
    frame.show();
    // 50 pixels of content plus 4. As the content starts at y = 0 below, those 4 pixels lie under
    // it.
    EXPECT_EQ(frame.height(), 54);
    // mapTo works through both wrappers, so the rectangle shows the sum of their insets: 20 on
    // each side, which leaves 490 - 40 = 450.
    const QRect inFrame(content->mapTo(&frame, QPoint(0, 0)), content->size());
    EXPECT_EQ(inFrame, QRect(20, 0, 450, 50));
}

TEST_F(IslandBodyTest, ErrorStateShowsItsPartsPerLookAndEveryRetryClickStartsARun)
{
    int runs = 0;
    // A QCoro task starts running when it is called, and this one awaits nothing, so the count is
    // already up when the click returns.
    auto retry = [&]() -> QCoro::Task<> {
        ++runs;
        co_return;
    };
    // Gets no look of its own, so the state takes the default, which has to be custom.
    QWidget custom;
    IslandErrorState customState(QStringLiteral("Couldn't load incidents"), QStringLiteral("Check your connection"), retry,
                                 &custom);
    EXPECT_EQ(customState.retryButton()->style(), ButtonStyle::quellixPrimary);
    EXPECT_EQ(customState.retryButton()->text(), QStringLiteral("Retry"));
    customState.resize(490, 200);
    custom.show();
    test::click(customState.retryButton());
    test::click(customState.retryButton());
    // The button must stay usable after a click: the first run has ended before the second click,
    // and both count.
    EXPECT_EQ(runs, 2);

    QWidget native;
    Looks::setSurfaceLook(&native, Look::native);
    IslandErrorState nativeState(QStringLiteral("Couldn't load incidents"), QStringLiteral("Check your connection"), retry,
                                 &native);
    EXPECT_EQ(nativeState.retryButton()->style(), ButtonStyle::nativeOutlined);
    // One row: the title with the message under it, and the button.
    EXPECT_LT(nativeState.sizeHint().height(), customState.sizeHint().height());
    IslandErrorState withoutMessage(QStringLiteral("Couldn't load incidents"), QString(), retry, &native);
    // Both get the same size, because images of different sizes are unequal anyway and the
    // comparison below would prove nothing.
    for (IslandErrorState *state : {&nativeState, &withoutMessage})
        state->resize(388, nativeState.sizeHint().height());
    EXPECT_NE(nativeState.grab().toImage(), withoutMessage.grab().toImage()) << "the message is drawn";
}

TEST_F(IslandBodyTest, FooterWrapsAndFlameKeepsItsFrame)
{
    // Less width means more lines, so the bar has to be taller at 150 than at 490.
    NotificationFooterBar footer(QStringLiteral("You're getting this update because you pinned this incident"));
    EXPECT_GT(footer.heightForWidth(150), footer.heightForWidth(490));
    EXPECT_GE(footer.heightForWidth(490), 16 + 11);
    QuellixFlameIcon flame;
    EXPECT_EQ(flame.size(), QSize(16, 16));
}

class ShimmerTest : public test::DesignTest {
protected:
    // The setting is shared by the whole process, so it is put back even when a case stops early
    // on a failed assertion.
    void TearDown() override { ReduceMotion::set(false); }
};

TEST_F(ShimmerTest, TheTickerRunsOnlyWhileAVisibleShimmerIsActive)
{
    ReduceMotion::set(false);
    ShimmerTicker &ticker = ShimmerTicker::instance();
    QWidget window;
    auto *content = new QLabel(QStringLiteral("Loading rows"), &window);
    // Keep this pointer: later apply() calls on the same widget change this effect and do not make
    // a new one.
    ShimmerEffect *effect = Shimmer::apply(content, false);
    EXPECT_FALSE(ticker.isRunning());
    window.show();
    EXPECT_FALSE(ticker.isRunning());  // visible but inactive

    Shimmer::apply(content, true);
    EXPECT_TRUE(effect->showsHighlight());
    // Opacity 0 leaves the shimmer fully visible, and 1 means the cover has hidden it again.
    EXPECT_EQ(effect->coverOpacity(), 0.0);  // at once, no fade-in
    EXPECT_TRUE(ticker.isRunning());

    window.hide();
    EXPECT_FALSE(ticker.isRunning());  // active but hidden
    window.show();
    EXPECT_TRUE(ticker.isRunning());

    Shimmer::apply(content, false);  // fades out over 0.6 s, then the band and the ticker stop
    EXPECT_TRUE(effect->showsHighlight());
    // Returns as soon as the band is gone; the two minutes are just an upper bound for a slow
    // machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !effect->showsHighlight(); }, 120000));
    EXPECT_EQ(effect->coverOpacity(), 1.0);
    EXPECT_FALSE(ticker.isRunning());
    // The effect must have left the ticker, not merely have stopped asking for frames.
    EXPECT_EQ(ticker.subscriberCount(), 0);
}

TEST_F(ShimmerTest, ReactivatingDuringTheFadeKeepsTheBand)
{
    QWidget window;
    auto *content = new QLabel(QStringLiteral("Loading"), &window);
    window.show();
    ShimmerEffect *effect = Shimmer::apply(content, true);
    Shimmer::apply(content, false);
    // Goes 100 ms into the 600 ms fade, so the next call interrupts it.
    QTest::qWait(100);
    Shimmer::apply(content, true);
    EXPECT_EQ(effect->coverOpacity(), 0.0);
    // 100 + 700 = 800 ms since the fade began, beyond its 600 ms. If its end were still pending,
    // it would have switched the band off by now.
    QTest::qWait(700);  // the first fade's end has passed
    EXPECT_TRUE(effect->showsHighlight());
    EXPECT_TRUE(ShimmerTicker::instance().isRunning());
    // Deletes the content while its shimmer is active. The effect goes with it and must
    // unsubscribe, or the ticker would keep running for a widget that is gone.
    delete content;
    EXPECT_FALSE(ShimmerTicker::instance().isRunning());
}

TEST_F(ShimmerTest, MaskRestsAt45PercentWithAnOpaqueBandAndReduceMotionHoldsStill)
{
    QWidget window;
    auto *content = new QLabel(QStringLiteral("Loading"), &window);
    ShimmerEffect *effect = Shimmer::apply(content, true);
    const double w = 100;
    // At phase 0.5 the band's peak (0.5 of a 3W gradient shifted by -W) sits at 0.5 W.
    EXPECT_NEAR(effect->maskAlpha(50, w, 0.5), 1.0, 1e-9);
    // 10 pixels from the peak the mask is between rest and full, so the band has soft edges. At
    // 95, 45 pixels away, it is back at 0.45.
    const double flank = effect->maskAlpha(40, w, 0.5);
    EXPECT_GT(flank, 0.45);
    EXPECT_LT(flank, 1.0);
    EXPECT_NEAR(effect->maskAlpha(95, w, 0.5), 0.45, 1e-9);
    EXPECT_NEAR(effect->maskAlpha(50, w, 0.0), 0.45, 1e-9);
    // One cycle lasts 1400 ms: 700 / 1400 gives 0.5, and at 1400 the phase wraps to 0 and does not
    // reach 1.
    EXPECT_NEAR(ShimmerTicker::phaseAt(700), 0.5, 1e-9);
    EXPECT_NEAR(ShimmerTicker::phaseAt(1400), 0.0, 1e-9);

    ReduceMotion::set(true);
    window.show();
    // The same place and phase gave 1.0 above; with reduced motion the mask stays flat at its
    // resting value.
    EXPECT_NEAR(effect->maskAlpha(50, w, 0.5), 0.45, 1e-9);
    EXPECT_FALSE(effect->needsFrames());
    // Switching off and on is another way to subscribe, so it too must leave the ticker stopped.
    Shimmer::apply(content, false);
    Shimmer::apply(content, true);
    EXPECT_FALSE(ShimmerTicker::instance().isRunning());
}

class ExpandableTextTest : public test::DesignTest {
protected:
    // The 3 is the number of lines a collapsed text may show: below, lines(3) fits and lines(4)
    // overflows. The text is returned already shown, since isVisible() on its toggle can be true
    // only in a visible window.
    std::unique_ptr<ExpandableText> make(const QString &text, bool expanded = false)
    {
        auto t = std::make_unique<ExpandableText>(text, 13, FontWeight::regular, Tokens::color(ColorToken::contentPrimary),
                                                  Tokens::color(ColorToken::contentLink), 3, 4, expanded);
        t->resize(300, 200);
        t->show();
        return t;
    }
    static QString lines(int n)
    {
        QStringList parts;
        for (int i = 0; i < n; ++i)
            parts << QStringLiteral("Line %1").arg(i + 1);
        return parts.join(QLatin1Char('\n'));
    }
};

TEST_F(ExpandableTextTest, ViewMoreOnlyOnRealOverflow)
{
    // Exactly at the limit of three lines, which must not count as overflow.
    auto fits = make(lines(3));
    EXPECT_TRUE(fits->hasMeasured());
    EXPECT_FALSE(fits->showsToggle());
    EXPECT_FALSE(fits->toggleButton()->isVisible());

    auto longer = make(lines(4));
    EXPECT_TRUE(longer->isOverflowing());
    ASSERT_TRUE(longer->toggleButton()->isVisible());
    EXPECT_EQ(longer->toggleButton()->text(), QStringLiteral("View more"));

    QSignalSpy requests(longer.get(), &ExpandableText::expandRequested);
    test::click(longer->toggleButton());
    ASSERT_EQ(requests.size(), 1);
    // The signal carries the wanted state: true asks to expand.
    EXPECT_TRUE(requests[0][0].toBool());
    EXPECT_FALSE(longer->isExpanded());  // the flag is the owner's
    longer->setExpanded(true);
    EXPECT_EQ(longer->toggleButton()->text(), QStringLiteral("View less"));
    EXPECT_GT(longer->heightForWidth(300), fits->heightForWidth(300));
}

TEST_F(ExpandableTextTest, ATextIsShapedOncePerWidthWhateverOrderLayoutsAskIn)
{
    // A long description in a column, as a prompt holds it: the column's layout asks for the
    // size hint's guess and for the real width in turn, measures, paints and measures again.
    QWidget column;
    // Lets the column go through show, layout and paint without opening a window on the screen.
    column.setAttribute(Qt::WA_DontShowOnScreen);
    auto *layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *text = new ExpandableText(lines(40), 13, FontWeight::regular, Tokens::color(ColorToken::contentPrimary),
                                    Tokens::color(ColorToken::contentLink), 3, 4, false);
    layout->addWidget(text);
    column.resize(458, 400);
    column.show();
    // Layout and a first paint must be over before the count is taken, so that the shaping for 458
    // is already in it.
    QApplication::processEvents();
    column.grab();
    ASSERT_EQ(text->width(), 458);
    text->heightForWidth(300); // a second width, as a parent layout's guess
    const int shaped = text->layoutsBuilt();
    // Alternates between the widths on purpose: a store that kept just the last width would shape
    // again at each step.
    for (const int width : {458, 300, 458, 300, 458})
        text->heightForWidth(width);
    text->sizeHint();
    column.grab();
    EXPECT_EQ(text->layoutsBuilt(), shaped) << "shaped again for a width it had shaped before";
    // The overflow state must survive the measuring for the other width.
    EXPECT_TRUE(text->isOverflowing());
}

TEST_F(ExpandableTextTest, CreatedExpandedShowsNoToggleUntilCollapsedAndMeasured)
{
    auto text = make(lines(6), true);
    // Only a collapsed text can be compared with its line limit, so one created expanded has no
    // result yet.
    EXPECT_FALSE(text->hasMeasured());
    EXPECT_FALSE(text->showsToggle());
    text->setExpanded(false);
    // Collapsing measures at once; no event loop runs between the two lines.
    EXPECT_TRUE(text->showsToggle());
    EXPECT_EQ(text->toggleButton()->text(), QStringLiteral("View more"));

    // A new text hides the toggle until it is measured; while expanded it is not measured.
    text->setExpanded(true);
    text->setText(lines(7));
    // setText must drop the old result, or the toggle would still be there from the six lines
    // before.
    EXPECT_FALSE(text->showsToggle());
    text->setExpanded(false);
    EXPECT_TRUE(text->showsToggle());
}

TEST_F(ExpandableTextTest, AFittingTextSetExpandedShowsViewLess)
{
    auto text = make(lines(2));
    text->setExpanded(true);
    // This text was measured while collapsed, so once expanded it offers the way back although it
    // fits. Collapsed again, it has nothing to hide and the toggle goes.
    EXPECT_TRUE(text->showsToggle());
    EXPECT_EQ(text->toggleButton()->text(), QStringLiteral("View less"));
    text->setExpanded(false);
    EXPECT_FALSE(text->showsToggle());
}

TEST_F(ExpandableTextTest, InlineMarkdownIsRenderedAndNothingElseIsInterpreted)
{
    struct Case {
        const char *markdown;
        const char *shown;
    };
    // HTML tags and block markers come through as typed, an image is reduced to its alternative
    // text, an entity is decoded, and a line feed becomes U+2028, the separator that QTextLayout
    // breaks lines at.
    const Case cases[] = {
        {"**Deploy** rolled _back_", "Deploy rolled back"},
        {"see [runbook](https://runbooks.example/db)", "see runbook"},
        {"`SELECT 1` ok", "SELECT 1 ok"},
        {"<b>bold</b> <img src=x onerror=alert(1)>", "<b>bold</b> <img src=x onerror=alert(1)>"},
        {"# not a heading", "# not a heading"},
        {"- item\n> quote", "- item\u2028> quote"},
        {"1. first", "1. first"},
        {"![chart](https://img.example/c.png)", "chart"},
        {"a &amp; b", "a & b"},
    };
    for (const Case &c : cases) {
        const StyledText styled = StyledText::fromMarkdown(QString::fromUtf8(c.markdown));
        EXPECT_EQ(styled.text, QString::fromUtf8(c.shown)) << c.markdown;
    }
    const StyledText link = StyledText::fromMarkdown(QStringLiteral("see [runbook](https://runbooks.example/db) now"));
    ASSERT_EQ(link.links.size(), 1);
    EXPECT_EQ(link.links[0].url, QStringLiteral("https://runbooks.example/db"));
    // Link positions count in the shown text, not in the Markdown: in "see runbook now" the link
    // starts at 4 and is 7 long.
    EXPECT_EQ(link.text.mid(link.links[0].start, link.links[0].length), QStringLiteral("runbook"));
    const auto formats = link.formats(Qt::blue);
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].format.foreground().color(), QColor(Qt::blue));
}

// Line breaks and block syntax stay as written, at any indentation: the text shown is the
// input minus its inline markup (line breaks as line separators, ready for the layout).
TEST_F(ExpandableTextTest, LineBreaksAndBlockSyntaxStayAsWritten)
{
    // Markdown would read most of these as headings, lists, quotes, code, tables or HTML blocks,
    // and would drop blank lines and outer spaces. They must all survive.
    const char *unchanged[] = {
        "\t# Heading",
        "    - item",
        "     > quote",
        "\t1. first\n\t2. second",
        "Title\n===",
        "Text\n---\nmore",
        "    ```\n    code\n    ```",
        "~~~\nfenced\n~~~",
        "[a]: https://example.com/a\n\nsee [a]",
        "one\n\n\n\ntwo",
        "  leading and trailing  ",
        "| a | b |\n|---|---|",
        "<div>\nhtml block\n</div>",
    };
    for (const char *text : unchanged) {
        const StyledText styled = StyledText::fromMarkdown(QString::fromUtf8(text));
        EXPECT_EQ(styled.text, QString::fromUtf8(text).replace(QLatin1Char('\n'), QChar::LineSeparator)) << text;
        // Only a written-out address is a link: no reference makes "[a]" one.
        for (const StyledText::Link &link : styled.links)
            EXPECT_EQ(styled.text.mid(link.start, link.length), link.url) << text;
    }
    // Mixes the line endings: the "\r\n" must give one separator, not two, and the lone "\r" gives
    // one as well.
    const StyledText mixed = StyledText::fromMarkdown(QStringLiteral("\t# **Heading**\r\n    - `item`\r  > [see](https://a.example)"));
    EXPECT_EQ(mixed.text, QStringLiteral("\t# Heading\u2028    - item\u2028  > see"));
    ASSERT_EQ(mixed.links.size(), 1);
    EXPECT_EQ(mixed.text.mid(mixed.links[0].start, mixed.links[0].length), QStringLiteral("see"));
}

// A text beyond the parse limit is shown as it is, at once.
TEST_F(ExpandableTextTest, AVeryLongTextIsShownAsPlainText)
{
    // 70 * 1024 = 71,680 brackets that never close, which can be slow to parse. The "**b**" at the
    // end shows whether any markup was still interpreted.
    const QString text = QString(70 * 1024, u'[') + QStringLiteral(" **b**");
    const StyledText styled = StyledText::fromMarkdown(text);
    EXPECT_EQ(styled.text, text);
    EXPECT_TRUE(styled.spans.isEmpty());
}

TEST_F(ExpandableTextTest, LinksOpenOnlyThroughSafeURL)
{
    // Records the addresses instead of opening them, so the case starts no browser.
    test::FakeUrlOpener opener;
    for (const char *url : {"https://runbooks.example/db", "javascript:alert(1)", "file:///etc/passwd"}) {
        auto text = make(QStringLiteral("[open](%1)").arg(QString::fromLatin1(url)));
        // The point lies near the top left corner, on the word "open" that begins the text.
        test::click(text.get(), QPointF(5, 8));
    }
    // Three clicks, one opening: the javascript and file addresses must be dropped at the click.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://runbooks.example/db")));
}

} // namespace
} // namespace quellix
