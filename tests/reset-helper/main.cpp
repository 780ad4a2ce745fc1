// reset-helper <home> <preferences file> [claude_code|codex|cursor]: runs the factory reset
// against that home (the keychain item held in memory, the login item under
// <home>/.config/autostart), or with an agent's name that agent's "Uninstall", printing
// "started" before and "done" after. The reset tests kill it at random moments.
#include "account/KeychainProfileHelper.h"
#include "base/testing/TestSeams.h"
#include "platform/XdgAutostartLoginItem.h"
#include "reset/ResetManager.h"
#include "support/MemoryItemStore.h"

#include <QCoreApplication>

#include <cstdio>

using namespace quellix;

namespace {
QCoro::Task<void> uninstall(QString agent)
{
    QCoro::Task<bool> removal = agent == QStringLiteral("claude_code") ? ResetManager::uninstallClaudeCode()
                                : agent == QStringLiteral("codex")     ? ResetManager::uninstallCodex()
                                                                       : ResetManager::uninstallCursor();
    const bool removed = co_await removal;
    std::printf("%s\n", removed ? "removed" : "not removed");
}

QCoro::Task<void> resetThenQuit(QString agent)
{
    QCoro::Task<void> reset = agent.isEmpty() ? ResetManager::performReset() : uninstall(agent);
    co_await reset;
    std::printf("done\n");
    std::fflush(stdout);
    QCoreApplication::quit();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    const QString home = QString::fromLocal8Bit(argv[1]);
    quellix::testing::overrideHomeDirectory(home);
    quellix::testing::overrideSettingsFile(QString::fromLocal8Bit(argv[2]));
    auto store = std::make_shared<test::MemoryItemStore>();
    store->setData(QByteArray("{\"profiles\":[{}]}"));
    KeychainProfileHelper::testing::useItemStore(store);
    platform::XdgAutostartLoginItem loginItem(home + QStringLiteral("/.config/autostart"), QStringLiteral("quellix-desktop"),
                                              QStringLiteral("/usr/bin/true"));
    platform::LoginItem::setInstance(&loginItem);

    std::printf("started\n");
    std::fflush(stdout);
    resetThenQuit(argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString());
    const int status = app.exec();
    platform::LoginItem::setInstance(nullptr);
    KeychainProfileHelper::testing::useItemStore(nullptr);
    return status;
}
