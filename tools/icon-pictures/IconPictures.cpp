// Records each SVG given on the command line as a QPicture (QtGui's own list of paint commands)
// in the output folder, under the same name with ".pic" for ".svg". The app replays the
// pictures at any size and transform with QPainter::drawPicture, so at run time it draws its
// icons without the SVG module. The picture's bounding rectangle is the document's default
// size (its width and height), which the app fits into the frame it draws in.
//
//   icon-pictures OUT_DIR FILE.svg...

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPicture>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char **argv)
{
    // No screen is needed: the pictures hold vector commands only.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: icon-pictures OUT_DIR FILE.svg...\n");
        return 2;
    }
    const QDir out(args.at(1));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "icon-pictures: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString &svgPath = args.at(i);
        QSvgRenderer svg(svgPath);
        if (!svg.isValid() || svg.defaultSize().isEmpty()) {
            std::fprintf(stderr, "icon-pictures: %s does not render\n", qPrintable(svgPath));
            return 1;
        }
        QPicture picture;
        // Set before the painter ends, so that the saved header carries the document's size
        // rather than the bounds of what was drawn.
        picture.setBoundingRect(QRect(QPoint(0, 0), svg.defaultSize()));
        QPainter painter(&picture);
        svg.render(&painter, QRectF(QPointF(0, 0), svg.defaultSize()));
        painter.end();
        const QString target = out.filePath(QFileInfo(svgPath).completeBaseName() + QStringLiteral(".pic"));
        if (!picture.save(target)) {
            std::fprintf(stderr, "icon-pictures: cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
