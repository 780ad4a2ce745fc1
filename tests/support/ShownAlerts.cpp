/*
 * Answers real message boxes from a timer. While it lives, alerts go to its own LinuxDialogs; each
 * tick looks for an active modal QMessageBox, copies its texts, buttons and geometry into `shown`,
 * and then clicks a button or sends Escape. The timer needs a running event loop, which the open
 * alert provides.
 */
#include "support/ShownAlerts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace quellix::test {

ShownAlerts::ShownAlerts() : m_previous(&platform::Dialogs::instance())
{
    platform::Dialogs::setInstance(&m_dialogs);
    // The alert runs its own event loop: a timer of the main thread sees it there.
    m_poll.setInterval(5);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { lookForAlert(); });
    m_poll.start();
}

ShownAlerts::~ShownAlerts()
{
    m_poll.stop();
    platform::Dialogs::setInstance(m_previous);
}

void ShownAlerts::lookForAlert()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // The box stays open across several ticks, so the property marks it as handled; without it one
    // alert would be recorded and answered repeatedly.
    if (!box || !box->isVisible() || box->property("quellixTestSeen").toBool())
        return;
    box->setProperty("quellixTestSeen", true);
    Alert alert;
    // Qt's own object names for the labels inside a QMessageBox. If the title label is not found,
    // the box's text is used.
    const auto *titleLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const auto *messageLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    alert.title = titleLabel ? titleLabel->text() : box->text();
    alert.titleFormat = titleLabel ? titleLabel->textFormat() : box->textFormat();
    if (messageLabel) {
        alert.message = messageLabel->text();
        alert.messageFormat = messageLabel->textFormat();
        alert.messageOpensLinks = messageLabel->openExternalLinks();
    }
    alert.icon = box->iconPixmap().toImage();
    QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
    // Sorted by position, so an answer's index means the place on screen and not the order of
    // creation.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    for (const QPushButton *button : std::as_const(buttons)) {
        alert.buttons.append(button->text());
        alert.buttonFrames.append(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    }
    alert.frame = box->frameGeometry();
    if (const QScreen *screen = box->screen())
        alert.available = screen->availableGeometry();
    // Recorded before answering, so the entry is there when the code that opened the alert
    // resumes.
    shown.append(alert);
    const int answer = answers.isEmpty() ? 0 : answers.takeFirst();
    if (answer == escape) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &press);
        // An alert that Escape leaves open is put away, answering with no button.
        QTimer::singleShot(2000, box, [box] { box->hide(); });
    } else if (answer >= 0 && answer < buttons.size()) {
        // An index past the last button clicks nothing and leaves the alert open.
        buttons.at(answer)->click();
    }
}

} // namespace quellix::test
