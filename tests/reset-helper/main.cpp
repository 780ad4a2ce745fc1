// reset-helper <home> <preferences file>: runs the factory reset against that home (the
// keychain item held in memory, the login item under <home>/.config/autostart), printing
// "started" before and "done" after. The reset tests kill it at random moments.
#include "account/KeychainProfileHelper.h"
#include "app/ResetManager.h"
#include "base/testing/TestSeams.h"
#include "platform/XdgAutostartLoginItem.h"
#include "support/MemoryItemStore.h"

#include <QCoreApplication>

#include <cstdio>

using namespace quellix;

namespace {
QCoro::Task<void> resetThenQuit()
{
    QCoro::Task<void> reset = ResetManager::performReset();
    co_await reset;
    std::printf("done\n");
    std::fflush(stdout);
    QCoreApplication::quit();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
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
    resetThenQuit();
    const int status = app.exec();
    platform::LoginItem::setInstance(nullptr);
    KeychainProfileHelper::testing::useItemStore(nullptr);
    return status;
}
