// SIGTERM and SIGINT end every event loop at once, nested ones included, whatever dialog is
// open: a message box that refuses to close (no escape button), the folder chooser, a plain
// nested loop.
#include "app/QuitOnSignals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/types.h>

using namespace quellix;
using namespace std::chrono_literals;

namespace {

TEST(QuitOnSignals, ASignalEndsEveryEventLoopWhateverDialogIsOpen)
{
    QuitOnSignals::install(0ms);   // no deadline in a test process
    QuitOnSignals::listen();
    struct Case {
        const char *name;
        int signal;
        std::function<void()> openAndWait;   // returns when its loop ends
    };
    const Case cases[] = {
        {"message box without an escape button", SIGTERM,
         [] {
             QMessageBox box;
             box.setText(QStringLiteral("Keep this open"));
             // Two buttons of no escape role: the box refuses to close.
             box.addButton(QStringLiteral("Keep"), QMessageBox::ActionRole);
             box.addButton(QStringLiteral("Keep too"), QMessageBox::ActionRole);
             box.exec();
         }},
        {"folder chooser", SIGINT,
         [] {
             QFileDialog chooser;
             chooser.setFileMode(QFileDialog::Directory);
             chooser.setOption(QFileDialog::DontUseNativeDialog);
             chooser.exec();
         }},
        {"nested event loop", SIGTERM,
         [] {
             QEventLoop loop;
             loop.exec();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer sinceSignal;
        qint64 nestedEnded = -1;
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(300, [&] {
                sinceSignal.start();
                ::raise(c.signal);
            });
            c.openAndWait();
            nestedEnded = sinceSignal.isValid() ? sinceSignal.elapsed() : -1;
        });
        // A quit that does not come ends the loop with another code.
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(3); });
        fallback.start(5000);
        const int code = QApplication::exec();
        const qint64 mainEnded = sinceSignal.elapsed();
        EXPECT_EQ(code, 0);
        EXPECT_GE(nestedEnded, 0);
        // Within the two seconds a quit may take (a sanitised folder chooser on a busy machine
        // took one and a half to close).
        EXPECT_LT(nestedEnded, 2000);
        EXPECT_LT(mainEnded, 2000);
        // What the dialog left behind is gone before the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A quit step that hangs (a flush waiting on a network, a thread that does not stop) does not
// keep the process: it ends at the deadline after the signal, and says so. The deadline's own
// clean-up is done first (the main thread is still stuck); one that hangs is cut short too.
TEST(QuitOnSignals, AQuitThatHangsEndsAtTheDeadline)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("invs"));
    struct Case {
        const char *name;
        QStringList arguments;
        qint64 atLeast;
        qint64 below;
        bool folderRemoved;
    };
    const Case cases[] = {
        {"no clean-up", {QStringLiteral("300")}, 300, 2000, false},
        {"a clean-up that removes a folder", {QStringLiteral("300"), folder}, 300, 2000, true},
        {"a clean-up that hangs", {QStringLiteral("300"), QStringLiteral("hang")}, 800, 2500, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/case-1")));
        QProcess helper;
        helper.start(QStringLiteral(QUELLIX_QUIT_HELPER), c.arguments);
        ASSERT_TRUE(helper.waitForStarted());
        ASSERT_TRUE(helper.waitForReadyRead(30000));
        ASSERT_EQ(helper.readLine().trimmed(), QByteArray("ready"));
        QElapsedTimer elapsed;
        elapsed.start();
        ::kill(pid_t(helper.processId()), SIGTERM);
        const bool ended = helper.waitForFinished(10000);
        const qint64 took = elapsed.elapsed();
        if (!ended) {
            helper.kill();
            helper.waitForFinished();
        }
        EXPECT_TRUE(ended);
        EXPECT_LT(took, c.below);
        EXPECT_GE(took, c.atLeast);
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 0);
        EXPECT_TRUE(helper.readAllStandardError().contains("did not end in time"));
        EXPECT_EQ(!QFileInfo::exists(folder), c.folderRemoved);
    }
}

} // namespace
