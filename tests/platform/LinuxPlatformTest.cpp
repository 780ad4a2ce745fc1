#include "platform/LinuxDialogs.h"
#include "platform/LinuxPointerSource.h"
#include "platform/XdgAutostartLoginItem.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QThread>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace quellix::platform;

TEST(LinuxPointerSourceTest, LocalMonitorsSeeTheAppsOwnClicksAndMoves)
{
    LinuxPointerSource source;
    QWindow window;
    window.setGeometry(100, 100, 200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QList<PointerEvent> downs, moves;
    const MonitorToken down = source.addLocalMonitor(PointerEventType::leftMouseDown | PointerEventType::rightMouseDown,
                                                     [&](const PointerEvent &e) { downs.append(e); });
    const MonitorToken move = source.addLocalMonitor(PointerEventType::mouseMoved, [&](const PointerEvent &e) { moves.append(e); });
    EXPECT_TRUE(source.localFilterActive());

    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mousePress(&window, Qt::RightButton, {}, QPoint(11, 21));
    QTest::mouseRelease(&window, Qt::RightButton, {}, QPoint(11, 21));
    QTest::mousePress(&window, Qt::MiddleButton, {}, QPoint(12, 22)); // not in the mask
    QTest::mouseRelease(&window, Qt::MiddleButton, {}, QPoint(12, 22));
    QTest::mouseMove(&window, QPoint(30, 40));

    ASSERT_EQ(downs.size(), 2);
    EXPECT_EQ(downs[0].type, PointerEventType::leftMouseDown);
    EXPECT_EQ(downs[0].window, &window);
    EXPECT_EQ(downs[0].globalPosition, window.mapToGlobal(QPoint(10, 20)));
    EXPECT_EQ(downs[1].type, PointerEventType::rightMouseDown);
    ASSERT_FALSE(moves.isEmpty());
    EXPECT_EQ(moves.last().globalPosition, window.mapToGlobal(QPoint(30, 40)));

    source.removeMonitor(down);
    source.removeMonitor(move);
    EXPECT_FALSE(source.localFilterActive());
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(10, 20));
    EXPECT_EQ(downs.size(), 2);
}

TEST(LinuxPointerSourceTest, GlobalSourcesRunOnlyWhileMonitored)
{
    LinuxPointerSource source;
    EXPECT_FALSE(source.pollingActive());
    const MonitorToken down = source.addGlobalMonitor(PointerEventType::leftMouseDown, [](const PointerEvent &) {});
    // Not an X11 display here: raw buttons degrade to nothing, and nothing polls for clicks.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        EXPECT_FALSE(source.rawButtonsActive());
    EXPECT_FALSE(source.pollingActive());

    const MonitorToken move = source.addGlobalMonitor(PointerEventType::mouseMoved, [](const PointerEvent &) {});
    EXPECT_TRUE(source.pollingActive());
    source.removeMonitor(move);
    EXPECT_FALSE(source.pollingActive());
    source.removeMonitor(down);
    EXPECT_FALSE(source.rawButtonsActive());
    source.removeMonitor(down); // twice is harmless
}

TEST(LinuxDialogsTest, ButtonsKeepTheirOrderAndTheChosenIndexComesBack)
{
    LinuxDialogs dialogs;
    AlertRequest request;
    request.title = QStringLiteral("Reset?");
    request.message = QStringLiteral("Everything goes");
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Factory reset"), QStringLiteral("Later")};
    request.style = AlertStyle::critical;
    request.destructiveButtonIndex = 1;
    request.alwaysOnTop = true;
    request.centerIn = QRect(0, 0, 800, 600);

    QStringList seenOrder;
    bool onTop = false;
    bool destructiveStyled = false;
    QString text;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text() + QLatin1Char('|') + box->informativeText();
        onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
        std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
        for (QPushButton *b : buttons) {
            seenOrder.append(b->text());
            if (b->text() == QLatin1String("Factory reset"))
                destructiveStyled = !b->styleSheet().isEmpty();
        }
        buttons[1]->click();
    });
    int chosen = -1;
    dialogs.openAlert(request, [&](int index) { chosen = index; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen >= 0; }, 5000));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(text, QStringLiteral("Reset?|Everything goes"));
    EXPECT_EQ(seenOrder, request.buttons);
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(destructiveStyled);
}

TEST(LinuxDialogsTest, TitleAndMessageAreShownInTheRequestsTextFormat)
{
    // An alert quotes texts from outside (an update feed's version, the tool's output): as plain
    // text markup stays visible as it is, and no link in it can be clicked.
    const QString title = QStringLiteral("<b>URGENT</b> update");
    const QString message = QStringLiteral("Quellix <a href=\"https://phish.example/\">Click here to update manually</a> is available");
    struct Case {
        const char *name;
        std::optional<Qt::TextFormat> requested; // none: what a request holds unless set
        Qt::TextFormat shown;
        bool opensLinks;
    };
    const Case cases[] = {
        {"a request as made", std::nullopt, Qt::PlainText, false},
        {"plain text", Qt::PlainText, Qt::PlainText, false},
        {"the caller's own markup", Qt::RichText, Qt::RichText, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LinuxDialogs dialogs;
        AlertRequest request;
        request.title = title;
        request.message = message;
        request.buttons = {QStringLiteral("OK")};
        if (c.requested)
            request.textFormat = *c.requested;
        QLabel *titleLabel = nullptr;
        QLabel *messageLabel = nullptr;
        Qt::TextFormat titleFormat = Qt::AutoText;
        Qt::TextFormat messageFormat = Qt::AutoText;
        QString shownTitle;
        QString shownMessage;
        bool opensLinks = !c.opensLinks;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            titleLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            messageLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
            ASSERT_NE(titleLabel, nullptr);
            ASSERT_NE(messageLabel, nullptr);
            titleFormat = titleLabel->textFormat();
            messageFormat = messageLabel->textFormat();
            shownTitle = titleLabel->text();
            shownMessage = messageLabel->text();
            opensLinks = messageLabel->openExternalLinks();
            box->findChild<QPushButton *>()->click();
        });
        int chosen = -1;
        dialogs.openAlert(request, [&](int index) { chosen = index; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return chosen >= 0; }, 5000));
        EXPECT_EQ(chosen, 0);
        EXPECT_EQ(titleFormat, c.shown);
        EXPECT_EQ(messageFormat, c.shown);
        EXPECT_EQ(shownTitle, title);
        EXPECT_EQ(shownMessage, message);
        EXPECT_EQ(opensLinks, c.opensLinks);
    }
}

// Each dialog opens without an event loop of its own and hands its answer over once, when it
// closes; while open it is one of the app's dialogs (and so are the boxes it pops up); closed, it
// is gone. One still open when the application is about to quit goes without an answer.
TEST(LinuxDialogsTest, DialogsOpenWithoutANestedLoopAndAnswerOnceWhenClosed)
{
    struct Case {
        const char *name;
        std::function<void(LinuxDialogs &, std::function<void(QString)>)> open;
        QString expected; // the answer, as text, when the dialog is accepted
    };
    const QString folder = QDir::tempPath();
    const Case cases[] = {
        {"alert",
         [](LinuxDialogs &dialogs, std::function<void(QString)> answered) {
             AlertRequest request;
             request.title = QStringLiteral("Factory reset Quellix");
             request.buttons = {QStringLiteral("Factory reset"), QStringLiteral("Cancel")};
             dialogs.openAlert(request, [answered](int index) { answered(QString::number(index)); });
         },
         QStringLiteral("0")},
        {"folder chooser",
         [folder](LinuxDialogs &dialogs, std::function<void(QString)> answered) {
             DirectoryRequest request;
             request.prompt = QStringLiteral("Choose");
             request.message = QStringLiteral("Choose the directory to open terminals in");
             request.initialPath = folder;
             dialogs.openDirectoryChooser(request, [answered](std::optional<QString> chosen) {
                 answered(chosen.value_or(QStringLiteral("(none)")));
             });
         },
         QDir(folder).absolutePath()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LinuxDialogs dialogs;
        QStringList answers;
        const int loopLevel = QThread::currentThread()->loopLevel();
        c.open(dialogs, [&](QString answer) { answers.append(answer); });
        EXPECT_EQ(QThread::currentThread()->loopLevel(), loopLevel);
        EXPECT_TRUE(answers.isEmpty()) << "answered before it was closed";
        QPointer<QDialog> dialog;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        }, 5000));
        EXPECT_TRUE(Dialogs::isDialogWindow(dialog->windowHandle()));
        QWindow other;
        other.create();
        EXPECT_FALSE(Dialogs::isDialogWindow(&other));
        EXPECT_FALSE(Dialogs::isDialogWindow(nullptr));
        // A box the dialog pops up (its own window) is the dialog's too.
        auto *inner = new QDialog(dialog);
        inner->show();
        ASSERT_NE(inner->windowHandle(), nullptr);
        EXPECT_TRUE(Dialogs::isDialogWindow(inner->windowHandle()));
        inner->close();

        if (auto *chooser = qobject_cast<QFileDialog *>(dialog.data()))
            static_cast<QDialog *>(chooser)->accept();
        else
            qobject_cast<QMessageBox *>(dialog.data())->buttons().first()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000)) << "the closed dialog stayed";
        EXPECT_EQ(answers, QStringList{c.expected});

        // Left open until the application is about to quit: deleted, no answer.
        answers.clear();
        c.open(dialogs, [&](QString answer) { answers.append(answer); });
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        }, 5000));
        ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        EXPECT_TRUE(dialog.isNull());
        EXPECT_TRUE(answers.isEmpty());
    }
}

TEST(XdgAutostartLoginItemTest, ExecLineQuotesAnyExecutablePath)
{
    QTemporaryDir config;
    XdgAutostartLoginItem item(config.path(), QStringLiteral("q"), QStringLiteral("/opt/a \"b\" $c 100%/back\\slash"));
    ASSERT_EQ(item.registerItem(), std::nullopt);
    QFile file(item.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/a \\\\\"b\\\\\" \\\\$c 100%%/back\\\\\\\\slash\"\n")))
        << text.toStdString();
    EXPECT_TRUE(item.isEnabled());
}

// Runs under an X server only (QT_QPA_PLATFORM=xcb with xdotool installed): a click that
// xdotool sends to the root window, outside every window of the app, reaches a global monitor.
TEST(LinuxPointerSourceTest, GlobalClicksArriveFromTheX11RootWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X11 display";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        GTEST_SKIP() << "needs xdotool";

    LinuxPointerSource source;
    QList<PointerEvent> seen;
    const MonitorToken token = source.addGlobalMonitor(PointerEventType::leftMouseDown | PointerEventType::rightMouseDown,
                                                       [&](const PointerEvent &e) { seen.append(e); });
    ASSERT_TRUE(source.rawButtonsActive());
    QProcess::execute(xdotool, {QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5"),
                                QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("click"), QStringLiteral("4"),
                                QStringLiteral("click"), QStringLiteral("3")});
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 3000);
    EXPECT_EQ(seen[0].type, PointerEventType::leftMouseDown); // the wheel step in between is no click
    EXPECT_EQ(seen[1].type, PointerEventType::rightMouseDown);
    EXPECT_EQ(seen[0].window, nullptr);
    source.removeMonitor(token);
    EXPECT_FALSE(source.rawButtonsActive());
}
