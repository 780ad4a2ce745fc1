#pragma once

#include <QWidget>

namespace quellix {

// A settings row of the custom look with a switch: a 16-point icon, the label in Inter 13, a
// flexible space and the switch; padding 8 above and below, 12 at the sides; the hover veil
// (radius 10) while the pointer is over it. A click anywhere on the row flips the value (the
// switch takes no clicks of its own) and reports the new value; the owner may set it back.
class MenuToggleRow : public QWidget {
    Q_OBJECT
public:
    MenuToggleRow(const QString &icon, const QString &label, bool isOn, qreal iconSpacing = 12,
                  QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    bool isHovered() const { return m_hovered; }
    QString label() const { return m_label; }
    // Where the switch is drawn.
    QRectF switchRect() const;

    QSize sizeHint() const override;

signals:
    // The user flipped the switch to `on`.
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QString m_icon;
    QString m_label;
    bool m_on;
    qreal m_iconSpacing;
    bool m_hovered = false;
};

} // namespace quellix
