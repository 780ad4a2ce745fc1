// Runs one keychain-profile operation in a process of its own and prints its outcome, so that
// a test can point it at a session bus without a keyring, or with a locked one.
//   keychain-check save   -> "saved" (exit 0) or "error: <description>" (exit 1)
//   keychain-check read   -> "credentials: yes|no"
#include "account/KeychainProfileHelper.h"

#include <QCoreApplication>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

int g_status = 3;

QCoro::Task<> run(QString operation)
{
    try {
        if (operation == QLatin1String("save")) {
            QCoro::Task<void> save = quellix::KeychainProfileHelper::async::saveProfile(QStringLiteral("check-api-key"));
            co_await save;
            std::puts("saved");
            g_status = 0;
        } else if (operation == QLatin1String("read")) {
            QCoro::Task<bool> has = quellix::KeychainProfileHelper::async::hasCredentials();
            const bool found = co_await has;
            std::puts(found ? "credentials: yes" : "credentials: no");
            g_status = 0;
        } else {
            std::puts("usage: keychain-check save|read");
            g_status = 2;
        }
    } catch (const std::exception &e) {
        std::printf("error: %s\n", e.what());
        g_status = 1;
    }
    std::fflush(stdout);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString operation = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTimer::singleShot(0, [operation] { run(operation); });
    QTimer::singleShot(60000, [] { std::puts("error: no answer"); g_status = 4; QCoreApplication::quit(); });
    app.exec();
    return g_status;
}
