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

// Places the chooser once its final size is known (at show time).
class PlaceOnShow : public QObject {
public:
    PlaceOnShow(QWidget *dialog, std::function<std::optional<QPoint>(QSize)> place)
        : QObject(dialog), m_dialog(dialog), m_place(std::move(place))
    {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show) {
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
            if (origin)
                m_dialog->move(*origin);
        }
        return false;
    }

private:
    QWidget *m_dialog;
    std::function<std::optional<QPoint>(QSize)> m_place;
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

} // namespace

std::optional<QString> LinuxDialogs::chooseDirectory(const DirectoryRequest &request)
{
    QFileDialog dialog(nullptr, request.message);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (request.initialPath && !request.initialPath->isEmpty())
        dialog.setDirectory(*request.initialPath);
    dialog.setWindowModality(Qt::ApplicationModal);
    addMessageRow(dialog, request.message);
    new PlaceOnShow(&dialog, request.place);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

int LinuxDialogs::runAlert(const AlertRequest &request)
{
    QMessageBox box;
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

    if (request.alwaysOnTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (request.centerIn)
        new CenterOnShow(&box, *request.centerIn);
    if (request.alwaysOnTop) {
        box.show();
        box.raise();
        box.activateWindow();
    }

    box.exec();
    const int index = int(buttons.indexOf(box.clickedButton()));
    return index < 0 ? 0 : index;
}

} // namespace quellix::platform
