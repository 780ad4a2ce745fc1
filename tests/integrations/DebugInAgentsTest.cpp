// The agents' prompts, command lines and links, checked as a shell and a link decoder read
// them back: outside text can neither end a command, act on a line editor, nor add a link
// parameter.

#include "base/AgentPreference.h"
#include "integrations/DebugInAgents.h"
#include "integrations/ShellEscape.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

using namespace quellix;

// The file's cases in a namespace of their own, where Agent names the Debug-in agent: another
// file of this folder has an Agent of its own, and a unity build compiles them together.
namespace debug_in_agents_test {

using Agent = DebugInIntegration;

namespace {

// The words a POSIX shell makes of `commandLine`, each printed by printf as it arrived.
QStringList wordsAsTheShellSeesThem(const QString &commandLine)
{
    QProcess shell;
    // printf repeats its format for each argument and ends each with a NUL, which no shell
    // argument can contain. Words with spaces or line breaks therefore stay whole: 'a b' c prints
    // as "a b", NUL, "c", NUL.
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' ") + commandLine});
    EXPECT_TRUE(shell.waitForFinished(120000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    QStringList words = QString::fromUtf8(shell.readAllStandardOutput()).split(QChar(0));
    words.removeLast(); // after the last NUL
    return words;
}

// The query of a link read strictly: items split at "&", name and value at the first "=",
// values percent-decoded and nothing else ("+" stays "+"). Fails the test on any character
// outside the unreserved set and "%" escapes.
QList<std::pair<QString, QString>> strictQuery(const QUrl &url)
{
    // The fully encoded form keeps escaped delimiters escaped, so splitting at "&" finds real
    // separators and not ones that belong to a value.
    const QString encoded = url.query(QUrl::FullyEncoded);
    QList<std::pair<QString, QString>> items;
    for (const QString &item : encoded.split(QLatin1Char('&'))) {
        // A second raw "=" stays in the value and then fails the character check. An item with no
        // "=" at all comes back with its whole text as both name and value.
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString value = item.mid(eq + 1);
        for (const QChar c : value) {
            // isLetterOrNumber also accepts letters such as "ü", so the separate test for ASCII is
            // what rejects them in raw form.
            const bool unreserved = c.isLetterOrNumber() || QStringLiteral("-._~%").contains(c);
            EXPECT_TRUE(c.unicode() < 128 && unreserved) << "raw character in a value: " << value.toStdString();
        }
        items.append({item.left(eq), QString::fromUtf8(QByteArray::fromPercentEncoding(value.toLatin1()))});
    }
    return items;
}

} // namespace

TEST(ShellEscape, SingleQuotedWordsReachTheShellUnchanged)
{
    // Line breaks are expected to survive here: quoting protects a word but removes nothing from
    // it. Taking out control characters is the separate job of withoutControlCharacters.
    const QStringList texts{QStringLiteral("plain"), QStringLiteral("it's"), QStringLiteral("'"),
                            QStringLiteral("''\\'"), QStringLiteral("$HOME `id` $(id) \"q\" ; & | > *"),
                            QStringLiteral("two\nlines\r"), QStringLiteral("Zürich ✓ 事件"), QString()};
    for (const QString &text : texts)
        EXPECT_EQ(wordsAsTheShellSeesThem(ShellEscape::singleQuote(text)), QStringList{text}) << text.toStdString();
    // A single-quoted word cannot contain a single quote, so the quoting closes, adds an escaped
    // quote and opens again: 'it' then \' then 's'.
    EXPECT_EQ(ShellEscape::singleQuote(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
}

TEST(ShellEscape, ControlCharactersBecomeSpaces)
{
    // Collects 32 characters below 0x20, then DEL, then 32 from 0x80 to 0x9f. These 65 characters
    // must give 65 spaces, so runs are not collapsed and the length stays the same.
    QString everyControl;
    for (char16_t c = 0; c < 0x20; ++c)
        everyControl += QChar(c);
    everyControl += QChar(0x7f);
    for (char16_t c = 0x80; c < 0xa0; ++c)
        everyControl += QChar(c);
    EXPECT_EQ(ShellEscape::withoutControlCharacters(everyControl), QString(everyControl.size(), QLatin1Char(' ')));
    // Printable text, non-ASCII and the first characters after the control ranges stay.
    const QString kept = QStringLiteral("Zürich \u00a0 ✓ ~");
    // "~" is 0x7e, directly before DEL, and U+00A0 directly follows 0x9f, so a range that is one
    // too wide on either of those sides changes the text.
    EXPECT_EQ(ShellEscape::withoutControlCharacters(kept), kept);
}

TEST(DebugInAgents, InstalledAgentsInRawValueOrderWithTheLastUsedFirst)
{
    test::ScopedTempHome home;
    // The four flags stand for Claude Code, Claude Desktop, Codex and Cursor, in that order. The
    // last used agent only moves to the front of the list: if it is not installed it is not added,
    // and the others keep their order.
    const struct {
        const char *name;
        InstalledAgents agents;
        std::optional<Agent> lastUsed;
        QList<Agent> expected;
    } cases[] = {
        {"none", {}, Agent::codex, {}},
        {"all, nothing used", {true, true, true, true}, std::nullopt,
         {Agent::claudeCode, Agent::claudeDesktop, Agent::codex, Agent::cursor}},
        {"all, Cursor used last", {true, true, true, true}, Agent::cursor,
         {Agent::cursor, Agent::claudeCode, Agent::claudeDesktop, Agent::codex}},
        {"Codex used last", {true, false, true, false}, Agent::codex, {Agent::codex, Agent::claudeCode}},
        {"last used not installed", {false, false, true, true}, Agent::claudeCode, {Agent::codex, Agent::cursor}},
        {"only Claude Desktop", {false, true, false, false}, std::nullopt, {Agent::claudeDesktop}},
    };
    for (const auto &c : cases) {
        // installed() receives just the flags, so the last used agent reaches it through this
        // stored preference. It has to be set for every row, with nullopt clearing the value of
        // the row before.
        AgentPreference::setLastUsed(c.lastUsed);
        EXPECT_EQ(DebugInIntegrations::installed(c.agents), c.expected) << c.name;
    }
}

// Runs a command line with fake agents on PATH; each prints its name, whether CLAUDECODE is set
// and its arguments. Anything else the line ran would show in the output too.
QStringList agentRun(const QString &commandLine)
{
    QTemporaryDir bin;
    for (const char *agent : {"claude", "codex"})
        test::writeTestFile(bin.path() + '/' + agent,
                            "#!/bin/sh\nprintf '%s\\0' \"${0##*/}\" \"${CLAUDECODE-<unset>}\" \"$@\"\n", true);
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder with the fakes comes first on PATH, so they run even where a real claude or codex
    // is installed.
    environment.insert("PATH", bin.path() + ":/usr/bin:/bin");
    // Set as if the line were typed inside a Claude Code session. Lines for Claude Code must
    // remove it and print <unset>, while Codex lines leave it alone and print 1.
    environment.insert("CLAUDECODE", "1");
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(bin.path());
    // The line runs as a complete script here, not as arguments of printf, so "&&" and any command
    // smuggled into it would really take effect.
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
    EXPECT_TRUE(shell.waitForFinished(120000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    QStringList words = QString::fromUtf8(shell.readAllStandardOutput()).split(QChar(0));
    words.removeLast(); // after the last NUL
    return words;
}

TEST(DebugInAgents, CommandLinesAndPromptsPerAgentSkillAndQuoting)
{
    const DebugInSkill standalone = DebugInSkill::standalone();
    const DebugInSkill plugin = DebugInSkill::plugin(QStringLiteral("quellix"));
    const QString tail = QStringLiteral(" now. What has the investigation found? Help me debug it.");
    // Line breaks in a name become spaces and its ends are trimmed, so "Database\noutage " gives
    // "INC-42: Database outage", and an empty name leaves the reference without a colon. The
    // reference is cleaned but not trimmed: its line feed, escape and carriage return each become
    // one space, the last still standing before the colon. Codex lines carry no name, and their
    // single quotes keep the shell from expanding $quellix as a variable.
    const struct {
        const char *name;
        Agent agent;
        QString reference;
        QString title;
        DebugInSkill skill;
        QString cli;       // as built (null: not compared as text)
        QStringList run;   // the agent, CLAUDECODE, the arguments it received
        QString clipboard;
    } cases[] = {
        {"Claude Code, skill, name with a line break and trailing space", Agent::claudeCode, "INC-42",
         "Database\noutage ", standalone, "unset CLAUDECODE && claude -n 'INC-42: Database outage' '/quellix INC-42'",
         {"claude", "<unset>", "-n", "INC-42: Database outage", "/quellix INC-42"}, "/quellix INC-42"},
        {"Claude Code, empty name", Agent::claudeCode, "INC-7", "", standalone,
         "unset CLAUDECODE && claude -n 'INC-7' '/quellix INC-7'",
         {"claude", "<unset>", "-n", "INC-7", "/quellix INC-7"}, "/quellix INC-7"},
        {"Claude Code, plugin, name with quotes and non-ASCII", Agent::claudeCode, "INC-9", "Bob's \"Zürich\" 事件",
         plugin, QString(),
         {"claude", "<unset>", "-n", "INC-9: Bob's \"Zürich\" 事件", "/quellix:incidents I'm on INC-9" + tail},
         "/quellix:incidents I'm on INC-9" + tail},
        {"Codex, plugin", Agent::codex, "INC-42", "x", plugin,
         "codex '$quellix:incidents I'\\''m on INC-42" + tail + "'",
         {"codex", "1", "$quellix:incidents I'm on INC-42" + tail}, "$quellix:incidents I'm on INC-42" + tail},
        {"Codex, skill", Agent::codex, "INC-42", "x", standalone, "codex '$quellix INC-42'",
         {"codex", "1", "$quellix INC-42"}, "$quellix INC-42"},
        {"reference that tries to end the command and type more", Agent::claudeCode,
         "INC-1'; printf INJECTED\n\x1b[2J\r", "name\x07\x7f\u0085end", standalone, QString(),
         {"claude", "<unset>", "-n", "INC-1'; printf INJECTED  [2J : name   end", "/quellix INC-1'; printf INJECTED  [2J "},
         "/quellix INC-1'; printf INJECTED  [2J "},
        {"Codex, reference with a line break", Agent::codex, "INC-2\nprintf INJECTED", "", standalone,
         "codex '$quellix INC-2 printf INJECTED'", {"codex", "1", "$quellix INC-2 printf INJECTED"},
         "$quellix INC-2 printf INJECTED"},
    };
    for (const auto &c : cases) {
        const auto command = DebugInIntegrations::command(c.agent, c.reference, c.title, c.skill);
        ASSERT_TRUE(command) << c.name;
        // Null and not merely empty marks the rows left out of the text comparison. Those are
        // still checked by what the agent receives.
        if (!c.cli.isNull())
            EXPECT_EQ(command->cli, c.cli) << c.name;
        EXPECT_EQ(agentRun(command->cli), c.run) << c.name;
        EXPECT_EQ(command->clipboard, c.clipboard) << c.name;
        // The clipboard text matters as much as the command, because a line break pasted into a
        // terminal can submit the input early. Other_Control covers the same three ranges as the
        // control character test above.
        for (const QChar ch : command->cli + command->clipboard)
            EXPECT_NE(ch.category(), QChar::Other_Control) << c.name;
    }
    // Neither of these is started from a command line, so callers get no value and must check
    // before using it.
    for (const Agent agent : {Agent::claudeDesktop, Agent::cursor})
        EXPECT_FALSE(DebugInIntegrations::command(agent, "INC-1", "n", standalone));
}

TEST(DebugInAgents, ClaudeDesktopLinkCarriesExactlyItsValues)
{
    const QString tail = QStringLiteral(" now. What has the investigation found? Help me debug it.");
    using Items = QList<std::pair<QString, QString>>;
    // An empty name drops the parentheses, and a missing folder drops its whole parameter. In the
    // hostile row "%41" must come back as typed, so its percent sign has to be sent as %25; passed
    // through raw it would decode to "A". The name's final line break becomes a space and is then
    // trimmed.
    const struct {
        const char *name;
        QString reference;
        QString title;
        DebugInSkill skill;
        std::optional<QString> folder;
        Items expected;
    } cases[] = {
        {"empty name, no folder", "INC-42", "", DebugInSkill::standalone(), std::nullopt, {{"q", "/quellix INC-42"}}},
        {"name and folder", "INC-42", "Checkout down", DebugInSkill::standalone(), QStringLiteral("/home/me/src/api"),
         {{"q", "/quellix INC-42 (Checkout down)"}, {"folder", "/home/me/src/api"}}},
        {"plugin", "INC-5", "", DebugInSkill::plugin(QStringLiteral("quellix-prerelease")), std::nullopt,
         {{"q", "/quellix-prerelease:incidents I'm on INC-5" + tail}}},
        {"hostile reference and name", "INC-1&folder=/etc#x", "a+b=c&d %41 ?#\n", DebugInSkill::standalone(),
         QStringLiteral("/tmp/it's & more+"),
         {{"q", "/quellix INC-1&folder=/etc#x (a+b=c&d %41 ?#)"}, {"folder", "/tmp/it's & more+"}}},
    };
    for (const auto &c : cases) {
        const auto url =
            DebugInIntegrations::claudeDesktopDeepLink(Agent::claudeDesktop, c.reference, c.title, c.skill, c.folder);
        ASSERT_TRUE(url) << c.name;
        EXPECT_EQ(url->scheme(), "claude") << c.name;
        EXPECT_EQ(url->host(), "code") << c.name;
        EXPECT_EQ(url->path(), "/new") << c.name;
        // A "#" that was not escaped would start a fragment and cut off the rest of the query.
        EXPECT_FALSE(url->hasFragment()) << c.name;
        // The lists are compared whole, so an injected second folder parameter, a missing one or a
        // different order fails.
        EXPECT_EQ(strictQuery(*url), c.expected) << c.name;
        // The text handed to the desktop says the same.
        EXPECT_EQ(strictQuery(QUrl(url->toString(QUrl::FullyEncoded), QUrl::StrictMode)), c.expected) << c.name;
    }
    for (const Agent agent : {Agent::claudeCode, Agent::codex, Agent::cursor})
        EXPECT_FALSE(DebugInIntegrations::claudeDesktopDeepLink(agent, "INC-1", "", DebugInSkill::standalone(), {}));
}

TEST(DebugInAgents, CursorLinkCarriesOnlyItsText)
{
    // The text imitates a second text parameter, a fragment and a terminal escape. The escape
    // character becomes a space, which with the space already in the sentence gives the two before
    // "using".
    const auto url = DebugInIntegrations::cursorDeepLink(QStringLiteral("INC-3&text=evil#frag+\x1b"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "cursor");
    EXPECT_EQ(url->path(), "/prompt");
    EXPECT_FALSE(url->hasFragment());
    const QList<std::pair<QString, QString>> expected{
        {"text", "Investigate incident INC-3&text=evil#frag+  using the Quellix MCP"}};
    EXPECT_EQ(strictQuery(*url), expected);
}

TEST(DebugInAgents, AgentProperties)
{
    EXPECT_EQ(DebugInIntegrations::codingAgentSlug(Agent::claudeDesktop), "claude_desktop");
    EXPECT_TRUE(DebugInIntegrations::usesTerminal(Agent::codex));
    EXPECT_FALSE(DebugInIntegrations::usesTerminal(Agent::cursor));
    // The event is optional, so this check has to pass before the name is read through it. Claude
    // Desktop has none, in line with having no command to copy.
    ASSERT_TRUE(DebugInIntegrations::copyEvent(Agent::claudeCode, "i1"));
    EXPECT_EQ(DebugInIntegrations::copyEvent(Agent::claudeCode, "i1")->name(), "claudecode.command_copied");
    EXPECT_EQ(DebugInIntegrations::copyEvent(Agent::codex, "i1")->name(), "codex.command_copied");
    EXPECT_FALSE(DebugInIntegrations::copyEvent(Agent::claudeDesktop, "i1"));
}

} // namespace debug_in_agents_test
