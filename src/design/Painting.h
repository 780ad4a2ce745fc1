#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTextOption>

class QPainter;

namespace quellix::Painting {

// `from` moved towards `to` by `t` (clamped to 0..1), every channel and the alpha alike.
QColor mix(const QColor &from, const QColor &to, qreal t);

// `color` with its alpha multiplied by `opacity`.
QColor withOpacity(QColor color, qreal opacity);

// A rounded rectangle with the given corner radius (the continuous-corner shape of the design,
// drawn as a circular-arc rounded rectangle).
QPainterPath roundedRect(const QRectF &rect, qreal radius);

// The hover veil of icon buttons and rows: white at 0.16 behind the content.
void paintHoverVeil(QPainter &painter, const QRectF &rect, qreal radius);

// Width of `text` in `font`, in device-independent pixels (letter spacing included).
qreal textWidth(const QFont &font, const QString &text);
// Height of one line of `font`.
qreal lineHeight(const QFont &font);

// One line of text in `rect`, vertically centred; cut at the end with an ellipsis when `elide`
// and the text is wider than the rectangle.
void drawTextLine(QPainter &painter, const QRectF &rect, const QFont &font, const QColor &color, const QString &text,
                  Qt::Alignment horizontal = Qt::AlignLeft, bool elide = true);

// The layout of a paragraph of outside text: its direction is that of its first strong
// character (a Hebrew or Arabic text runs right to left), and a leading alignment follows it:
// Qt::AlignLeft without Qt::AlignAbsolute means the edge where the text starts, as in QLabel.
// Wraps at word boundaries, anywhere when a word is longer than the line.
QTextOption paragraphOption(const QString &text, Qt::Alignment alignment = Qt::AlignLeft);
// The horizontal alignment actually drawn for `text` (left, right or centred).
Qt::Alignment visualAlignment(const QString &text, Qt::Alignment alignment);

} // namespace quellix::Painting
