#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>

class QAbstractButton;

namespace quellix {

class OnboardingActionButton;

// The dropdown's menu window: a borderless pop-up of the app's own that takes the keyboard
// while open: the arrow keys (and Tab) move the highlight over the rows, Return or Space picks
// the highlighted one. Escape runs `onCancel`; losing it (a click anywhere else closes a pop-up)
// runs `onResignKey`.
class MenuPanel final : public QWidget {
    Q_OBJECT
public:
    explicit MenuPanel(QWidget *parent);
    std::function<void()> onCancel;
    std::function<void()> onResignKey;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *) override;
};

// One choice of the menu: its label in Inter 13, a soft highlight while hovered.
class DropdownMenuRow final : public QWidget {
    Q_OBJECT
public:
    DropdownMenuRow(const QString &label, std::function<void()> action, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    // Under the pointer, or chosen with the arrow keys.
    bool isHovered() const { return m_hovered; }
    void setHighlighted(bool highlighted);
    // Runs the row's action (a click or Return).
    void activate();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QString m_label;
    std::function<void()> m_action;
    bool m_hovered = false;
};

// The menu's content: the header and one row per item, on black with rounded corners, `width`
// wide (the dark scheme).
class DropdownMenuCard final : public QWidget {
    Q_OBJECT
public:
    DropdownMenuCard(const QString &menuHeader, const QStringList &labels, int width,
                     std::function<void(int)> onSelect, QWidget *parent = nullptr);
    QList<DropdownMenuRow *> rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<DropdownMenuRow *> m_rows;
};

// Opens and closes the menu under its anchor. A request to open within 0.2 s of the last close
// is ignored, so that a click on the button while the menu is open (which first closes the
// menu) leaves it closed.
class DropdownMenuController final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::milliseconds()>;
    static constexpr std::chrono::milliseconds reopenGuard{200};

    explicit DropdownMenuController(Clock clock = {}, QObject *parent = nullptr);
    ~DropdownMenuController() override;

    void setAnchor(QWidget *anchor) { m_anchor = anchor; }
    void toggle(const QString &menuHeader, const QStringList &labels, std::function<void(int)> onSelect);
    void open(const QString &menuHeader, const QStringList &labels, std::function<void(int)> onSelect);
    void close();
    bool isOpen() const { return m_panel != nullptr; }
    MenuPanel *panel() const { return m_panel; }

private:
    Clock m_clock;
    QPointer<QWidget> m_anchor;
    QPointer<MenuPanel> m_panel;
    std::chrono::milliseconds m_lastClosed;
};

// The wizard's choice button: a dark action button with a chevron that drops a small dark menu
// of choices 8 points below itself, as wide as the button; picking one closes the menu and
// reports its index. With exactly one choice there is no chevron and a click picks it at once.
class OnboardingDropdown : public QWidget {
    Q_OBJECT
public:
    OnboardingDropdown(const QString &title, const QString &menuHeader, const QStringList &labels,
                       std::function<void(int)> onSelect, QWidget *parent = nullptr,
                       DropdownMenuController::Clock clock = {});
    ~OnboardingDropdown() override;

    bool isSingleItem() const { return m_labels.size() == 1; }
    OnboardingActionButton *button() const { return m_button; }
    DropdownMenuController *menu() const { return m_menu; }
    QSize sizeHint() const override;

protected:
    void hideEvent(QHideEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void clicked();

    QString m_menuHeader;
    QStringList m_labels;
    std::function<void(int)> m_onSelect;
    OnboardingActionButton *m_button;
    DropdownMenuController *m_menu;
};

} // namespace quellix
