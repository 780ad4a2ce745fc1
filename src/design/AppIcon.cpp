#include "design/AppIcon.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPixmap>

namespace quellix {

QString AppIcon::themeName()
{
    return QStringLiteral("quellix-desktop");
}

QIcon AppIcon::icon()
{
    // Drawn here rather than left to an icon-engine plugin, which a desktop may lack: the
    // picture is resources/quellix-desktop.svg recorded at build time, so no SVG module loads.
    QPicture picture;
    if (!picture.load(QStringLiteral(":/quellix/quellix-desktop.pic")) || picture.boundingRect().isEmpty())
        return {};
    const QRect own = picture.boundingRect();
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(qreal(side) / own.width(), qreal(side) / own.height());
        painter.drawPicture(-own.topLeft(), picture);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace quellix
