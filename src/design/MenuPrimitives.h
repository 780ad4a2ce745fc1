#pragma once

#include <QAbstractButton>
#include <QWidget>
#include "base/TimerSource.h"

#include <functional>
#include <memory>
#include <optional>

namespace quellix {

// Building blocks of the native-look menus. Colours come from the widget's palette.
namespace MenuPrimitives {
// The layered panel background of a native menu (radius 8 for dropdowns, 13 for the panel).
void paintMenuBackground(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette);
// "chevron.right", 12-point semibold, in `color`, centred in `frame`.
void paintChevron(QPainter &painter, const QRectF &frame, const QColor &color);
// The window `rect` cut to its rounded shape.
QRegion roundedRegion(const QRect &rect, qreal radius);
// A translucent window drawn with rounded corners shows its clear corners black on an X server
// without a compositor: there `window` is cut to its rounded shape (call on every resize);
// elsewhere it keeps no cut.
void roundCornersWithoutCompositor(QWidget *window, qreal radius);
} // namespace MenuPrimitives

// A row that hands its hover flag to its content: 12 points of padding left and right, 4 above
// and below, and the accent colour behind it (radius `cornerRadius`) while hovered. Clicked on
// release; subclasses paint the content.
class MenuHighlightRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit MenuHighlightRow(qreal cornerRadius = 8, QWidget *parent = nullptr);
    bool isHovered() const { return m_hovered; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }

protected:
    // Paints the content into `contentRect` with the row's hover flag.
    virtual void paintContent(QPainter &painter, const QRectF &contentRect, bool hovered) = 0;
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void hideEvent(QHideEvent *) override;
    QRectF contentRect() const;

private:
    qreal m_radius;
    bool m_hovered = false;
    std::function<void()> m_action;
};

// Icon, label, badge and chevron; every text and icon white over the accent while hovered.
class NativeMenuItemRow : public MenuHighlightRow {
    Q_OBJECT
public:
    NativeMenuItemRow(const std::optional<QString> &icon, bool isSystemImage, const QString &label,
                      const std::optional<QString> &badge, bool showChevron, std::function<void()> action,
                      QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // Colours the row draws with now (for tests).
    QColor labelColor() const;
    QColor badgeColor() const;

protected:
    void paintContent(QPainter &painter, const QRectF &contentRect, bool hovered) override;

private:
    std::optional<QString> m_icon;
    bool m_system;
    QString m_label;
    std::optional<QString> m_badge;
    bool m_chevron;
};

class ToggleKnobMotion;

// Icon, label and a switch showing `isOn` (the settings toggle style in the native palette,
// bordered while the row is hovered; its knob springs to a new value); a click anywhere, the
// switch included, runs the action; the row never flips the value itself.
class NativeMenuToggleRow : public MenuHighlightRow {
    Q_OBJECT
public:
    NativeMenuToggleRow(const QString &icon, bool isSystemImage, const QString &label, bool isOn,
                        std::function<void()> action, QWidget *parent = nullptr);
    ~NativeMenuToggleRow() override;
    void setOn(bool on);
    bool isOn() const { return m_on; }
    // The knob's motion runs on this timer source (the system's by default).
    void setTimerSource(std::shared_ptr<TimerSource> timers);
    qreal knobPosition() const;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter, const QRectF &contentRect, bool hovered) override;

private:
    QString m_icon;
    bool m_system;
    QString m_label;
    bool m_on;
    std::unique_ptr<ToggleKnobMotion> m_knob;
};

// A divider padded 6 above and below and 12 at the sides.
class MenuSeparator : public QWidget {
    Q_OBJECT
public:
    explicit MenuSeparator(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {200, 13}; }

protected:
    void paintEvent(QPaintEvent *) override;
};

// A section title: 12-point semibold, secondary label colour, padded 8 on top, 4 below and 12
// at the sides, leading-aligned across the full width.
class NativeMenuSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit NativeMenuSectionHeader(const QString &title, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_title;
};

} // namespace quellix
