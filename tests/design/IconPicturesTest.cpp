// The icons are drawn from pictures recorded at build time from the SVGs of resources/. Each
// recorded drawing must look like the SVG module's own rendering of the source file, at the
// sizes, tints and pixel ratios the views use, fitted into square and oblong frames.
#include "design/AppIcon.h"
#include "design/IconLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace quellix {
namespace {

const QString kResources = QStringLiteral(QUELLIX_RESOURCES_DIR);

// What the icon library drew before it had pictures: the SVG fitted into `px` (aspect kept,
// centred), then filled with `tint` where it drew, unless `tint` is invalid.
QImage svgReference(const QString &svgPath, QSize px, const QColor &tint)
{
    QSvgRenderer svg(svgPath);
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QSizeF fitted = svg.defaultSize().toSizeF();
    fitted.scale(QSizeF(px), Qt::KeepAspectRatio);
    svg.render(&p, QRectF((px.width() - fitted.width()) / 2, (px.height() - fitted.height()) / 2, fitted.width(),
                          fitted.height()));
    if (tint.isValid()) {
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(img.rect(), tint);
    }
    return img;
}

struct Difference {
    int largest = 0;       // largest difference of one channel of one pixel
    int pixelsOver = 0;    // pixels with a channel off by more than the tolerance
};

Difference compare(const QImage &a, const QImage &b, int tolerance)
{
    Difference d;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            const int off = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.largest = std::max(d.largest, off);
            d.pixelsOver += off > tolerance;
        }
    return d;
}

// One name of the table for each icon file, by the file's stem.
QHash<QString, QString> nameForEachFile()
{
    QHash<QString, QString> names;
    for (const QString &name : IconLibrary::names())
        names.insert(QFileInfo(IconLibrary::resourcePath(name)).completeBaseName(), name);
    return names;
}

// Antialiased edges may differ by a step of rounding; a shape drawn in the wrong place, size,
// stroke or colour differs by far more, over many pixels.
constexpr int kTolerance = 3;

TEST(IconPictures, EveryIconDrawsAsItsSvgAtEverySizeTintAndRatio)
{
    struct Case {
        QSizeF frame;
        qreal dpr;
        QColor tint;
    };
    const Case cases[] = {
        {{16, 16}, 1.0, QColor(10, 200, 30)},
        {{16, 16}, 2.0, QColor(255, 255, 255, 200)},
        {{11, 11}, 1.5, QColor(240, 80, 20)},
        {{40, 22}, 1.0, QColor(0, 0, 0)},       // wider than tall: centred horizontally
        {{20, 48}, 1.25, QColor(90, 90, 250)},  // taller than wide: centred vertically
        {{24, 24}, 1.0, QColor()},              // the file's own colours
        {{64, 64}, 2.0, QColor()},
    };
    const QHash<QString, QString> names = nameForEachFile();
    const QFileInfoList files = QDir(kResources + QStringLiteral("/icons")).entryInfoList({QStringLiteral("*.svg")});
    ASSERT_GT(files.size(), 40);
    for (const QFileInfo &file : files) {
        const QString name = names.value(file.completeBaseName());
        ASSERT_FALSE(name.isEmpty()) << "no name maps to " << file.fileName().toStdString();
        for (const Case &c : cases) {
            const QImage drawn = IconLibrary::image(name, c.frame, c.tint, c.dpr);
            const QSize px = (c.frame * c.dpr).toSize();
            ASSERT_EQ(drawn.size(), px) << name.toStdString();
            EXPECT_EQ(drawn.devicePixelRatio(), c.dpr);
            const QImage expected = svgReference(file.filePath(), px, c.tint);
            QImage blank(px, QImage::Format_ARGB32_Premultiplied);
            blank.fill(Qt::transparent);
            ASSERT_NE(expected, blank) << file.fileName().toStdString() << " draws nothing";
            const Difference d = compare(drawn, expected, kTolerance);
            EXPECT_EQ(d.pixelsOver, 0) << file.fileName().toStdString() << " at " << px.width() << "x" << px.height()
                                       << " tint " << c.tint.name(QColor::HexArgb).toStdString() << ": largest "
                                       << d.largest;
        }
    }
}

TEST(IconPictures, TheAppIconDrawsAsItsSvgAtEveryOfferedSize)
{
    const QIcon icon = AppIcon::icon();
    ASSERT_FALSE(icon.isNull());
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage drawn = icon.pixmap(QSize(side, side)).toImage();
        ASSERT_EQ(drawn.size(), QSize(side, side));
        const Difference d =
            compare(drawn, svgReference(kResources + QStringLiteral("/quellix-desktop.svg"), drawn.size(), QColor()),
                    kTolerance);
        EXPECT_EQ(d.pixelsOver, 0) << side << ": largest " << d.largest;
    }
}

} // namespace
} // namespace quellix
