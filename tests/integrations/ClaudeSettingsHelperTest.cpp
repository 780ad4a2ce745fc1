/*
 * Checks the edits made to ".claude/settings.json", where two independent lists are maintained:
 * the patterns in "permissions.allow" and the block entry in "deniedMcpServers". Each test writes
 * a starting file or leaves it out, calls the static helper, and compares the JSON, or the raw
 * bytes where no write may happen. Members outside the edited list must survive, and a file of
 * unexpected shape must stay as it is. The rule that decides when the block is set is tested
 * through `ClaudeCodeInstaller::syncRemoteMCPBlock`, which also depends on the rollout and on
 * ".claude.json".
 */
#include "integrations/ClaudeSettingsHelper.h"

#include "IntegrationsTestSupport.h"
#include "base/UITestMode.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "support/AwaitTask.h"

#include <QJsonArray>

namespace quellix {
namespace {

using test::IntegrationsTest;

class ClaudeSettingsHelperTest : public IntegrationsTest {
protected:
    QString settings() const { return path(QStringLiteral(".claude/settings.json")); }
    QJsonArray allow() const
    {
        return readObject(settings()).value(QStringLiteral("permissions")).toObject().value(QStringLiteral("allow")).toArray();
    }
    // The expected entry comes from the helper itself, so the tests follow its content and check
    // only where it is placed, how often, and what counts as equal to it.
    QJsonObject deny() const { return ClaudeSettingsHelper::remoteMCPDeny(); }
    // Returns the plain value, not an array, so that a comparison also fails when the member is
    // missing or has another type.
    QJsonValue denied() const { return readObject(settings()).value(QStringLiteral("deniedMcpServers")); }
};

TEST_F(ClaudeSettingsHelperTest, PatternsAreTheServiceNames)
{
    // The order matters beyond this test: missing patterns are appended in this order, as the rows
    // of the next test show.
    EXPECT_EQ(ClaudeSettingsHelper::allowPatterns(true),
              (QStringList{QStringLiteral("mcp__quellix__*"), QStringLiteral("Skill(quellix)")}));
    EXPECT_EQ(ClaudeSettingsHelper::allowPatterns(false), QStringList{QStringLiteral("mcp__quellix__*")});
    EXPECT_TRUE(ClaudeSettingsHelper::remoteMCPURLPattern().endsWith(QStringLiteral("/*")));
}

TEST_F(ClaudeSettingsHelperTest, InstallPermissionsAppendsOnlyWhatIsMissing)
{
    const struct {
        const char *name;
        // An empty optional differs from an empty byte array: it means that the call has to create
        // both the folder and the file.
        std::optional<QByteArray> before;   // none: no file, no ".claude" folder
        bool includingSkill;
        QStringList allowAfter;
        // False means that the file must keep its exact bytes and that no "Permissions installed"
        // line appears. Such a row must have a `before`, because the check dereferences it.
        bool written;
    } cases[] = {
        {"no file, with skill", std::nullopt, true, {"mcp__quellix__*", "Skill(quellix)"}, true},
        {"no file, without skill", std::nullopt, false, {"mcp__quellix__*"}, true},
        {"other patterns keep their order", R"j({"permissions":{"allow":["Bash(ls)","Read"],"deny":["x"]},"model":"opus"})j", true,
         {"Bash(ls)", "Read", "mcp__quellix__*", "Skill(quellix)"}, true},
        {"both present: no write", R"j({"permissions":{"allow":["Skill(quellix)","mcp__quellix__*"]}})j", true,
         {"Skill(quellix)", "mcp__quellix__*"}, false},
    };
    for (const auto &c : cases) {
        QDir(path(QStringLiteral(".claude"))).removeRecursively();
        // Without this, the log line of an earlier row would still be found in the last row, which
        // expects none.
        recorders().clear();
        if (c.before)
            writeBytes(settings(), *c.before);
        const QJsonObject beforeObject = c.before ? QJsonDocument::fromJson(*c.before).object() : QJsonObject();

        EXPECT_TRUE(ClaudeSettingsHelper::installPermissions(c.includingSkill)) << c.name;

        QStringList allowAfter;
        for (const QJsonValue &v : allow())
            allowAfter.append(v.toString());
        // Existing patterns keep their places and new ones go to the end. If both are present in
        // the opposite order, they are not rearranged.
        EXPECT_EQ(allowAfter, c.allowAfter) << c.name;
        if (!c.written)
            EXPECT_EQ(readBytes(settings()), *c.before) << c.name;
        EXPECT_EQ(recorders().lines(QStringLiteral("claudesettings")).contains(QStringLiteral("Permissions installed")),
                  c.written)
            << c.name;
        // Every member but "permissions.allow" is unchanged.
        QJsonObject after = readObject(settings());
        // Takes "allow" out of both sides, then "permissions" itself, and compares what is left.
        // In the third row this compares {"deny":["x"]} first and {"model":"opus"} after it.
        // Without a file the old side is empty, so nothing but the permissions may have been
        // added.
        QJsonObject permissions = after.value(QStringLiteral("permissions")).toObject();
        permissions.remove(QStringLiteral("allow"));
        QJsonObject beforePermissions = beforeObject.value(QStringLiteral("permissions")).toObject();
        beforePermissions.remove(QStringLiteral("allow"));
        EXPECT_EQ(permissions, beforePermissions) << c.name;
        after.remove(QStringLiteral("permissions"));
        QJsonObject beforeRest = beforeObject;
        beforeRest.remove(QStringLiteral("permissions"));
        EXPECT_EQ(after, beforeRest) << c.name;
    }
}

// A file none of the operations may change, and what each one logs.
TEST_F(ClaudeSettingsHelperTest, UnusableFilesAreNeverOverwritten)
{
    const struct {
        const char *name;
        QByteArray bytes;
        // A null text means that no error line is expected, not that the call succeeds:
        // `installPermissions` has to return false for every row. `blockError` serves both
        // blocking and unblocking.
        const char *installError;
        const char *blockError;
        const char *removeError;
    } cases[] = {
        {"invalid JSON", "{\"permissions\": ", "Could not parse settings.json", "Could not parse settings.json, leaving it alone",
         "Failed to update settings.json"},
        {"top-level array", "[]", nullptr, "settings.json is not an object, leaving it alone", nullptr},
        {"permissions is a string", R"({"permissions":"all","deniedMcpServers":"x"})", nullptr, nullptr, nullptr},
        {"allow holds a number", R"({"permissions":{"allow":["a",1]},"deniedMcpServers":{"a":1}})", nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        writeBytes(settings(), c.bytes);
        // Runs one operation and returns only its own error lines, because the recorder is cleared
        // first. The bytes are checked after each operation, which also ensures that the next one
        // starts from the same file, though it is written only once per row.
        const auto errorsOf = [&](auto operation) {
            recorders().clear();
            operation();
            EXPECT_EQ(readBytes(settings()), c.bytes) << c.name;
            return recorders().lines(QStringLiteral("claudesettings"), BreadcrumbLevel::error);
        };
        // Compares the whole list, so a second error line fails the check just as a missing one
        // does.
        const auto expectLine = [&](const QStringList &errors, const char *line, const char *operation) {
            if (line)
                EXPECT_EQ(errors, QStringList{QString::fromUtf8(line)}) << c.name << " / " << operation;
            else
                EXPECT_TRUE(errors.isEmpty()) << c.name << " / " << operation;
        };
        // Starts as true so that the check below can pass only if the call really returned false.
        // The lambda runs while the arguments of `expectLine` are evaluated, so the value is set
        // by then.
        bool installed = true;
        expectLine(errorsOf([&] { installed = ClaudeSettingsHelper::installPermissions(true); }), c.installError, "install");
        EXPECT_FALSE(installed) << c.name;
        expectLine(errorsOf([] { ClaudeSettingsHelper::blockRemoteMCP(); }), c.blockError, "block");
        expectLine(errorsOf([] { ClaudeSettingsHelper::unblockRemoteMCP(); }), c.blockError, "unblock");
        expectLine(errorsOf([] { ClaudeSettingsHelper::removePermissions(); }), c.removeError, "remove");
    }
}

TEST_F(ClaudeSettingsHelperTest, BlockAndUnblockTouchOnlyExactBlockEntries)
{
    const QJsonObject other{{QStringLiteral("serverName"), QStringLiteral("github")}};
    // Holds everything the block entry holds plus one more member. It must survive both
    // operations, so an entry is matched as a whole object and not by the members it shares with
    // the block.
    QJsonObject lookalike = deny();
    lookalike.insert(QStringLiteral("note"), QStringLiteral("mine"));

    // Block twice: one entry, appended after the user's.
    writeBytes(settings(), QJsonDocument(QJsonObject{{QStringLiteral("deniedMcpServers"), QJsonArray{other, lookalike}},
                                                     {QStringLiteral("theme"), QStringLiteral("dark")}})
                               .toJson());
    ClaudeSettingsHelper::blockRemoteMCP();
    ClaudeSettingsHelper::blockRemoteMCP();
    EXPECT_EQ(denied(), QJsonValue(QJsonArray{other, lookalike, deny()}));
    EXPECT_EQ(readObject(settings()).value(QStringLiteral("theme")).toString(), QStringLiteral("dark"));

    // Unblock removes every copy, keeps the rest in order.
    writeBytes(settings(), QJsonDocument(QJsonObject{{QStringLiteral("deniedMcpServers"), QJsonArray{deny(), other, deny(), lookalike}}}).toJson());
    ClaudeSettingsHelper::unblockRemoteMCP();
    // Of four entries the first and third are removed, and the two others keep their order.
    EXPECT_EQ(denied(), QJsonValue(QJsonArray{other, lookalike}));

    // Only block entries: the member goes.
    writeBytes(settings(), QJsonDocument(QJsonObject{{QStringLiteral("deniedMcpServers"), QJsonArray{deny(), deny()}}}).toJson());
    ClaudeSettingsHelper::unblockRemoteMCP();
    // Unlike "permissions.allow", which stays as an empty array, this list is removed together
    // with its last entry.
    EXPECT_FALSE(readObject(settings()).contains(QStringLiteral("deniedMcpServers")));

    // Nothing to unblock in a missing file: nothing is created.
    QFile::remove(settings());
    ClaudeSettingsHelper::unblockRemoteMCP();
    EXPECT_FALSE(QFileInfo::exists(settings()));
    // Blocking creates the folder and the file.
    QDir(path(QStringLiteral(".claude"))).removeRecursively();
    ClaudeSettingsHelper::blockRemoteMCP();
    EXPECT_EQ(readObject(settings()), (QJsonObject{{QStringLiteral("deniedMcpServers"), QJsonArray{deny()}}}));
}

TEST_F(ClaudeSettingsHelperTest, RemovePermissionsLeavesAnEmptyArray)
{
    writeBytes(settings(), R"({"permissions":{"allow":["mcp__quellix__*"],"ask":["Bash"]}})");
    ClaudeSettingsHelper::removePermissions();
    EXPECT_EQ(readObject(settings()).value(QStringLiteral("permissions")).toObject(),
              (QJsonObject{{QStringLiteral("allow"), QJsonArray{}}, {QStringLiteral("ask"), QJsonArray{QStringLiteral("Bash")}}}));

    // The raw string needs the delimiter `j`, because the text contains `)"` after
    // "Skill(quellix", which would end a plain raw string there.
    writeBytes(settings(), R"j({"permissions":{"allow":["Skill(quellix)","Read","mcp__quellix__*"]}})j");
    ClaudeSettingsHelper::removePermissions();
    EXPECT_EQ(allow(), QJsonArray{QStringLiteral("Read")});
    EXPECT_TRUE(recorders().lines(QStringLiteral("claudesettings")).contains(QStringLiteral("Removed Quellix permission from settings.json")));
}

// The block rule: proxy × rollout × entry in ".claude.json", from no block and from a block.
TEST_F(ClaudeSettingsHelperTest, RemoteMCPBlockRule)
{
    // The rows add up to this rule: without the proxy the block is removed. With the proxy it is
    // added only if both the rollout and the entry are there, and otherwise the current state
    // stays. So {proxy, no rollout, no entry} keeps an existing block, while {proxy, no rollout,
    // entry} does not create one.
    const struct {
        bool proxy;
        bool rollout;
        bool entry;
        bool blockedBefore;
        bool blockedAfter;
    } cases[] = {
        {false, false, false, true, false}, {false, true, true, true, false},  {false, true, true, false, false},
        {true, true, true, false, true},    {true, false, true, false, false}, {true, true, false, false, false},
        {true, false, false, true, true},   {true, true, true, true, true},
    };
    for (const auto &c : cases) {
        QDir(path(QStringLiteral(".claude"))).removeRecursively();
        QFile::remove(path(QStringLiteral(".claude.json")));
        setRollout(c.rollout);
        if (c.entry)
            writeBytes(path(QStringLiteral(".claude.json")), R"({"mcpServers":{"zuvra":{}}})");
        // Set through the helper, so the starting block is exactly the entry that unblocking looks
        // for.
        if (c.blockedBefore)
            ClaudeSettingsHelper::blockRemoteMCP();

        ASSERT_TRUE(test::awaitTask(ClaudeCodeInstaller::syncRemoteMCPBlock(c.proxy)).ok());

        // A missing file or member becomes an empty array here, which counts as not blocked.
        const QJsonArray entries = denied().toArray();
        EXPECT_EQ(entries.contains(deny()), c.blockedAfter)
            << "proxy " << c.proxy << " rollout " << c.rollout << " entry " << c.entry << " before " << c.blockedBefore;
        if (!c.blockedBefore && !c.blockedAfter)
            EXPECT_FALSE(QFileInfo::exists(settings())) << "an untouched rule creates no file";
    }
}

// The same call creates the folder and the file in normal mode, so the missing file shows that the
// mode stopped it.
TEST_F(ClaudeSettingsHelperTest, UITestModeLeavesTheBlockAlone)
{
    quellix::testing::setUITestMode(true);
    ClaudeSettingsHelper::blockRemoteMCP();
    quellix::testing::setUITestMode(false);
    EXPECT_FALSE(QFileInfo::exists(settings()));
}

} // namespace
} // namespace quellix
