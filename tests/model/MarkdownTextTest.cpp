#include "model/MarkdownText.h"

#include <gtest/gtest.h>

using namespace quellix;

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
    };
    for (const auto &c : cases)
        EXPECT_EQ(plainTextFromMarkdown(u8(c.in)), u8(c.out)) << c.in;
}
