#include "platform/LinuxDialogs.h"

#include "platform/FrameWatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <functional>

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

// Room kept for the window manager's frame (title bar and borders), which only becomes known
// once the box is on screen.
constexpr int kFrameAllowanceHeight = 64;
constexpr int kFrameAllowanceWidth = 16;

// The top-left corner that centres `size` in `area`, kept inside it where it fits.
QPoint centredIn(const QRect &area, QSize size)
{
    const QPointF centre = QRectF(area).center();
    QPoint origin(qRound(centre.x() - size.width() * 0.5), qRound(centre.y() - size.height() * 0.5));
    origin.setX(std::max(area.left(), std::min(origin.x(), area.right() + 1 - size.width())));
    origin.setY(std::max(area.top(), std::min(origin.y(), area.bottom() + 1 - size.height())));
    return origin;
}

// A message box that stays inside an area (the visible frame of a screen). Qt sizes a message
// box for its texts when it shows it, wrapping long lines but never limiting the height, so a
// long text from outside (a feed's version, an error quoting an address) would push the buttons
// off the screen. Once Qt has sized it, a plain-text message and then title too long for the
// area are cut in the middle ("…") until the box fits; then it is centred in the area, and
// once more when the window manager's frame is known.
class BoundedMessageBox : public QMessageBox {
public:
    BoundedMessageBox(std::optional<QRect> area, bool cuttable)
        : m_area(area), m_cuttable(cuttable), m_frameWatch(new FrameWatch(this, [this](QMargins frame) { place(frame); }))
    {
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event); // sizes the box for its texts
        narrowToArea();
        if (m_cuttable) {
            // The longer text first: it is the likelier cause, and the other may then stay whole.
            const std::function<void(const QString &)> setTitle = [this](const QString &text) { setText(text); };
            const std::function<void(const QString &)> setMessage = [this](const QString &text) { setInformativeText(text); };
            const QString title = text();
            const QString message = informativeText();
            if (title.size() > message.size()) {
                cutToFit(setTitle, title);
                cutToFit(setMessage, message);
            } else {
                cutToFit(setMessage, message);
                cutToFit(setTitle, title);
            }
        }
        m_frameWatch->shown(); // placed now, and again once framed
    }

    void hideEvent(QHideEvent *event) override
    {
        m_frameWatch->hidden();
        QMessageBox::hideEvent(event);
    }

    bool event(QEvent *event) override
    {
        const bool handled = QMessageBox::event(event);
        // Qt sizes the box afresh on a layout request: narrowed again.
        if (event->type() == QEvent::LayoutRequest && isVisible())
            narrowToArea();
        return handled;
    }

private:
    QRect area() const
    {
        if (m_area)
            return *m_area;
        const QScreen *own = screen() ? screen() : QGuiApplication::primaryScreen();
        return own ? own->availableGeometry() : QRect();
    }

    // The room a frame takes (what it takes once known, else the allowance).
    QSize frameRoom() const
    {
        const QSize extra = QSize(m_frame.left() + m_frame.right(), m_frame.top() + m_frame.bottom());
        return {std::max(extra.width(), kFrameAllowanceWidth), std::max(extra.height(), kFrameAllowanceHeight)};
    }

    // The box fits the area's height, and neither text runs past its label (a word too long
    // for a line is not wrapped, only clipped).
    bool fits()
    {
        if (height() + frameRoom().height() > area().height())
            return false;
        if (QLayout *boxLayout = layout()) {
            boxLayout->invalidate();
            boxLayout->activate(); // the labels placed for the box's size
        }
        for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
            const QLabel *label = findChild<QLabel *>(QLatin1String(name));
            if (!label || label->isHidden() || label->text().isEmpty())
                continue;
            if (label->minimumSizeHint().width() > label->width())
                return false;
            if (label->hasHeightForWidth() && label->heightForWidth(label->width()) > label->height())
                return false;
        }
        return true;
    }

    // Qt keeps the box within its own screen's width (a small screen's full width, frame not
    // counted); the area may be narrower: the box is narrowed, its texts wrapped to it, the
    // height taken as Qt takes it.
    void narrowToArea()
    {
        const int widest = area().width() - frameRoom().width();
        if (widest <= 0 || width() <= widest || !layout())
            return;
        layout()->invalidate();
        layout()->activate();
        const int tall = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(widest)
                                                       : layout()->totalMinimumSize().height();
        setFixedSize(widest, tall);
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    }

    // Sets the longest cut of `full` that lets the box fit: its start and its end, as much of
    // each, joined by "…" (a text from outside sits inside the app's own words, which stay).
    void cutToFit(const std::function<void(const QString &)> &set, const QString &full)
    {
        if (full.isEmpty() || area().isEmpty() || fits())
            return;
        const auto cut = [&full](qsizetype length) {
            qsizetype head = length - length / 2;
            qsizetype tail = length / 2;
            if (head > 0 && full.at(head - 1).isHighSurrogate())
                --head;
            if (tail > 0 && full.at(full.size() - tail).isLowSurrogate())
                --tail;
            return full.left(head) + QChar(0x2026) + full.right(tail);
        };
        qsizetype fitting = 0;
        qsizetype tooLong = full.size();
        // Each text set has Qt size the box afresh.
        const auto apply = [&](const QString &text) {
            set(text);
            narrowToArea();
        };
        while (tooLong - fitting > 1) {
            const qsizetype middle = fitting + (tooLong - fitting) / 2;
            apply(cut(middle));
            if (fits())
                fitting = middle;
            else
                tooLong = middle;
        }
        apply(cut(fitting));
    }

    void place(QMargins frame)
    {
        m_frame = frame;
        const QRect bounds = area();
        if (bounds.isEmpty())
            return;
        // A window's position is its frame's. Moved even where it already is: a window moved
        // by the app keeps its place when the window manager maps it.
        FrameWatch::moveFrameTo(this, centredIn(bounds, size().grownBy(frame)), frame);
    }

    std::optional<QRect> m_area;
    bool m_cuttable;
    QMargins m_frame; // the window manager's frame, once known
    FrameWatch *m_frameWatch;
};

// The button Escape chooses: the one the request names, else the one titled "Cancel", else the
// only one.
std::optional<int> escapeIndex(const AlertRequest &request)
{
    if (request.cancelButtonIndex && *request.cancelButtonIndex >= 0 && *request.cancelButtonIndex < request.buttons.size())
        return request.cancelButtonIndex;
    if (const qsizetype cancel = request.buttons.indexOf(QStringLiteral("Cancel")); cancel >= 0)
        return int(cancel);
    if (request.buttons.size() == 1)
        return 0;
    return std::nullopt;
}

// Places the chooser once its final size is known (at show time), and again once a window
// manager has put its frame around it: the frame only exists after the window is mapped, and
// the placement is for the outer frame (title bar included), not for the window inside it.
class PlaceOnShow : public QObject {
public:
    PlaceOnShow(QWidget *dialog, std::function<std::optional<QPoint>(QSize)> place)
        : QObject(dialog), m_dialog(dialog), m_place(std::move(place)),
          m_frameWatch(new FrameWatch(dialog, [this](QMargins frame) { placeWith(frame); }))
    {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show)
            m_frameWatch->shown();
        else if (watched == m_dialog && event->type() == QEvent::Hide)
            m_frameWatch->hidden();
        return false;
    }

private:
    void placeWith(QMargins frame)
    {
        const QSize size = m_dialog->size().grownBy(frame);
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
        if (origin && m_dialog->geometry().topLeft() != *origin + QPoint(frame.left(), frame.top()))
            FrameWatch::moveFrameTo(m_dialog, *origin, frame);
    }

    QWidget *m_dialog;
    std::function<std::optional<QPoint>(QSize)> m_place;
    FrameWatch *m_frameWatch;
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
    // Only plain text is cut to fit: markup is the caller's own, and a cut would break it.
    auto *alert = new BoundedMessageBox(request.centerIn, request.textFormat == Qt::PlainText);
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
        buttons.append(button);
    }
    if (const std::optional<int> escape = escapeIndex(request))
        box.setEscapeButton(buttons.at(*escape));
    if (!buttons.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));

    // Modal to no window of the app (it has no parent): the island's and the panel's prompts
    // answer while it is open.
    box.setWindowModality(Qt::WindowModal);
    if (request.alwaysOnTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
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
