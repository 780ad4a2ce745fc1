#include "integrations/CodexConfigText.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

struct RemoveCase {
    const char *name;
    const char *text;
    const char *expected;
};

// Removing one server's block: everything that is not the block keeps its exact text.
TEST(CodexConfigText, RemovesOnlyTheServerBlock)
{
    const RemoveCase cases[] = {
        {"block at the end", "[a]\nx = 1\n\n[mcp_servers.quellix]\ncommand = \"q\"\nargs = [\"mcp\"]\n",
         "[a]\nx = 1\n\n"},
        {"next table on the following line keeps its own line",
         "[mcp_servers.quellix]\ncommand = \"q\"\n[b]\ny = 2\n", "\n[b]\ny = 2\n"},
        {"quoted table and name", "[\"mcp_servers\".\"quellix\"]\ncommand = \"q\"\n\n[b]\ny = 2\n", "\n[b]\ny = 2\n"},
        {"indented next table ends the block",
         "[mcp_servers.quellix]\ncommand = \"q\"\n  [mcp_servers.other]\n  command = \"o\"\n",
         "\n  [mcp_servers.other]\n  command = \"o\"\n"},
        {"comment before the next table stays with it",
         "[mcp_servers.quellix]\ncommand = \"q\"\n\n# my other server\n[mcp_servers.other]\ncommand = \"o\"\n",
         "\n# my other server\n[mcp_servers.other]\ncommand = \"o\"\n"},
        {"header inside a comment is not a header",
         "# [mcp_servers.quellix] was here\n[a]\nx = 1\n", "# [mcp_servers.quellix] was here\n[a]\nx = 1\n"},
        {"header inside a string is not a header",
         "[a]\nnote = \"[mcp_servers.quellix]\"\ny = 2\n", "[a]\nnote = \"[mcp_servers.quellix]\"\ny = 2\n"},
        {"a commented header further down is kept, the block ends at the real next table",
         "[mcp_servers.quellix]\ncommand = \"q\"\n#[mcp_servers.old]\n[b]\n", "\n#[mcp_servers.old]\n[b]\n"},
        {"sub-table of another name that starts alike", "[mcp_servers.quellix2]\ncommand = \"x\"\n",
         "[mcp_servers.quellix2]\ncommand = \"x\"\n"},
        {"header with a trailing comment", "[mcp_servers.quellix] # ours\ncommand = \"q\"\n[b]\n", "\n[b]\n"},
        {"two copies both go", "[mcp_servers.quellix]\na = 1\n[b]\n[mcp_servers.quellix]\nc = 2\n", "\n[b]\n"},
        {"indented header is a header", "  [mcp_servers.quellix]\n  command = \"q\"\n[b]\n", "\n[b]\n"},
        {"no block", "[a]\nx = 1\n", "[a]\nx = 1\n"},
    };
    for (const RemoveCase &c : cases) {
        EXPECT_EQ(CodexConfigText::removeServerBlock(QStringLiteral("quellix"), QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected))
            << c.name;
    }
}

TEST(CodexConfigText, FindsHeadersOnlyAtTheStartOfALine)
{
    const struct {
        const char *text;
        const char *name;
        bool expected;
    } cases[] = {
        {"[mcp_servers.quellix]\n", "quellix", true},
        {"[mcp_servers.\"Quellix\"]\n", "Quellix", true},
        {"[\"mcp_servers\".zuvra]\n", "zuvra", true},
        {"[\"mcp_servers\".\"zuvra\"]\n", "zuvra", true},
        {"\t [mcp_servers.quellix]  # c\n", "quellix", true},
        {"[mcp_servers.Quellix]\n", "quellix", false},
        {"# [mcp_servers.quellix]\n", "quellix", false},
        {"x = \"[mcp_servers.quellix]\"\n", "quellix", false},
        {"[mcp_servers.quellix.env]\n", "quellix", false},
        {"[mcp_servers. quellix]\n", "quellix", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CodexConfigText::hasServer(QString::fromUtf8(c.text), QString::fromUtf8(c.name)), c.expected)
            << c.text;
    }
}

// The command is a TOML basic string for any path: what toml++ reads back is the path.
TEST(CodexConfigText, ServerBlockIsValidTomlForAnyPath)
{
    const QString paths[] = {
        QStringLiteral("/home/zoë/.quellix/quellix"),
        QStringLiteral("C:\\Users\\me\\quellix"),
        QStringLiteral("/home/a \"quoted\" name/.quellix/quellix"),
        QStringLiteral("/home/tab\there/new\nline/\x01\x7f/x"),
    };
    for (const QString &path : paths) {
        const QString block = CodexConfigText::buildServerBlock(path);
        QString error;
        ASSERT_TRUE(CodexConfigText::parses(block, &error)) << block.toStdString() << ": " << error.toStdString();
        EXPECT_TRUE(block.startsWith(QStringLiteral("[mcp_servers.quellix]\ncommand = \"")));
        EXPECT_TRUE(block.endsWith(QStringLiteral("\nargs = [\"mcp\"]")));
    }
    EXPECT_EQ(CodexConfigText::basicString(QStringLiteral("a\\b\"c\td\x1f")), QStringLiteral("\"a\\\\b\\\"c\\td\\u001f\""));
}

TEST(CodexConfigText, SplicedTextReplacesEveryOldBlockAndKeepsTheRest)
{
    const QString old = QStringLiteral("model = \"o3\"\n\n[mcp_servers.Quellix]\ncommand = \"old\"\n\n"
                                       "[mcp_servers.other]\ncommand = \"o\"\nenv = { TOKEN = \"t\" }\n\n"
                                       "[mcp_servers.\"quellix\"]\ncommand = \"older\"\n\n\n");
    const QString expected = QStringLiteral("model = \"o3\"\n\n\n[mcp_servers.other]\ncommand = \"o\"\nenv = { TOKEN = \"t\" }\n\n"
                                            "[mcp_servers.quellix]\ncommand = \"/h/.quellix/quellix\"\nargs = [\"mcp\"]\n");
    EXPECT_EQ(CodexConfigText::spliced(old, QStringLiteral("/h/.quellix/quellix")), expected);
    EXPECT_EQ(CodexConfigText::spliced(QString(), QStringLiteral("/q")),
              QStringLiteral("[mcp_servers.quellix]\ncommand = \"/q\"\nargs = [\"mcp\"]\n"));
    EXPECT_TRUE(CodexConfigText::parses(expected));
}

} // namespace
} // namespace quellix
