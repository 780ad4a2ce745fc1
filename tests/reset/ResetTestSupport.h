#pragma once

// A throw-away home seeded with everything the app and the coding agents write, for the reset
// tests: the preferences, the old sandbox preferences file, the keychain item (in memory), the
// autostart entry, the tool's link and folder, the databases, the skills, the MCP entries, the
// permissions, the remote-MCP block, the Codex table and an update download in the cache, beside
// files of the user's own.

#include "account/KeychainProfileHelper.h"
#include "base/SandboxContainerMigration.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "integrations/IntegrationsTestSupport.h"
#include "platform/XdgAutostartLoginItem.h"
#include "reset/ResetManager.h"
#include "support/AwaitTask.h"
#include "support/FolderSnapshot.h"
#include "support/MemoryItemStore.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSettings>

#include <unistd.h>

namespace quellix::test {

class ResetTest : public IntegrationsTest {
protected:
    void SetUp() override
    {
        IntegrationsTest::SetUp();
        // The XDG cache folder where the desktop puts it by default, inside the home.
        m_cacheHome.emplace("XDG_CACHE_HOME", QFile::encodeName(path(QStringLiteral(".cache"))));
        KeychainProfileHelper::testing::useItemStore(m_store);
        m_loginItem = std::make_unique<platform::XdgAutostartLoginItem>(path(QStringLiteral(".config/autostart")),
                                                                          QStringLiteral("quellix-desktop"),
                                                                          QStringLiteral("/opt/quellix-desktop/bin/quellix-desktop"));
        platform::LoginItem::setInstance(m_loginItem.get());
    }
    void TearDown() override
    {
        platform::LoginItem::setInstance(nullptr);
        m_store->release();
        KeychainProfileHelper::testing::useItemStore(nullptr);
        m_cacheHome.reset();
        IntegrationsTest::TearDown();
    }

    // The folder that holds the home and the preferences file.
    QString world() const { return QFileInfo(m_temp.home()).absolutePath(); }
    FolderSnapshot snapshot() const { return FolderSnapshot::of(world()); }
    // The seeded world's path of a file of the home ("~/x") or of the world ("settings/...").
    QString worldPath(const QString &homeRelative) const { return QDir(world()).relativeFilePath(path(homeRelative)); }

    static QByteArray json(const QJsonObject &object) { return QJsonDocument(object).toJson(); }
    static QJsonObject serverEntry(const QString &command)
    {
        return {{QStringLiteral("command"), command}, {QStringLiteral("args"), QJsonArray{QStringLiteral("mcp")}}};
    }

    // Everything the app and the agents write, plus files of the user's own.
    void seed()
    {
        // Preferences, with the rollout on so that the plugin step runs the tool.
        setRollout(true);
        Settings::write(QStringLiteral("SetupCompleted"), true);
        Settings::write(QStringLiteral("UIMode"), QStringLiteral("menuBar"));
        Settings::write(QStringLiteral("PublicReleasesOnly"), true);
        Settings::write(QStringLiteral("NoticeDismissed_conflicting_plugin_key"), true);
        const QString appName = QCoreApplication::applicationName();
        writeBytes(SandboxContainerMigration::containerPreferencesPath(appName), "bplist00");

        m_store->setData(QJsonDocument(QJsonObject{
                             {QStringLiteral("profiles"),
                              QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("default")},
                                                     {QStringLiteral("api_key"), QStringLiteral("secret")}}}}})
                             .toJson(QJsonDocument::Compact));
        ASSERT_FALSE(m_loginItem->registerItem().has_value());
        writeBytes(path(QStringLiteral(".config/autostart/other.desktop")), "[Desktop Entry]\nName=Other\n");

        // The tool's link points outside the home; its target is not ours to remove.
        writeBytes(world() + QStringLiteral("/tool/quellix"), "#!/bin/sh\n");
        QDir().mkpath(path(QStringLiteral(".quellix")));
        ASSERT_TRUE(QFile::link(world() + QStringLiteral("/tool/quellix"), toolPath()));
        writeBytes(path(QStringLiteral(".quellix/invs/inc-1/notes.md")), "investigation");
        writeBytes(path(QStringLiteral(".quellix/config.json")), "{}");

        for (const char *suffix : {"", "-wal", "-shm"})
            writeBytes(ResetManager::serviceDatabase() + QString::fromLatin1(suffix), "db");
        writeBytes(ResetManager::siblingDatabase() + QStringLiteral("-wal"), "wal");
        writeBytes(ResetManager::siblingSupportFolder() + QStringLiteral("/user-notes.txt"), "mine");

        writeBytes(path(QStringLiteral(".claude/skills/quellix/SKILL.md")), "skill");
        writeBytes(path(QStringLiteral(".claude/skills/zuvra/SKILL.md")), "old skill");
        writeBytes(path(QStringLiteral(".claude/skills/mine/SKILL.md")), "my skill");
        writeBytes(path(QStringLiteral(".claude.json")),
                   json({{QStringLiteral("mcpServers"),
                          QJsonObject{{QStringLiteral("quellix"), serverEntry(toolPath())},
                                      {QStringLiteral("github"), serverEntry(QStringLiteral("gh"))}}},
                         {QStringLiteral("numStartups"), 12},
                         {QStringLiteral("projects"), QJsonObject{{QStringLiteral("/src"), QJsonObject{{QStringLiteral("trust"), true}}}}}}));
        writeBytes(ClaudeSettingsHelper::settingsPath(),
                   json({{QStringLiteral("permissions"),
                          QJsonObject{{QStringLiteral("allow"),
                                       QJsonArray{ClaudeSettingsHelper::mcpAllowPattern(), QStringLiteral("Bash(ls)"),
                                                  ClaudeSettingsHelper::skillAllowPattern()}}}},
                         {QStringLiteral("deniedMcpServers"),
                          QJsonArray{ClaudeSettingsHelper::remoteMCPDeny(),
                                     QJsonObject{{QStringLiteral("serverUrl"), QStringLiteral("https://other.test/*")}}}},
                         {QStringLiteral("model"), QStringLiteral("opus")}}));
        writeBytes(path(QStringLiteral(".cursor/mcp.json")),
                   json({{QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("quellix"), serverEntry(toolPath())},
                                                                    {QStringLiteral("other"), serverEntry(QStringLiteral("o"))}}}}));
        writeBytes(path(QStringLiteral(".codex/config.toml")), codexConfig());
        writeBytes(path(QStringLiteral(".codex/skills/quellix/SKILL.md")), "skill");
        writeBytes(path(QStringLiteral(".codex/skills/mine/SKILL.md")), "my skill");

        // An update download that a process ended before installing left behind, beside the
        // cache of another program.
        writeBytes(path(QStringLiteral(".cache/quellix-desktop/updates/update-Xy12Ab.archive")), "archive");
        writeBytes(path(QStringLiteral(".cache/other-app/index")), "theirs");

        writeBytes(path(QStringLiteral("Documents/report.txt")), "user file");
        writeBytes(path(QStringLiteral(".bashrc")), "export PATH\n");
        writeBytes(path(QStringLiteral(".config/other-app/settings.ini")), "[a]\nb=1\n");
    }

    static QByteArray codexConfig()
    {
        return "model = \"o3\"\n\n[mcp_servers.quellix]\ncommand = \"/x/.quellix/quellix\"\nargs = [\"mcp\"]\n\n"
               "[mcp_servers.other]\ncommand = \"other\"\n";
    }

    std::shared_ptr<MemoryItemStore> m_store = std::make_shared<MemoryItemStore>();
    std::unique_ptr<platform::XdgAutostartLoginItem> m_loginItem;
    std::optional<ScopedEnvironmentVariable> m_cacheHome;
};

} // namespace quellix::test
