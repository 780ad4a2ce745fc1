#include "platform/LinuxDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include <utility>

namespace quellix::platform {

namespace {

QMessageBox::Icon iconFor(AlertStyle style)
{
    switch (style) {
    case AlertStyle::warning:
        return QMessageBox::Warning;
    case AlertStyle::critical:
        return QMessageBox::Critical;
    case AlertStyle::informational:
        break;
    }
    return QMessageBox::Information;
}

// Moves the box into the middle of an area once its final size is known (at show time).
class CenterOnShow : public QObject {
public:
    CenterOnShow(QWidget *box, QRect area) : QObject(box), m_box(box), m_area(area)
    {
        box->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_box && event->type() == QEvent::Show) {
            const QSize size = m_box->frameGeometry().size();
            const QPointF centre = QRectF(m_area).center();
            m_box->move(QPoint(qRound(centre.x() - size.width() * 0.5), qRound(centre.y() - size.height() * 0.5)));
        }
        return false;
    }

private:
    QWidget *m_box;
    QRect m_area;
};

// Places the chooser once its final size is known (at show time), and again once a window
// manager has put its frame around it: the frame only exists after the window is mapped, and
// the placement is for the outer frame (title bar included), not for the window inside it.
class PlaceOnShow : public QObject {
public:
    PlaceOnShow(QWidget *dialog, std::function<std::optional<QPoint>(QSize)> place)
        : QObject(dialog), m_dialog(dialog), m_place(std::move(place))
    {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_dialog)
            return false;
        if (event->type() == QEvent::Show) {
            place();
            m_waitingForFrame = true;
        } else if (m_waitingForFrame && event->type() != QEvent::Hide
                   && m_dialog->frameGeometry() != m_dialog->geometry()) {
            // The frame becomes known without an event of its own (it shows first at the next
            // repaint or activation): checked on whatever comes next, until it is there.
            m_waitingForFrame = false;
            place();
        }
        return false;
    }

private:
    void place()
    {
        const QSize size = m_dialog->frameGeometry().size();
        std::optional<QPoint> origin = m_place ? m_place(size) : std::nullopt;
        if (!origin) {
            const QScreen *screen = QGuiApplication::primaryScreen();
            if (const QWindow *focus = QGuiApplication::focusWindow(); focus && focus->screen())
                screen = focus->screen();
            if (screen) {
                const QPointF centre = QRectF(screen->availableGeometry()).center();
                origin = QPoint(qRound(centre.x() - size.width() * 0.5), qRound(centre.y() - size.height() * 0.5));
            }
        }
        if (origin && m_dialog->frameGeometry().topLeft() != *origin)
            m_dialog->move(*origin);
    }

    QWidget *m_dialog;
    std::function<std::optional<QPoint>(QSize)> m_place;
    bool m_waitingForFrame = false;
};

// Puts `text` on a row of its own above everything the dialog's grid holds.
void addMessageRow(QFileDialog &dialog, const QString &text)
{
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    if (!grid || text.isEmpty())
        return;
    struct Placed {
        QLayoutItem *item;
        int row, column, rowSpan, columnSpan;
    };
    QList<Placed> placed;
    for (int i = grid->count() - 1; i >= 0; --i) {
        Placed p{nullptr, 0, 0, 1, 1};
        grid->getItemPosition(i, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(i);
        placed.prepend(p);
    }
    for (const Placed &p : placed)
        grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
    auto *label = new QLabel(text, &dialog);
    label->setObjectName(QStringLiteral("directoryChooserMessage"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, 1, std::max(1, grid->columnCount()));
}

// Makes `dialog` one of the app's own dialogs: marked, deleted once closed (after its answer is
// handed over) and deleted without an answer when the application is about to quit.
void ownDialog(QDialog *dialog)
{
    dialog->setProperty(LinuxDialogs::dialogProperty, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, dialog, [dialog] { delete dialog; });
}

// Hands a dialog's answer over once: the function is taken out of the connection before it
// runs, so that whatever it does (even deleting the dialog) leaves nothing of it to touch.
template <class Answer, class Value>
void answerOnce(Answer &answered, Value value)
{
    Answer answer = std::exchange(answered, nullptr);
    if (answer)
        answer(std::move(value));
}

} // namespace

void LinuxDialogs::openDirectoryChooser(const DirectoryRequest &request, DirectoryAnswer answered)
{
    auto *chooser = new QFileDialog(nullptr, request.message);
    ownDialog(chooser);
    QFileDialog &dialog = *chooser;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (request.initialPath && !request.initialPath->isEmpty())
        dialog.setDirectory(*request.initialPath);
    // Modal to no window of the app: the island's and the panel's prompts answer while it is open.
    dialog.setWindowModality(Qt::WindowModal);
    addMessageRow(dialog, request.message);
    new PlaceOnShow(&dialog, request.place);
    QObject::connect(chooser, &QDialog::finished, chooser,
                     [chooser, answered = std::move(answered)](int result) mutable {
                         std::optional<QString> folder;
                         const QStringList chosen = chooser->selectedFiles();
                         if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
                             folder = chosen.first();
                         answerOnce(answered, std::move(folder));
                     });
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

void LinuxDialogs::openAlert(const AlertRequest &request, AlertAnswer answered)
{
    auto *alert = new QMessageBox;
    ownDialog(alert);
    QMessageBox &box = *alert;
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setTextFormat(request.textFormat);
    box.setText(request.title);
    box.setInformativeText(request.message);
    // Qt reads the message's text format on its own (rich text whenever it looks like markup)
    // and opens its links in the browser: the message's label follows the request instead.
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(request.textFormat);
        informative->setOpenExternalLinks(request.textFormat != Qt::PlainText);
    }
    box.setIcon(iconFor(request.style));
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) {
        const int extent = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        box.setIconPixmap(appIcon.pixmap(QSize(extent, extent)));
    }

    QList<QAbstractButton *> buttons;
    for (int i = 0; i < request.buttons.size(); ++i) {
        // One role for all keeps the given order on every desktop's button layout.
        QPushButton *button = box.addButton(request.buttons.at(i), QMessageBox::ActionRole);
        if (request.destructiveButtonIndex == i)
            button->setStyleSheet(QStringLiteral("color: #d70015;"));
        if (request.buttons.at(i) == QLatin1String("Cancel"))
            box.setEscapeButton(button);
        buttons.append(button);
    }
    if (!buttons.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));

    // Modal to no window of the app (it has no parent): the island's and the panel's prompts
    // answer while it is open.
    box.setWindowModality(Qt::WindowModal);
    if (request.alwaysOnTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (request.centerIn)
        new CenterOnShow(&box, *request.centerIn);
    QObject::connect(alert, &QDialog::finished, alert,
                     [alert, buttons, answered = std::move(answered)](int) mutable {
                         const int index = int(buttons.indexOf(alert->clickedButton()));
                         answerOnce(answered, index < 0 ? 0 : index);
                     });
    box.show();
    if (request.alwaysOnTop) {
        box.raise();
        box.activateWindow();
    }
}

} // namespace quellix::platform
