/*
 * Drives the Linux pointer monitors, alerts, folder chooser and autostart entry through real Qt
 * windows and a temporary folder, and checks what comes out at the other end. The pointer tests
 * register monitors on a source, send clicks and moves, and compare the events the callbacks
 * collected. The dialog tests rely on opening being asynchronous: the open call returns first, the
 * dialog is then found through QApplication::activeModalWidget(), and the answer arrives by
 * callback while the test spins the event loop. They therefore need a QApplication and one modal
 * dialog at a time. Checks that depend on the display server branch on the platform name.
 */
#include "platform/LinuxDialogs.h"
#include "platform/LinuxPointerSource.h"
#include "platform/XdgAutostartLoginItem.h"

#include "support/QtPrinters.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QScreen>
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

// Sends synthetic presses and moves to a window of the app and compares what two monitors with
// different masks collect, then shows that removing them silences both.
TEST(LinuxPointerSourceTest, LocalMonitorsSeeTheAppsOwnClicksAndMoves)
{
    LinuxPointerSource source;
    QWindow window;
    window.setGeometry(100, 100, 200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QList<PointerEvent> downs, moves;
    // One token stands for both button types, so the single removeMonitor(down) further on ends
    // left and right together.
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

    // Three buttons were pressed and released, but only the left and right presses match the mask:
    // the middle button and the releases leave the count at 2.
    ASSERT_EQ(downs.size(), 2);
    EXPECT_EQ(downs[0].type, PointerEventType::leftMouseDown);
    EXPECT_EQ(downs[0].window, &window);
    // The expected point is mapped through the window instead of being written as (110, 120),
    // because a window manager may put the window somewhere other than the (100, 100) asked for.
    EXPECT_EQ(downs[0].globalPosition, window.mapToGlobal(QPoint(10, 20)));
    EXPECT_EQ(downs[1].type, PointerEventType::rightMouseDown);
    // The number of moves is left open, and only the last one has to be the move to (30, 40).
    ASSERT_FALSE(moves.isEmpty());
    EXPECT_EQ(moves.last().globalPosition, window.mapToGlobal(QPoint(30, 40)));

    // Both tokens have to go before the filter is expected to be off, since each belongs to a
    // local monitor.
    source.removeMonitor(down);
    source.removeMonitor(move);
    EXPECT_FALSE(source.localFilterActive());
    // The same press that was recorded first is repeated: the count staying at 2 shows that the
    // removed callback is no longer reached.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(10, 20));
    EXPECT_EQ(downs.size(), 2);
}

// Polling is tied to move monitors and raw buttons to click monitors, so the two are added one
// after the other and each state is checked in between.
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
    // The move monitor goes first while the click monitor is still registered, which shows that a
    // click monitor alone does not keep the polling alive.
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
    // Counts into request.buttons from 0, so 1 is "Factory reset".
    request.destructiveButtonIndex = 1;
    request.alwaysOnTop = true;
    request.centerIn = QRect(0, 0, 800, 600);

    QStringList seenOrder;
    bool onTop = false;
    bool destructiveStyled = false;
    QString text;
    // Queued before the alert is opened, but run only when qWaitFor below processes events, by
    // which time the alert has to be the active modal widget. A failed ASSERT in here leaves only
    // the lambda; the alert then gets no click and the wait below runs into its 5 seconds.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text() + QLatin1Char('|') + box->informativeText();
        onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
        // findChildren follows the object tree, not the layout, so the buttons are sorted by x to
        // get the order the user sees from left to right.
        std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
        for (QPushButton *b : buttons) {
            seenOrder.append(b->text());
            if (b->text() == QLatin1String("Factory reset"))
                destructiveStyled = !b->styleSheet().isEmpty();
        }
        // The second button from the left after sorting, "Factory reset", so the callback has to
        // report 1.
        buttons[1]->click();
    });
    // Indexes start at 0, so -1 can stand for "no answer yet" in the wait below.
    int chosen = -1;
    dialogs.openAlert(request, [&](int index) { chosen = index; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen >= 0; }, 5000));
    EXPECT_EQ(chosen, 1);
    // The title is read from the box's main text and the message from its informative text, joined
    // with a bar so that one comparison covers both.
    EXPECT_EQ(text, QStringLiteral("Reset?|Everything goes"));
    EXPECT_EQ(seenOrder, request.buttons);
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(destructiveStyled);
}

// Sends the same marked-up title and message through requests that differ only in their text
// format, and reads the format, the text and the link setting back from the two labels of the open
// box.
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
        // Whether the message label hands clicked links to the desktop, expected only when the
        // caller asked for rich text.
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
        // Left untouched when the case names no format, so that the request's own default is what
        // gets tested.
        if (c.requested)
            request.textFormat = *c.requested;
        QLabel *titleLabel = nullptr;
        QLabel *messageLabel = nullptr;
        // No case expects AutoText, so a format that was never read from the box cannot pass for a
        // right one.
        Qt::TextFormat titleFormat = Qt::AutoText;
        Qt::TextFormat messageFormat = Qt::AutoText;
        QString shownTitle;
        QString shownMessage;
        // Starts as the opposite of what the case expects, so the check passes only if the label
        // was really read.
        bool opensLinks = !c.opensLinks;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // These are the object names QMessageBox gives its own labels. They are the way to
            // tell the title from the message, and a label not found under its name fails the
            // case.
            titleLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            messageLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
            ASSERT_NE(titleLabel, nullptr);
            ASSERT_NE(messageLabel, nullptr);
            titleFormat = titleLabel->textFormat();
            messageFormat = messageLabel->textFormat();
            shownTitle = titleLabel->text();
            shownMessage = messageLabel->text();
            opensLinks = messageLabel->openExternalLinks();
            // The request has a single button, so the first push button found is "OK" and the
            // answer is 0.
            box->findChild<QPushButton *>()->click();
        });
        int chosen = -1;
        dialogs.openAlert(request, [&](int index) { chosen = index; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return chosen >= 0; }, 5000));
        EXPECT_EQ(chosen, 0);
        EXPECT_EQ(titleFormat, c.shown);
        EXPECT_EQ(messageFormat, c.shown);
        // QLabel::text() returns the text as it was set, tags included, so the same comparison
        // holds for plain and rich text.
        EXPECT_EQ(shownTitle, title);
        EXPECT_EQ(shownMessage, message);
        EXPECT_EQ(opensLinks, c.opensLinks);
    }
}

TEST(LinuxDialogsTest, EveryAlertStaysOnTheScreenAndEscapeChoosesItsCancelButton)
{
    // The app's alerts, each with very long text from outside where it quotes any (a feed's
    // version, an address in an error): the alert, its buttons included, stays inside the
    // visible frame of its screen, and Escape answers with its cancel button.
    const QString piece = QStringLiteral("2.0.0-") + QString(6000, QLatin1Char('x'));
    // Grows to 5405 characters (5 + 900 × 6) that can wrap at each space, while piece has 6006
    // characters without a single space. The two strain the layout in different ways.
    QString words = QStringLiteral("2.0.0");
    for (int i = 0; i < 900; ++i)
        words += QStringLiteral(" build");
    const QString address = QStringLiteral("https://downloads.quellix.com/desktop/linux/") + QString(3000, QLatin1Char('a'))
        + QStringLiteral(".tar.gz");
    const QString offer = QStringLiteral("Quellix %1 is available (you have 1.0.0). It is installed in a moment, and Quellix restarts.");
    struct Case {
        const char *name;
        QString title;
        QString message;
        QStringList buttons;
        std::optional<int> cancel; // as the caller asks
        // Where cancel is set, Escape answers with that index. Where it is not, the cases expect
        // the button called "Cancel" wherever it stands (0 in the factory reset, 1 in the settings
        // alerts), or else the only button.
        int escape;                // the index Escape answers with
    };
    const QStringList later{QStringLiteral("Install and Relaunch"), QStringLiteral("Later")};
    const QStringList ok{QStringLiteral("OK")};
    const Case cases[] = {
        {"the update offer, a version in one piece", QStringLiteral("A new version of Quellix is available"),
         offer.arg(piece), later, 1, 1},
        {"the update offer, a version in words", QStringLiteral("A new version of Quellix is available"), offer.arg(words),
         later, 1, 1},
        {"an installation that does not update itself", QStringLiteral("A new version of Quellix is available"),
         QStringLiteral("Quellix %1 is available (you have 1.0.0). This installation does not update itself: It has no "
                        "update signing key. Install the new version the way you installed this one.")
             .arg(words),
         ok, std::nullopt, 0},
        {"an update error quoting an address", QStringLiteral("Update error"),
         QStringLiteral("Could not download the update: The server answered 404 for ") + address, ok, std::nullopt, 0},
        {"an update in progress", QStringLiteral("Update in progress"),
         QStringLiteral("Quellix %1 is being downloaded and installed. Quellix restarts when it is in place.").arg(piece), ok,
         std::nullopt, 0},
        {"a title from outside", words, QStringLiteral("More below."), ok, std::nullopt, 0},
        {"the factory reset", QStringLiteral("Factory reset Quellix"),
         QStringLiteral("This will reset Quellix to factory settings. Are you sure?"),
         {QStringLiteral("Cancel"), QStringLiteral("Factory reset")}, std::nullopt, 0},
        {"an agent's settings folder is missing", QStringLiteral("Cursor settings not found"),
         QStringLiteral("The ~/.cursor directory does not exist.\n\nMake sure Cursor is installed and has been launched at least once."),
         {QStringLiteral("Create directory"), QStringLiteral("Cancel")}, std::nullopt, 1},
        {"desktop notifications are off", QStringLiteral("Desktop notifications are off"),
         QStringLiteral("You won't see notifications until you enable them for Quellix in your desktop's notification settings."),
         {QStringLiteral("Open Settings"), QStringLiteral("Cancel")}, std::nullopt, 1},
    };
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The available geometry leaves out space the desktop reserves, such as panels, so it is
    // stricter than the full screen size.
    const QRect available = screen->availableGeometry();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LinuxDialogs dialogs;
        AlertRequest request;
        request.title = c.title;
        request.message = c.message;
        request.buttons = c.buttons;
        request.cancelButtonIndex = c.cancel;
        request.centerIn = available;

        // Looked at once it is placed (a window manager frames it a moment after it shows).
        QRect frame;
        // Geometry and texts are copied out while the alert is open, because the box cannot be
        // relied on once it has been answered.
        QList<QRect> buttons;
        QString shownTitle;
        QString shownMessage;
        QElapsedTimer sinceShown;
        QTimer poll;
        poll.setInterval(20);
        // Polls every 20 ms until the alert has been visible for half a second, then measures it
        // once and presses Escape.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // The clock starts at the first poll that finds the box visible, so the time needed to
            // open it does not count towards the 500 ms.
            if (!sinceShown.isValid())
                sinceShown.start();
            if (sinceShown.elapsed() < 500)
                return;
            // Stopped before measuring: another round would append the buttons a second time and
            // send Escape again.
            poll.stop();
            frame = box->frameGeometry();
            // A button's own position is relative to its parent, so it is mapped to screen
            // coordinates before it is compared with the available area.
            for (const QPushButton *button : box->findChildren<QPushButton *>())
                buttons.append(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
            shownTitle = box->text();
            shownMessage = box->informativeText();
            // The fallback below has the box as its context, so it is dropped if Escape already
            // got the box deleted. If it does run, answer stays empty and the wait reports the
            // failure.
            QTest::keyClick(box, Qt::Key_Escape);
            // An alert that Escape leaves open is put away without an answer.
            QTimer::singleShot(2000, box, [box] { box->hide(); });
        });
        poll.start();
        std::optional<int> answer;
        dialogs.openAlert(request, [&answer](int index) { answer = index; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 15000)) << "Escape left the alert open";
        EXPECT_EQ(*answer, c.escape);
        // A null frame means the alert was answered before it was ever measured.
        ASSERT_FALSE(frame.isNull());
        EXPECT_TRUE(available.contains(frame)) << frame << " in " << available;
        // Without this count an empty list would let the loop below pass with nothing checked.
        EXPECT_EQ(buttons.size(), c.buttons.size());
        for (const QRect &button : buttons)
            EXPECT_TRUE(available.contains(button)) << button << " in " << available;
        // A text is whole, or its start and its end around "…".
        for (const auto &[shown, given] : {std::pair{shownTitle, c.title}, std::pair{shownMessage, c.message}}) {
            if (shown == given)
                continue;
            // None of the given texts contains "…" itself, so the first one found marks the cut.
            // What stands before it has to begin the original, and what follows it has to end it.
            const qsizetype cut = shown.indexOf(QChar(0x2026));
            ASSERT_GE(cut, 0) << shown.toStdString();
            EXPECT_TRUE(given.startsWith(shown.left(cut))) << shown.toStdString();
            EXPECT_TRUE(given.endsWith(shown.mid(cut + 1))) << shown.toStdString();
            // A text cut down to "…" alone would pass both checks above, since every string starts
            // and ends with an empty one.
            EXPECT_GT(shown.size(), 20);
        }
    }
}

// Each dialog opens without an event loop of its own and hands its answer over once, when it
// closes; while open it is one of the app's dialogs (and so are the boxes it pops up); closed, it
// is gone. One still open when the application is about to quit goes without an answer.
TEST(LinuxDialogsTest, DialogsOpenWithoutANestedLoopAndAnswerOnceWhenClosed)
{
    struct Case {
        const char *name;
        // Opens the dialog and turns its answer into text, so that an index and a path can go
        // through the same checks.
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
                 // A chooser closed without a choice yields a text that is no absolute path, so it
                 // cannot be mistaken for the expected folder.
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
        // Nothing has closed the dialog yet, so an answer at this point could only come from the
        // open call itself.
        EXPECT_TRUE(answers.isEmpty()) << "answered before it was closed";
        // Turns null by itself when the dialog is deleted, which is how the test sees that a
        // closed dialog is really gone.
        QPointer<QDialog> dialog;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        }, 5000));
        EXPECT_TRUE(Dialogs::isDialogWindow(dialog->windowHandle()));
        // The counterexamples: an ordinary window of the app and a null pointer both have to be
        // refused.
        QWindow other;
        other.create();
        EXPECT_FALSE(Dialogs::isDialogWindow(&other));
        EXPECT_FALSE(Dialogs::isDialogWindow(nullptr));
        // A box the dialog pops up (its own window) is the dialog's too.
        auto *inner = new QDialog(dialog);
        // Shown first because a widget gets its window handle only with its native window. The box
        // is a child of the dialog and is deleted along with it.
        inner->show();
        ASSERT_NE(inner->windowHandle(), nullptr);
        EXPECT_TRUE(Dialogs::isDialogWindow(inner->windowHandle()));
        inner->close();

        // QFileDialog declares accept() protected. The cast to QDialog reaches the public virtual,
        // which still runs the file dialog's own version.
        if (auto *chooser = qobject_cast<QFileDialog *>(dialog.data()))
            static_cast<QDialog *>(chooser)->accept();
        else
            qobject_cast<QMessageBox *>(dialog.data())->buttons().first()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000)) << "the closed dialog stayed";
        // Compared as a whole list after the dialog is gone, so a second answer would fail as well
        // as a wrong one.
        EXPECT_EQ(answers, QStringList{c.expected});

        // Left open until the application is about to quit: deleted, no answer.
        answers.clear();
        c.open(dialogs, [&](QString answer) { answers.append(answer); });
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        }, 5000));
        // aboutToQuit is a private signal that cannot be emitted from here, so it is invoked by
        // name. Its slots run without the application quitting.
        ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        // Checked without spinning the event loop in between: the dialog has to be deleted during
        // the signal itself, as a deletion deferred to the event loop would not have happened yet.
        EXPECT_TRUE(dialog.isNull());
        EXPECT_TRUE(answers.isEmpty());
    }
}

// Registers an entry for a path full of characters that are special in an Exec line, and compares
// the line that was written.
TEST(XdgAutostartLoginItemTest, ExecLineQuotesAnyExecutablePath)
{
    QTemporaryDir config;
    // The path itself reads /opt/a "b" $c 100%/back\slash, and the temporary folder stands in for
    // the user's configuration directory.
    XdgAutostartLoginItem item(config.path(), QStringLiteral("q"), QStringLiteral("/opt/a \"b\" $c 100%/back\\slash"));
    ASSERT_EQ(item.registerItem(), std::nullopt);
    QFile file(item.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Two layers of escaping add up here. Quoting puts a backslash before each quote, dollar sign
    // and backslash, and the desktop entry's string rules then double every backslash. So a quote
    // ends up behind two backslashes, and the one backslash of the path becomes four. The percent
    // sign is doubled because a single one starts a field code.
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
    // The monitor has to be listening before xdotool runs, since clicks sent earlier would not be
    // reported afterwards.
    ASSERT_TRUE(source.rawButtonsActive());
    // X numbers the buttons 1 for left, 3 for right and 4 for a wheel step up, so three clicks are
    // sent and two are expected.
    QProcess::execute(xdotool, {QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5"),
                                QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("click"), QStringLiteral("4"),
                                QStringLiteral("click"), QStringLiteral("3")});
    // execute() returns only when xdotool has finished, without running this thread's event loop,
    // so the clicks are delivered while this check spins it.
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 3000);
    EXPECT_EQ(seen[0].type, PointerEventType::leftMouseDown); // the wheel step in between is no click
    EXPECT_EQ(seen[1].type, PointerEventType::rightMouseDown);
    // The click hit no window of the app, so the event carries none.
    EXPECT_EQ(seen[0].window, nullptr);
    source.removeMonitor(token);
    EXPECT_FALSE(source.rawButtonsActive());
}
