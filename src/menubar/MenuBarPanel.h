#pragma once

#include <QPointer>
#include <QWidget>

namespace quellix {

// The menu-bar panel's window: frameless, above other windows, a tool window (no taskbar
// entry), translucent outside its painted rounded background (radius 13). It takes the
// keyboard focus when shown, so the list's search field can take typing. Its one child fills it.
// Under X11 it is on every desktop, like the tray it hangs from.
class MenuBarPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr int kInitialHeight = 550;
    static constexpr qreal kCornerRadius = 13;

    explicit MenuBarPanel(QWidget *parent = nullptr);

    // Installs `content` as the one child (null removes the current one).
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    int paintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPointer<QWidget> m_content;
    int m_paints = 0;
};

} // namespace quellix
