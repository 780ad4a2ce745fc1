#include "model/MarkdownText.h"
#include "support/QtPrinters.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sys/resource.h>

using namespace quellix;
using namespace std::chrono_literals;

namespace {
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}
} // namespace

TEST(MarkdownTextTest, DashLinesBecomeBulletLines)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"- one\n- two", "• one\n• two"},
        {"  - indented", "  • indented"},
        {"-    spaces", "• spaces"},
        {"-\ttab", "• tab"},
        {"-dash", "-dash"},                       // no white space after the dash
        {"a - b", "a - b"},                       // not at a line start
        {"-\nnext", "• next"},                    // a lone dash joins the next line
        {"- \n- x", "• • x"},                     // the joined line starts with a dash of its own
        {"text\n\n- after blank", "text\n\n• after blank"},
        {"line\r\n- crlf", "line\r\n• crlf"},
        {"-", "-"},
        {"- ", "• "},
        {"x\n -y\n - z", "x\n -y\n • z"},
        {"\u00A0- nbsp indent", "\u00A0• nbsp indent"},
        {"no dashes here", "no dashes here"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withMarkdownBullets(u8(c.in)), u8(c.out)) << c.in;
}

TEST(MarkdownTextTest, InlineMarkupLeavesOnlyItsVisibleText)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"**bold** and *em*", "bold and em"},
        {"__strong__ _em_", "strong em"},
        {"***both***", "both"},
        {"use `git revert` now", "use git revert now"},
        {"x `` a ` b `` y", "x a ` b y"},
        {"see [the runbook](https://example.com/rb \"Runbook\")", "see the runbook"},
        {"![graph](https://example.com/g.png)", "graph"},
        {"[*nested* link](https://x.test)", "nested link"},
        {"<https://example.com/a_b>", "https://example.com/a_b"},
        {"mail <oncall@example.com>", "mail oncall@example.com"},
        {"\\*not em\\*", "*not em*"},
        {"a &amp; b &#65; &#x42; &bogus;", "a & b A B &bogus;"},
        {"snake_case_name stays", "snake_case_name stays"},
        {"foo_bar_", "foo_bar_"},
        {"*foo**bar*", "foo**bar"},
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"**unclosed", "**unclosed"},
        {"[no link] here", "[no link] here"},
        {"[text](not closed", "[text](not closed"},
        {"`unclosed code", "`unclosed code"},
        {"<b>html</b> stays", "<b>html</b> stays"},
        {"*a **b** c*", "a b c"},
        {"**a*", "*a"},
        // The bounded searches keep CommonMark's results.
        {"&ThisEntityNameIsLongerThanThirtyTwoChars; &amp &amp;", "&ThisEntityNameIsLongerThanThirtyTwoChars; &amp &"},
        {"&#x4A;&#X4a;&#xG1;", "JJ&#xG1;"},
        {"` `` ``` a `` b `", "`` ``` a `` b"},
        {"``` a ` b `` c", "``` a ` b `` c"},
        {"x ` a `` b ``` c ` d", "x a `` b ``` c d"},
        {"[[[a](b) [c](d)", "[[a c"},
        {"[x [a](b)](c)", "[x a](c)"},
        {"![x [a](b)](c)", "x a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plainTextFromMarkdown(u8(c.in)), u8(c.out)) << c.in;
}

TEST(MarkdownTextTest, BlockSyntaxStaysAndWhiteSpaceIsKeptInside)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"# Heading\ntext", "# Heading\ntext"},
        {"> quoted **line**", "> quoted line"},
        {"```\ncode\n```", "```\ncode\n```"},
        {"1. first\n2. second", "1. first\n2. second"},
        {"  \n\n  padded  text \n\n ", "padded  text"},
        {"line one\n\nline two", "line one\n\nline two"},
        {"- **Root cause:** cache\n- Fix: `restart`", "• Root cause: cache\n• Fix: restart"},
        {"    indented code", "indented code"},
        {"***", "***"},
        {"hard\\\nbreak", "hard\nbreak"},
        // at any indentation, with tabs too
        {"x\n\t# Heading", "x\n\t# Heading"},
        {"x\n     > quote", "x\n     > quote"},
        {"x\n\t1. first\n\t2) second", "x\n\t1. first\n\t2) second"},
        {"Title\n===\nText\n---", "Title\n===\nText\n---"},
        {"x\n    ```\n    code\n    ```", "x\n    ```\n    code\n    ```"},
        {"[a]: https://example.com/a\nsee [a] and [a][]", "[a]: https://example.com/a\nsee [a] and [a][]"},
        {"a\n\n\n\nb", "a\n\n\n\nb"},
        {"two  \nspaces", "two  \nspaces"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plainTextFromMarkdown(u8(c.in)), u8(c.out)) << c.in;
}

// What is styled where, on the text the markup leaves.
TEST(MarkdownTextTest, InlineMarkupKnowsWhatIsStyledWhere)
{
    using Kind = InlineMarkup::Span::Kind;
    struct Expected {
        Kind kind;
        const char *text;
        const char *url;
    };
    const struct {
        const char *in;
        const char *out;
        QList<Expected> spans;
    } cases[] = {
        {"**Deploy** rolled _back_", "Deploy rolled back", {{Kind::strong, "Deploy", ""}, {Kind::emphasis, "back", ""}}},
        {"***both***", "both", {{Kind::strong, "both", ""}, {Kind::emphasis, "both", ""}}},
        {"run `git revert` now", "run git revert now", {{Kind::code, "git revert", ""}}},
        {"see [the *run*book](https://rb.example/a\\_b \"t\")", "see the runbook",
         {{Kind::emphasis, "run", ""}, {Kind::link, "the runbook", "https://rb.example/a_b"}}},
        {"![chart](https://img.example/c.png) x", "chart x", {}},
        {"mail <oncall@example.com> or <https://x.example/p>", "mail oncall@example.com or https://x.example/p",
         {{Kind::link, "oncall@example.com", "mailto:oncall@example.com"}, {Kind::link, "https://x.example/p", "https://x.example/p"}}},
        {"at https://status.example/a_b_(c)). Then", "at https://status.example/a_b_(c)). Then",
         {{Kind::link, "https://status.example/a_b_(c)", "https://status.example/a_b_(c)"}}},
        {"\\*not* &amp; *yes*", "*not* & yes", {{Kind::emphasis, "yes", ""}}},
    };
    for (const auto &c : cases) {
        const InlineMarkup markup = inlineMarkupFromMarkdown(u8(c.in));
        EXPECT_EQ(markup.text, u8(c.out)) << c.in;
        ASSERT_EQ(markup.spans.size(), c.spans.size()) << c.in;
        qsizetype links = 0;
        for (qsizetype i = 0; i < c.spans.size(); ++i) {
            const InlineMarkup::Span &span = markup.spans[i];
            EXPECT_EQ(span.kind, c.spans[i].kind) << c.in << " #" << i;
            EXPECT_EQ(markup.text.mid(span.start, span.length), u8(c.spans[i].text)) << c.in << " #" << i;
            if (span.kind != Kind::link)
                continue;
            // Each link span has its destination, in order, over the same text.
            ASSERT_LT(links, markup.links.size()) << c.in << " #" << i;
            const InlineMarkup::Link &link = markup.links[links++];
            EXPECT_EQ(link.url, u8(c.spans[i].url)) << c.in << " #" << i;
            EXPECT_EQ(link.start, span.start) << c.in << " #" << i;
            EXPECT_EQ(link.length, span.length) << c.in << " #" << i;
        }
        EXPECT_EQ(links, markup.links.size()) << c.in;
    }
    const QString withNul = QStringLiteral("nul") + QChar(0) + QStringLiteral("here");
    EXPECT_EQ(inlineMarkupFromMarkdown(withNul).text, QStringLiteral("nul\uFFFDhere"));
}

// Text beyond the parse limit is plain, and the work below it grows linearly: shapes that made
// earlier parsers quadratic or slow.
TEST(MarkdownTextTest, TheWorkIsBoundedWhateverTheInput)
{
    const QString over = QString(markdownParseLimit, u'a') + QStringLiteral(" **b**");
    EXPECT_EQ(inlineMarkupFromMarkdown(over).text, over);
    EXPECT_TRUE(inlineMarkupFromMarkdown(over).spans.isEmpty());
    EXPECT_EQ(inlineMarkupFromMarkdown(over.right(markdownParseLimit)).spans.size(), 1);
    // Bullets are markup too: read up to the limit, and not beyond it.
    const QString list = QStringLiteral("- **a**\n");
    const QString atLimit = list.repeated(markdownParseLimit / list.size());
    const QString overLimit = atLimit + list;
    EXPECT_EQ(withMarkdownBullets(atLimit).left(4), QStringLiteral("\u2022 **"));
    EXPECT_EQ(plainTextFromMarkdown(atLimit).left(4), QStringLiteral("\u2022 a\n"));
    EXPECT_EQ(withMarkdownBullets(overLimit), overLimit);
    EXPECT_EQ(plainTextFromMarkdown(overLimit), overLimit.trimmed());

    // The work grows with the input, not faster: the same amount of text, once as one text of
    // the limit's size and once as 64 texts of 1 KiB, costs about the same (a quadratic parse
    // costs 64 times as much for the long one). Measured in this thread's user CPU time, so
    // that neither a busy machine nor the kernel's page faults decide; each side runs until it
    // has taken 50 ms, for the clock's grain. A text of the limit's size is worked on in
    // memory the caches no longer hold, hence the room up to 24.
    const auto make = [](const char *unit, qsizetype size) {
        QString input;
        while (input.size() < size)
            input += u8(unit);
        input.truncate(size);
        return input;
    };
    const auto userTime = [] {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        return std::chrono::seconds(usage.ru_utime.tv_sec) + std::chrono::microseconds(usage.ru_utime.tv_usec);
    };
    const auto parse = [](const QString &input) {
        const QString out = plainTextFromMarkdown(input);
        const InlineMarkup markup = inlineMarkupFromMarkdown(input);
        EXPECT_LE(out.size(), input.size());
        EXPECT_LE(markup.text.size(), input.size());
    };
    constexpr qsizetype pieces = 64;
    static_assert(markdownParseLimit % pieces == 0);
    for (const char *unit : {"_*", "*a", "a*", "**_", "[", "![", "[a](", "`a", "&", "\\*", "<a", "https://x"}) {
        const QString piece = make(unit, markdownParseLimit / pieces);
        const QString whole = make(unit, markdownParseLimit);
        std::chrono::microseconds inPieces{0};
        std::chrono::microseconds inOne{0};
        for (int round = 0; round < 200 && (inPieces < 50ms || inOne < 50ms); ++round) {
            auto start = userTime();
            for (qsizetype i = 0; i < pieces; ++i)
                parse(piece);
            inPieces += userTime() - start;
            start = userTime();
            parse(whole);
            inOne += userTime() - start;
        }
        EXPECT_LT(inOne, 24 * std::max(inPieces, std::chrono::microseconds(1000)))
            << unit << ": " << inPieces.count() << " us in pieces, " << inOne.count() << " us in one text";
    }
}
