#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace quellix {

// Icons by the names the views use: system symbol names ("chevron.left") and asset names
// ("cog"), mapped in one table to monochrome SVGs (a libre outline set, plus the app's own flame
// mark), built in as QPictures recorded from them. An icon is a shape tinted at paint time, or an
// image drawn in its own colours. A name that is not in the table draws nothing, logged once.
namespace IconLibrary {

// The resource path of `name`'s recorded picture, empty when the name is unknown.
QString resourcePath(const QString &name);
bool contains(const QString &name);
// Every mapped name (for tests and documentation).
QStringList names();

// The icon shape scaled to fit `frame` (aspect ratio kept, centred), filled with `tint`,
// rendered for `devicePixelRatio`. An invalid `tint` (QColor()) keeps the image's own colours
// (an asset drawn as it is, not as a template). Null for an unknown name. Cached per name,
// size and tint.
QImage image(const QString &name, QSizeF size, const QColor &tint, qreal devicePixelRatio);

// Draws `name` into `frame` (fitted and centred) with `tint` (an invalid one: in its own
// colours). Returns false for an unknown name.
bool paint(QPainter &painter, const QRectF &frame, const QString &name, const QColor &tint);

// A system symbol is drawn at the symbol size its font would give (`pointSize`), centred in
// `frame`; an asset fills `frame`. The two differ only in how large the shape is drawn.
bool paintSymbol(QPainter &painter, const QRectF &frame, const QString &name, qreal pointSize, const QColor &tint);

} // namespace IconLibrary

} // namespace quellix
