/*
 * Tests the editing of TOML text in memory, without files or a fixture. Removal cuts out the lines
 * of a server and leaves the other text as it was; installation removes our old servers under each
 * of their names and appends a fresh block. Finding a server follows the parsed structure, so text
 * inside comments and strings doesn't count. A comparison of values then tells whether anything
 * but our servers differs between the old and the new text. Input that can't be parsed or edited
 * is reported or returned unchanged.
 */
#include "integrations/CodexConfigText.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

using Result = CodexConfigText::Edit::Result;

// A row whose `expected` equals its `text` states that nothing in it may be removed.
struct RemoveCase {
    const char *name;
    const char *text;
    const char *expected;
};

// Removing one server: its lines go, everything else keeps its exact text.
TEST(CodexConfigText, RemovesOnlyTheServersLines)
{
    // A block ends at the next real table header, and a comment standing before that header
    // belongs to the next table. Headers inside comments or multi-line strings must not start or
    // end a block, which a plain search by line would get wrong. One blank line goes with the
    // block if there is one before it: "a = 1", blank, block, blank, "[b]" leaves a single blank
    // line. Without one before it, the blank line after the block stays as the separator.
    const RemoveCase cases[] = {
        {"block at the end", "[a]\nx = 1\n\n[mcp_servers.quellix]\ncommand = \"q\"\nargs = [\"mcp\"]\n", "[a]\nx = 1\n"},
        {"next table on the following line", "[mcp_servers.quellix]\ncommand = \"q\"\n[b]\ny = 2\n", "[b]\ny = 2\n"},
        {"quoted table and name", "[\"mcp_servers\".\"quellix\"]\ncommand = \"q\"\n\n[b]\ny = 2\n", "[b]\ny = 2\n"},
        {"literal quotes and blanks in the header", "x = 1\n[ 'mcp_servers' . 'quellix' ]\ncommand = \"q\"\n[b]\n",
         "x = 1\n[b]\n"},
        {"indented next table ends the block",
         "[mcp_servers.quellix]\ncommand = \"q\"\n  [mcp_servers.other]\n  command = \"o\"\n",
         "  [mcp_servers.other]\n  command = \"o\"\n"},
        {"comment before the next table stays with it",
         "[mcp_servers.quellix]\ncommand = \"q\"\n\n# my other server\n[mcp_servers.other]\ncommand = \"o\"\n",
         "# my other server\n[mcp_servers.other]\ncommand = \"o\"\n"},
        {"header inside a comment is not a header",
         "# [mcp_servers.quellix] was here\n[a]\nx = 1\n", "# [mcp_servers.quellix] was here\n[a]\nx = 1\n"},
        {"header inside a string is not a header",
         "[a]\nnote = \"[mcp_servers.quellix]\"\ny = 2\n", "[a]\nnote = \"[mcp_servers.quellix]\"\ny = 2\n"},
        {"header line inside a multi-line string is text",
         "[a]\nnote = \"\"\"\n[mcp_servers.quellix]\ncommand = \"x\"\n\"\"\"\n[b]\n",
         "[a]\nnote = \"\"\"\n[mcp_servers.quellix]\ncommand = \"x\"\n\"\"\"\n[b]\n"},
        {"a commented header inside the block goes with it, the block ends at the real next table",
         "[mcp_servers.quellix]\ncommand = \"q\"\n#[mcp_servers.old]\nargs = []\n[b]\n", "[b]\n"},
        {"server of another name that starts alike", "[mcp_servers.quellix2]\ncommand = \"x\"\n",
         "[mcp_servers.quellix2]\ncommand = \"x\"\n"},
        {"header with a trailing comment", "[mcp_servers.quellix] # ours\ncommand = \"q\"\n[b]\n", "[b]\n"},
        {"sub-tables go with it, wherever they stand",
         "[mcp_servers.quellix]\ncommand = \"q\"\n\n[b]\nz = 1\n\n[mcp_servers.quellix.env]\nTOKEN = \"t\"\n\n[c]\n",
         "[b]\nz = 1\n\n[c]\n"},
        {"a sub-table alone makes the server", "[a]\n[mcp_servers.quellix.env]\nTOKEN = \"t\"\n[b]\n", "[a]\n[b]\n"},
        {"inline entry", "[mcp_servers]\nother = { command = \"o\" }\nquellix = { command = \"q\", args = [\"mcp\"] }  # ours\n",
         "[mcp_servers]\nother = { command = \"o\" }\n"},
        {"dotted entries under the servers' table",
         "[mcp_servers]\nquellix.command = \"q\"\nother.command = \"o\"\nquellix.env.K = \"v\"\n",
         "[mcp_servers]\nother.command = \"o\"\n"},
        {"dotted entries at the top", "mcp_servers.quellix.command = \"q\"\nmodel = \"o3\"\nmcp_servers.quellix.args = [\n  \"mcp\",\n]\n",
         "model = \"o3\"\n"},
        {"multi-line value of ours", "[mcp_servers.quellix]\nargs = [\n  \"mcp\",\n]\ndescription = '''\n[b]\n'''\n[c]\n",
         "[c]\n"},
        {"blank lines around: one goes with the block", "a = 1\n\n[mcp_servers.quellix]\nx = 1\n\n[b]\n", "a = 1\n\n[b]\n"},
        {"no blank line before: the one after stays", "a = 1\n[mcp_servers.quellix]\nx = 1\n\n[b]\n", "a = 1\n\n[b]\n"},
        {"no server", "[a]\nx = 1\n", "[a]\nx = 1\n"},
        {"not TOML: unchanged", "[a\nx = 1\n[mcp_servers.quellix]\n", "[a\nx = 1\n[mcp_servers.quellix]\n"},
    };
    for (const RemoveCase &c : cases) {
        // Takes a single name and matches it exactly, so "quellix2" is left alone. There is no
        // error result: text that isn't TOML comes back as it was.
        EXPECT_EQ(CodexConfigText::removeServerBlock(QStringLiteral("quellix"), QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected))
            << c.name;
    }
}

// The spelling of a server doesn't matter: quoted keys, blanks, inline tables, dotted keys and a
// lone sub-table all count. The name is case-sensitive, and "mcp_servers" must be at the top
// level. The last row defines the same table twice, which TOML forbids, so the text doesn't parse
// and the answer is false although the name is there.
TEST(CodexConfigText, FindsServersByTheDocumentsStructure)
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
        {"[mcp_servers. quellix]\n", "quellix", true},
        {"[mcp_servers.quellix.env]\n", "quellix", true},
        {"[mcp_servers]\nquellix = { command = \"q\" }\n", "quellix", true},
        {"mcp_servers.quellix.command = \"q\"\n", "quellix", true},
        {"mcp_servers = { quellix = { command = \"q\" } }\n", "quellix", true},
        {"[mcp_servers.Quellix]\n", "quellix", false},
        {"# [mcp_servers.quellix]\n", "quellix", false},
        {"x = \"[mcp_servers.quellix]\"\n", "quellix", false},
        {"x = \"\"\"\n[mcp_servers.quellix]\n\"\"\"\n", "quellix", false},
        {"[other.mcp_servers.quellix]\n", "quellix", false},
        {"[mcp_servers.quellix]\n[mcp_servers.quellix]\n", "quellix", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodexConfigText::hasServer(QByteArray(c.text), {QString::fromUtf8(c.name)}), c.expected) << c.text;
}

// The command is a TOML basic string for any path: what toml++ reads back is the path.
TEST(CodexConfigText, ServerBlockIsValidTomlForAnyPath)
{
    // Covers non-ASCII letters, backslashes, quotes and control characters, which TOML doesn't
    // allow unescaped in a basic string. In the last path `\there` is a tab followed by "here",
    // and `\nline` is a line break followed by "line".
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
        // The block has no line break at its end, so whoever puts it into a text has to add one.
        EXPECT_TRUE(block.endsWith(QStringLiteral("\nargs = [\"mcp\"]")));
        // The edit's own check reads the command back: a wrong escape would be refused.
        EXPECT_EQ(CodexConfigText::withServer(QByteArray(), path).result, Result::edited) << path.toStdString();
    }
    EXPECT_EQ(CodexConfigText::basicString(QStringLiteral("a\\b\"c\td\x1f")), QStringLiteral("\"a\\\\b\\\"c\\td\\u001f\""));
}

// The new block goes to the end, wherever the old ones stood, with exactly one blank line before
// it unless the text is otherwise empty. In the second row both spellings are removed, the extra
// line breaks at the end disappear, and "other" keeps its "env" line. "zuvra" is replaced in the
// same way as the two spellings of "quellix".
TEST(CodexConfigText, InstallingReplacesEveryOldServerAndKeepsTheRest)
{
    const struct {
        const char *name;
        // After a byte order mark the literal is split before "a = 1", because a hex escape takes
        // in all hex digits that follow and would swallow the "a".
        QByteArray old;
        QByteArray expected; // "<block>" stands for the fresh block in the text's line breaks
    } cases[] = {
        {"empty", "", "<block>"},
        {"legacy and current blocks, other servers kept",
         "model = \"o3\"\n\n[mcp_servers.Quellix]\ncommand = \"old\"\n\n[mcp_servers.other]\ncommand = \"o\"\n"
         "env = { TOKEN = \"t\" }\n\n[mcp_servers.\"quellix\"]\ncommand = \"older\"\n\n\n",
         "model = \"o3\"\n\n[mcp_servers.other]\ncommand = \"o\"\nenv = { TOKEN = \"t\" }\n\n<block>"},
        {"no line break at the end", "model = \"o3\"", "model = \"o3\"\n\n<block>"},
        {"line breaks of the file", "a = 1\r\n\r\n[mcp_servers.zuvra]\r\ncommand = \"z\"\r\n", "a = 1\r\n\r\n<block>"},
        {"byte order mark", "\xEF\xBB\xBF[mcp_servers.quellix]\ncommand = \"q\"\n", "\xEF\xBB\xBF<block>"},
        {"byte order mark before other text", "\xEF\xBB\xBF" "a = 1\n", "\xEF\xBB\xBF" "a = 1\n\n<block>"},
        {"already in place", "a = 1\n\n<block>", "a = 1\n\n<block>"},
    };
    const QString command = QStringLiteral("/h/.quellix/quellix");
    for (const auto &c : cases) {
        // One CRLF anywhere in the old text decides the line breaks of the new block; a text
        // without any line break gets "\n".
        const QByteArray newline = c.old.contains("\r\n") ? "\r\n" : "\n";
        // Adds the missing final line break first, so that the replacement below converts it along
        // with those inside the block.
        QByteArray block = CodexConfigText::buildServerBlock(command).toUtf8() + "\n";
        block.replace("\n", newline);
        QByteArray old = c.old;
        // Only the row "already in place" uses the placeholder in its old text. It shows that
        // installing twice gives the same bytes, and that the result is still `edited` when
        // nothing changes.
        old.replace("<block>", block);
        QByteArray expected = c.expected;
        expected.replace("<block>", block);
        const CodexConfigText::Edit edit = CodexConfigText::withServer(old, command);
        ASSERT_EQ(edit.result, Result::edited) << c.name << ": " << edit.reason.toStdString();
        EXPECT_EQ(edit.text, expected) << c.name;
    }
}

// Texts that are left alone, and why.
TEST(CodexConfigText, RefusesWhatItCannotEditSafely)
{
    // Installation and removal can end differently for the same text. If "mcp_servers" is a
    // string, no table can be added under it, so installing is refused; but it holds no server
    // either, so removal succeeds with the text unchanged. Servers in one inline table are refused
    // both ways, even though `hasServer` finds them in that form.
    const struct {
        const char *name;
        QByteArray text;
        Result install;
        Result removal;
    } cases[] = {
        {"not TOML", "model = \n[mcp_servers.quellix]\n", Result::unparseable, Result::unparseable},
        {"servers as one inline table", "mcp_servers = { quellix = { command = \"q\" }, other = { command = \"o\" } }\n",
         Result::refused, Result::refused},
        {"servers' table is a string: a table cannot be added", "mcp_servers = \"none\"\n", Result::refused, Result::edited},
    };
    for (const auto &c : cases) {
        const CodexConfigText::Edit install = CodexConfigText::withServer(c.text, QStringLiteral("/q"));
        EXPECT_EQ(install.result, c.install) << c.name;
        // Any result other than `edited` has to carry a reason.
        EXPECT_TRUE(install.result == Result::edited || !install.reason.isEmpty()) << c.name;
        const CodexConfigText::Edit removal = CodexConfigText::withoutServers(c.text, {QStringLiteral("quellix")});
        EXPECT_EQ(removal.result, c.removal) << c.name;
        // Valid only while the rows with an `edited` removal contain nothing to remove. A row that
        // really loses a server would need its own expected text.
        if (removal.result == Result::edited)
            EXPECT_EQ(removal.text, c.text) << c.name;
    }
}

// The guard every edit passes: only our servers may differ between the old and the new text;
// any other difference in value stops the write, differences in spelling do not.
TEST(CodexConfigText, TheGuardLetsOnlyOurServersDiffer)
{
    // The names may differ only directly under "mcp_servers". A key "quellix" in table "t" is
    // foreign content, and adding it makes the comparison fail.
    const QStringList names{QStringLiteral("quellix"), QStringLiteral("Quellix"), QStringLiteral("zuvra")};
    // Values are compared together with their types: 0x10 equals 16, but 1 differs from 1.0.
    // Ordinary floating-point equality would be wrong in both directions here, since it treats
    // -0.0 and 0.0 as equal and a NaN as unequal to itself, while the rows demand the opposite.
    const struct {
        const char *name;
        QByteArray before;
        QByteArray after;
        // False also covers a text that doesn't parse, on either side, because nothing can be said
        // about its content.
        bool same;
    } cases[] = {
        {"our servers replaced, in any form",
         "a = 1\n[mcp_servers.Quellix]\ncommand = \"/old\"\n[mcp_servers.Quellix.env]\nK = \"v\"\n",
         "a = 1\nmcp_servers.quellix = { command = \"/new\", args = [\"mcp\"] }\n", true},
        {"\"mcp_servers\" left empty counts as missing", "a = 1\n[mcp_servers]\n", "a = 1\n", true},
        {"comments, blank lines, spelling and order", "# c\nb = 'x'\n\na = 0x10\n", "a = 16\nb = \"x\" # d\n", true},
        {"a NaN stays a NaN", "a = nan\n", "a = -nan\n", true},
        {"another server changed", "[mcp_servers.gh]\ncommand = \"g\"\n", "[mcp_servers.gh]\ncommand = \"h\"\n", false},
        {"another server's sub-table lost", "[mcp_servers.gh]\n[mcp_servers.gh.env]\nK = \"v\"\n",
         "[mcp_servers.gh]\n", false},
        {"a key lost", "a = 1\nb = 2\n", "a = 1\n", false},
        {"-0.0 became 0.0", "a = -0.0\n", "a = 0.0\n", false},
        {"an integer became a float", "a = 1\n", "a = 1.0\n", false},
        {"a date changed", "d = 2024-01-02\n", "d = 2024-01-03\n", false},
        {"an array of tables lost an element", "[[p]]\nx = 1\n[[p]]\nx = 2\n", "[[p]]\nx = 1\n", false},
        {"a string of ours moved into another table", "[t]\n", "[t]\nquellix = 1\n", false},
        {"the new text does not parse", "a = 1\n", "a = \n", false},
        {"the old text does not parse", "a = \n", "a = 1\n", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodexConfigText::sameApartFromServers(c.before, c.after, names), c.same) << c.name;
}

} // namespace
} // namespace quellix
