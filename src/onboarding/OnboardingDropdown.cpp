/*
 * Shows a dark action button that drops a menu of choices and reports the index of the one picked.
 * A click goes to the controller's toggle, which builds a pop-up panel holding a card of rows
 * under the button. A picked row calls back through the controller, which closes the menu before
 * the owner hears the index. Escape, the loss of the pop-up and the hiding of the dropdown also
 * end in the controller's close(), whose time stamp toggle reads before it opens again.
 */
#include "onboarding/OnboardingDropdown.h"

#include "design/OnboardingButton.h"
#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace quellix {

namespace {

constexpr int kGap = 8;

std::chrono::milliseconds monotonicNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

QColor dark(ColorToken token)
{
    return Tokens::color(token, ColorScheme::dark);
}

} // namespace

// The panel is a window of its own that deletes itself once closed, so whoever keeps it needs a
// QPointer. Its background is clear so that nothing shows outside the card's rounded corners.
MenuPanel::MenuPanel(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("onboardingDropdownMenu"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
}

void MenuPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (onCancel)
            onCancel();
        return;
    }
    // The keyboard picks too: the arrows (and Tab) move the highlight, Return or Space picks it.
    const QList<DropdownMenuRow *> rows = findChildren<DropdownMenuRow *>();
    // Without rows last would be -1, and the arrow keys below would index outside the list.
    if (rows.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // -1 stands for no highlighted row. With three rows last is 2: Down goes from none to 0, from
    // 0 to 1 and wraps from 2 to 0; Up goes from none or 0 to 2.
    int current = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->isHovered())
            current = i;
    const int last = int(rows.size()) - 1;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Tab:
        event->accept();
        rows[current < 0 || current == last ? 0 : current + 1]->setHighlighted(true);
        return;
    case Qt::Key_Up:
    case Qt::Key_Backtab:
        event->accept();
        rows[current <= 0 ? last : current - 1]->setHighlighted(true);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        if (current >= 0)
            rows[current]->activate();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

// QWidget tries this before it passes Tab and Shift+Tab to keyPressEvent; the false answer is what
// lets them arrive there.
bool MenuPanel::focusNextPrevChild(bool)
{
    // Tab stays in the menu (handled as a key above).
    return false;
}

void MenuPanel::hideEvent(QHideEvent *event)
{
    if (onResignKey) {
        // The callback leaves the member before it runs, so it runs at most once, and close() can
        // clear the member meanwhile without destroying the function being executed.
        const std::function<void()> resign = std::exchange(onResignKey, nullptr);
        resign();
    }
    QWidget::hideEvent(event);
}

void MenuPanel::paintEvent(QPaintEvent *)
{
    // The card draws itself; the panel is clear.
}

DropdownMenuRow::DropdownMenuRow(const QString &label, std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_label(label), m_action(std::move(action))
{
    setObjectName(QStringLiteral("dropdownMenuRow"));
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
}

QSize DropdownMenuRow::sizeHint() const
{
    const QFont font = interFont(13, FontWeight::regular);
    // Rounded up so that a fractional width is not cut: a label 61.3 wide gives 12 + 61.3 + 12 =
    // 85.3, hence 86.
    return {int(std::ceil(12 + Painting::textWidth(font, m_label) + 12)),
            int(std::ceil(6 + Painting::lineHeight(font) + 6))};
}

void DropdownMenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        QColor veil = dark(ColorToken::contentPrimary);
        veil.setAlphaF(0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(veil);
        p.drawPath(Painting::roundedRect(rect(), 8));
    }
    Painting::drawTextLine(p, QRectF(rect()).adjusted(12, 0, -12, 0), interFont(13, FontWeight::regular),
                           dark(ColorToken::contentPrimary), m_label);
}

void DropdownMenuRow::setHighlighted(bool highlighted)
{
    // One highlighted row in the menu: the pointer's or the keyboard's.
    if (highlighted && parentWidget()) {
        for (DropdownMenuRow *other : parentWidget()->findChildren<DropdownMenuRow *>(Qt::FindDirectChildrenOnly))
            if (other != this && other->m_hovered) {
                other->m_hovered = false;
                other->update();
            }
    }
    // A pointer leaving a row that the keyboard has already moved off ends here without a repaint.
    if (highlighted == m_hovered)
        return;
    m_hovered = highlighted;
    update();
}

void DropdownMenuRow::activate()
{
    if (m_action) {
        // The action can close the menu and so schedule this row for deletion; the local copy
        // keeps the captured callbacks alive until the call returns.
        const std::function<void()> action = m_action;
        action();
    }
}

void DropdownMenuRow::enterEvent(QEnterEvent *event)
{
    setHighlighted(true);
    QWidget::enterEvent(event);
}

void DropdownMenuRow::leaveEvent(QEvent *event)
{
    setHighlighted(false);
    QWidget::leaveEvent(event);
}

void DropdownMenuRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

DropdownMenuCard::DropdownMenuCard(const QString &menuHeader, const QStringList &labels, int width,
                                   std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dropdownMenuCard"));
    setFixedWidth(width);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    auto *header = new QWidget;
    // This widget only reserves the height and carries the accessible name; the card's paintEvent
    // draws the text into the space.
    header->setFixedHeight(int(std::ceil(4 + Painting::lineHeight(interFont(13, FontWeight::regular)))));
    header->setObjectName(QStringLiteral("dropdownMenuHeader"));
    header->setAccessibleName(menuHeader);
    layout->addWidget(header);
    for (int i = 0; i < labels.size(); ++i) {
        auto *row = new DropdownMenuRow(labels[i], [onSelect, i] {
            if (onSelect)
                onSelect(i);
        });
        m_rows.append(row);
        layout->addWidget(row);
    }
    setAccessibleName(menuHeader);
    setProperty("menuHeader", menuHeader);
}

void DropdownMenuCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide straddles its path, so the inset of a half keeps the whole stroke inside the
    // widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(dark(ColorToken::strokePrimary), 1));
    p.setBrush(Qt::black);
    p.drawPath(Painting::roundedRect(card, 12));
    const QString header = property("menuHeader").toString();
    const QFont font = interFont(13, FontWeight::regular);
    // The left 16 is the card's margin of 4 plus the 12 by which rows inset their text, so header
    // and labels line up: in a card 240 wide both span 16 to 224.
    Painting::drawTextLine(p, QRectF(4 + 12, 4 + 4, width() - 8 - 24, Painting::lineHeight(font)), font,
                           dark(ColorToken::contentTertiary), header);
}

// Half the lowest value lies far enough back for the first toggle to pass the guard, while
// subtracting it from a clock reading does not overflow, as the lowest value itself would.
DropdownMenuController::DropdownMenuController(Clock clock, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock(monotonicNow)),
      m_lastClosed(std::chrono::milliseconds::min() / 2)
{
}

// The panel is a child of the anchor's window, not of this object, so it would stay open if it
// were not closed here.
DropdownMenuController::~DropdownMenuController()
{
    close();
}

void DropdownMenuController::toggle(const QString &menuHeader, const QStringList &labels,
                                    std::function<void(int)> onSelect)
{
    if (m_panel) {
        close();
        return;
    }
    // With the menu closed at 1000 ms, a toggle at 1120 or at exactly 1200 is ignored; one at 1201
    // opens it.
    if (m_clock() - m_lastClosed > reopenGuard)
        open(menuHeader, labels, std::move(onSelect));
}

void DropdownMenuController::open(const QString &menuHeader, const QStringList &labels,
                                  std::function<void(int)> onSelect)
{
    // 1. Only under an anchor that is in a shown window.
    if (!m_anchor || !m_anchor->window() || !m_anchor->window()->isVisible())
        return;
    // The callbacks below can outlive this controller, so they check a guarded pointer instead of
    // capturing this.
    QPointer<DropdownMenuController> self(this);
    auto *panel = new MenuPanel(m_anchor->window());
    // 2-4. As wide as the anchor, as tall as its content; measured here only.
    auto *card = new DropdownMenuCard(menuHeader, labels, m_anchor->width(), [self, onSelect](int index) {
        if (self) {
            // A choice made ends the trigger's part: it gives up the focus it would get back as
            // the menu closes, so that Return means the window's default action ("Continue"),
            // not the menu again.
            if (self->m_anchor)
                self->m_anchor->clearFocus();
            self->close();
        }
        if (onSelect)
            onSelect(index);
    }, panel);
    const QSize fitting(m_anchor->width(), card->sizeHint().height());
    card->setGeometry(0, 0, fitting.width(), fitting.height());
    // 5-6. The left edges aligned, the top 8 points below the anchor.
    const QPoint below = m_anchor->mapToGlobal(QPoint(0, m_anchor->height() + kGap));
    panel->setGeometry(QRect(below, fitting));
    // 8.
    panel->onCancel = [self] {
        if (self)
            self->close();
    };
    panel->onResignKey = [self] {
        if (self)
            self->close();
    };
    // Recorded before show(), so that a hide following at once finds the panel through close() and
    // stamps the closing time.
    m_panel = panel;
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void DropdownMenuController::close()
{
    // With nothing open the time stamp stays as it is, so repeated calls do not prolong the
    // reopening guard.
    if (!m_panel)
        return;
    MenuPanel *panel = m_panel;
    // Cleared first, so that a call coming back while the panel hides stops at the check above.
    // The panel's callbacks are dropped before its close() for the same reason.
    m_panel = nullptr;
    panel->onResignKey = nullptr;
    panel->onCancel = nullptr;
    panel->close();
    m_lastClosed = m_clock();
}

// The chevron is left out for exactly one label, in step with isSingleItem(). An empty list keeps
// it, and a click then opens a menu with the header alone.
OnboardingDropdown::OnboardingDropdown(const QString &title, const QString &menuHeader, const QStringList &labels,
                                       std::function<void(int)> onSelect, QWidget *parent,
                                       DropdownMenuController::Clock clock)
    : QWidget(parent), m_menuHeader(menuHeader), m_labels(labels), m_onSelect(std::move(onSelect)),
      m_button(new OnboardingActionButton(title, labels.size() == 1 ? std::nullopt
                                                                     : std::optional<QString>(QStringLiteral("chevron.down")),
                                          this)),
      m_menu(new DropdownMenuController(std::move(clock), this))
{
    setObjectName(QStringLiteral("onboardingDropdown"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_menu->setAnchor(m_button);
    connect(m_button, &QAbstractButton::clicked, this, &OnboardingDropdown::clicked);
}

OnboardingDropdown::~OnboardingDropdown()
{
    m_menu->close();
}

QSize OnboardingDropdown::sizeHint() const
{
    return m_button->sizeHint();
}

void OnboardingDropdown::resizeEvent(QResizeEvent *)
{
    m_button->setGeometry(rect());
}

void OnboardingDropdown::hideEvent(QHideEvent *event)
{
    // The panel is a separate window and would stay on screen when only this widget is hidden.
    m_menu->close();
    QWidget::hideEvent(event);
}

void OnboardingDropdown::clicked()
{
    if (isSingleItem()) {
        if (m_onSelect)
            m_onSelect(0);
        return;
    }
    m_menu->toggle(m_menuHeader, m_labels, m_onSelect);
}

} // namespace quellix
