#include "design/AppIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace quellix {

QString AppIcon::themeName()
{
    return QStringLiteral("quellix-desktop");
}

QIcon AppIcon::icon()
{
    // Rendered here rather than left to an icon-engine plugin, which a desktop may lack.
    QSvgRenderer renderer(QStringLiteral(":/quellix/quellix-desktop.svg"));
    if (!renderer.isValid())
        return {};
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace quellix
