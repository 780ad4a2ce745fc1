#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPainter>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace quellix::test {

// The relative luminance of a colour (0 for black to 1 for white).
inline double luminance(const QColor &color)
{
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// The contrast ratio of two colours (1 to 21); 4.5 is what body text needs.
inline double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of `area` have: the ground a text is drawn on.
inline QColor mostCommonColor(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (const int n = ++counts[image.pixel(x, y)]; n > most)
                most = n, best = image.pixel(x, y);
    return QColor::fromRgb(best);
}

// The strongest contrast against `ground` among the pixels of `area`: the core of the glyphs.
inline double inkContrast(const QImage &image, const QRect &area, const QColor &ground)
{
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), ground));
    return best;
}

// The text a widget shows: a label's or button's text, else its accessible name (the design's
// painted texts carry it), else a "text" property.
inline QString shownText(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget); button && !button->text().isEmpty())
        return button->text();
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    return widget->property("text").toString();
}

struct LowContrastText {
    QString text;
    QString widget;   // class and object name
    double ratio = 0; // the strongest ink against the ground under it
};

// Every text shown in `window` (itself and each visible descendant with a text, see
// shownText()) whose drawn glyphs reach less than `floor` against the ground they are drawn
// on, measured on the window as grabbed (a translucent window over `backdrop`). A window's
// own painted texts are found through children that carry their text as an accessible name.
inline QList<LowContrastText> textsBelowContrast(QWidget *window, double floor = 4.5, const QColor &backdrop = Qt::black)
{
    QImage grabbed = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage shot(grabbed.size(), QImage::Format_RGB32);
    shot.setDevicePixelRatio(grabbed.devicePixelRatio());
    shot.fill(backdrop);
    {
        QPainter p(&shot);
        p.drawImage(QPoint(0, 0), grabbed);
    }
    const qreal ratio = grabbed.devicePixelRatio();
    QList<LowContrastText> low;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        if (!widget->isVisible() || widget->isWindow() != (widget == window))
            continue;
        const QString text = shownText(widget).trimmed();
        if (text.isEmpty())
            continue;
        // Only what is on screen: a scroll area's clipped rows are not measured.
        const QRect visible = widget->visibleRegion().boundingRect();
        // A sliver at a scroll area's edge shows no whole line of text to measure.
        if (visible.isEmpty() || visible.height() < std::min(16, widget->height()))
            continue;
        const QRect logical(widget->mapTo(window, visible.topLeft()), visible.size());
        const QRect area = QRect(QPoint(int(logical.left() * ratio), int(logical.top() * ratio)),
                                 QSize(int(logical.width() * ratio), int(logical.height() * ratio)))
                               .intersected(shot.rect());
        if (area.isEmpty())
            continue;
        const double measured = inkContrast(shot, area, mostCommonColor(shot, area));
        if (measured < floor)
            low.append({text, QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName(),
                        measured});
    }
    return low;
}

// For a test's message: one line per low text.
inline std::string describe(const QList<LowContrastText> &texts)
{
    std::string out;
    for (const LowContrastText &t : texts)
        out += "  \"" + t.text.left(60).toStdString() + "\" (" + t.widget.toStdString() + ") "
               + std::to_string(t.ratio) + ":1\n";
    return out;
}

} // namespace quellix::test
