#pragma once

#include "design/Look.h"
#include "design/Typography.h"

#include <QAbstractButton>
#include <QList>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace quellix {

// The icon before a dropdown row's title.
struct DropdownIcon {
    enum class Kind { original, templateImage, system };
    Kind kind;
    QString name;

    static DropdownIcon original(QString name) { return {Kind::original, std::move(name)}; }
    static DropdownIcon templateImage(QString name) { return {Kind::templateImage, std::move(name)}; }
    static DropdownIcon system(QString name) { return {Kind::system, std::move(name)}; }
    bool operator==(const DropdownIcon &) const = default;
};

struct DropdownMenuItem {
    QString id;
    QString title;
    std::optional<DropdownIcon> leadingIcon;
    bool isSelected = false;
    bool isEnabled = true;
    std::function<void()> action = [] {};
};

struct DropdownSection {
    QString id;
    std::optional<QString> header;
    QList<DropdownMenuItem> items;
};

// True when any item of any section is selected, enabled or not.
bool hasSelection(const QList<DropdownSection> &sections);

// The design system's drop-down list: sections of rows, `width` wide, at most `maxHeight`
// tall, scrolling (without visible scroll bars) when the rows do not fit. It keeps no open
// flag and never closes itself: a row's action runs once on release and that is all.
// Rows are kept across setSections calls when the sections keep their ids.
class DropdownMenu : public LookAware<QWidget> {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 8;

    explicit DropdownMenu(const QList<DropdownSection> &sections, qreal width = 208, qreal maxHeight = 276,
                          QWidget *parent = nullptr);

    void setSections(const QList<DropdownSection> &sections);
    const QList<DropdownSection> &sections() const { return m_sections; }
    qreal menuWidth() const { return m_width; }
    qreal maxHeight() const { return m_maxHeight; }
    // Height of all rows with the 4-point padding, before the cap.
    int contentHeight() const;
    QScrollArea *scrollArea() const { return m_scroll; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void lookChanged() override;

private:
    void rebuild();
    bool sameShape(const QList<DropdownSection> &sections) const;
    void relayout();

    QList<DropdownSection> m_sections;
    qreal m_width;
    qreal m_maxHeight;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_layout;
    QWidget *m_border;
    QList<QWidget *> m_rowWidgets;
};

// The trigger's look without its click: the label cut to `maxLabelWidth`, the "caret-down"
// caret, padding 8 / 4, a rounded fill and an outline while highlighted.
class DropdownButtonLabel : public LookAware<QWidget> {
    Q_OBJECT
public:
    explicit DropdownButtonLabel(const QString &label, bool isHighlighted = false, qreal maxLabelWidth = 172,
                                 qreal fontSize = 12, FontWeight fontWeight = FontWeight::medium, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setHighlighted(bool highlighted);
    QString label() const { return m_label; }
    bool isHighlighted() const { return m_highlighted; }
    QFont labelFont() const;
    QColor caretColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Shared with DropdownButton.
    static QSize sizeFor(const QFont &font, const QString &label, qreal maxLabelWidth);
    static void paint(QPainter &p, const QRectF &rect, const QFont &font, const QString &label, qreal maxLabelWidth,
                      bool highlighted, bool native, const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    bool m_highlighted;
    qreal m_maxLabelWidth;
    qreal m_fontSize;
    FontWeight m_fontWeight;
};

// A dropdown trigger: a click flips `isOpen` and does nothing else. It reports its frame in the
// coordinate space of the ancestor marked with DropdownButton::setCoordinateSpace.
class DropdownButton : public LookAware<QAbstractButton> {
    Q_OBJECT
public:
    DropdownButton(const QString &label, bool isHighlighted = false, qreal maxLabelWidth = 172, qreal fontSize = 12,
                   FontWeight fontWeight = FontWeight::medium, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setHighlighted(bool highlighted);
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    QString label() const { return m_label; }
    QFont labelFont() const;
    QRectF reportedFrame() const { return m_frame; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Marks `space` as the "dropdownButton" coordinate space of the triggers inside it.
    static void setCoordinateSpace(QWidget *space);
    // The reduction of reported frames: a non-zero frame replaces, a zero frame leaves the value.
    static QRectF reduceFrame(const QRectF &accumulated, const QRectF &next);

signals:
    void isOpenChanged(bool isOpen);
    void frameChanged(const QRectF &frameInSpace);

protected:
    void paintEvent(QPaintEvent *) override;
    void moveEvent(QMoveEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void reportFrame();

    QString m_label;
    bool m_highlighted;
    qreal m_maxLabelWidth;
    qreal m_fontSize;
    FontWeight m_fontWeight;
    bool m_open = false;
    QRectF m_frame;
};

} // namespace quellix
