#include "platform/LinuxDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QIcon>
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

} // namespace

int LinuxDialogs::runAlert(const AlertRequest &request)
{
    QMessageBox box;
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(request.title);
    box.setInformativeText(request.message);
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
