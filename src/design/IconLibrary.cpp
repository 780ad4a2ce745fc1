/*
 * Turns icon names into tinted images and paints them. A name is looked up in a fixed table that
 * gives a resource path, the recorded drawing at that path is loaded once, and image() renders it
 * at the needed pixel size and colour. Two caches carry the work between calls: loaded drawings by
 * path, and finished images by name, size and tint. They are static and have no lock, so calls
 * must stay on one thread. Both painting methods end in image(), and a name or file that cannot be
 * used is logged once and reported as false.
 */
#include "design/IconLibrary.h"

#include "base/LoggerFactory.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPicture>
#include <QSet>
#include <memory>

namespace quellix {

namespace {

// Name used by a view -> icon file under :/quellix/icons/ (resources/icons/<file>.svg, recorded
// at build time as <file>.pic). System symbol names first, then the asset names; brand marks
// are replaced by neutral glyphs.
const QHash<QString, QString> &table()
{
    // Built on the first call and constant afterwards. Several names may share a file:
    // "slack-greyscale" and "number" both give "hash". Keys must match exactly, so "chevron.right"
    // and "chevron-right" need an entry each. A key entered twice would silently keep the later
    // file.
    static const QHash<QString, QString> map{
        // symbols of the design system
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("arrow-up-right")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("triangle-alert")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("triangle-alert")},
        {QStringLiteral("person.fill"), QStringLiteral("user")},
        {QStringLiteral("phone.fill"), QStringLiteral("phone")},
        {QStringLiteral("bell.badge.fill"), QStringLiteral("bell-dot")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle-check")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("circle-x")},
        {QStringLiteral("bubble.left.and.bubble.right.fill"), QStringLiteral("messages-square")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("display"), QStringLiteral("monitor")},
        {QStringLiteral("minus"), QStringLiteral("minus")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        // symbols of the event types
        {QStringLiteral("arrow.right.arrow.left"), QStringLiteral("arrow-left-right")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("refresh-cw")},
        {QStringLiteral("arrow.triangle.merge"), QStringLiteral("git-merge")},
        {QStringLiteral("arrow.turn.down.right"), QStringLiteral("corner-down-right")},
        {QStringLiteral("bell"), QStringLiteral("bell")},
        {QStringLiteral("bubble.left.fill"), QStringLiteral("message-square")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("circle-check")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("badge-check")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("clock.badge.exclamationmark"), QStringLiteral("clock-alert")},
        {QStringLiteral("doc.richtext"), QStringLiteral("file-text")},
        {QStringLiteral("doc.text"), QStringLiteral("file-text")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("file-search")},
        {QStringLiteral("eye.slash"), QStringLiteral("eye-off")},
        {QStringLiteral("globe"), QStringLiteral("globe")},
        {QStringLiteral("hand.raised"), QStringLiteral("hand")},
        {QStringLiteral("hand.thumbsup.fill"), QStringLiteral("thumbs-up")},
        {QStringLiteral("link"), QStringLiteral("link")},
        {QStringLiteral("mic.fill"), QStringLiteral("mic")},
        {QStringLiteral("mic.slash.fill"), QStringLiteral("mic-off")},
        {QStringLiteral("number"), QStringLiteral("hash")},
        {QStringLiteral("paperclip"), QStringLiteral("paperclip")},
        {QStringLiteral("pencil"), QStringLiteral("pencil")},
        {QStringLiteral("person.2.fill"), QStringLiteral("users")},
        {QStringLiteral("person.badge.minus"), QStringLiteral("user-minus")},
        {QStringLiteral("person.badge.plus"), QStringLiteral("user-plus")},
        {QStringLiteral("person.badge.shield.checkmark"), QStringLiteral("shield-check")},
        {QStringLiteral("phone.badge.plus"), QStringLiteral("phone-incoming")},
        {QStringLiteral("phone.down.fill"), QStringLiteral("phone-off")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("pin.fill"), QStringLiteral("pin")},
        {QStringLiteral("record.circle"), QStringLiteral("circle-dot")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("sliders-horizontal")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
        {QStringLiteral("star.bubble"), QStringLiteral("star")},
        {QStringLiteral("tag"), QStringLiteral("tag")},
        {QStringLiteral("text.bubble"), QStringLiteral("message-square-text")},
        {QStringLiteral("text.quote"), QStringLiteral("quote")},
        // assets of the design system
        {QStringLiteral("quellix-flame-badge"), QStringLiteral("quellix-flame-badge")},
        {QStringLiteral("quellix-flame"), QStringLiteral("quellix-flame-badge")},
        {QStringLiteral("app-icon-warning"), QStringLiteral("quellix-flame-badge")},
        {QStringLiteral("cog"), QStringLiteral("settings")},
        {QStringLiteral("pin"), QStringLiteral("pin")},
        {QStringLiteral("unpin"), QStringLiteral("pin-off")},
        {QStringLiteral("slack-greyscale"), QStringLiteral("hash")},
        {QStringLiteral("teams-greyscale"), QStringLiteral("users")},
        {QStringLiteral("caret-down"), QStringLiteral("chevron-down")},
        {QStringLiteral("copy"), QStringLiteral("copy")},
        {QStringLiteral("info"), QStringLiteral("info")},
        {QStringLiteral("workflows"), QStringLiteral("workflow")},
        // assets of the views, menus and windows
        {QStringLiteral("check"), QStringLiteral("check")},
        {QStringLiteral("chevron-down"), QStringLiteral("chevron-down")},
        {QStringLiteral("chevron-right"), QStringLiteral("chevron-right")},
        {QStringLiteral("terminal-code"), QStringLiteral("square-terminal")},
        {QStringLiteral("monitor"), QStringLiteral("monitor")},
        {QStringLiteral("stack"), QStringLiteral("layers")},
        {QStringLiteral("wrench"), QStringLiteral("wrench")},
        {QStringLiteral("hand-wave"), QStringLiteral("hand")},
        {QStringLiteral("lock-closed"), QStringLiteral("lock")},
        {QStringLiteral("integration"), QStringLiteral("plug")},
        {QStringLiteral("type-grid"), QStringLiteral("layout-grid")},
        {QStringLiteral("user"), QStringLiteral("user")},
        {QStringLiteral("update"), QStringLiteral("refresh-cw")},
        {QStringLiteral("notch"), QStringLiteral("panel-top")},
        {QStringLiteral("power-off"), QStringLiteral("power")},
        {QStringLiteral("mute"), QStringLiteral("bell-off")},
        {QStringLiteral("refresh1"), QStringLiteral("rotate-ccw")},
        {QStringLiteral("close"), QStringLiteral("log-out")},
        {QStringLiteral("claude-code"), QStringLiteral("bot")},
        {QStringLiteral("codex"), QStringLiteral("terminal")},
        {QStringLiteral("cursor"), QStringLiteral("mouse-pointer-2")},
        {QStringLiteral("call"), QStringLiteral("phone")},
        {QStringLiteral("call-provider-fallback"), QStringLiteral("video")},
        {QStringLiteral("telemetry"), QStringLiteral("activity")},
        {QStringLiteral("investigations-slack"), QStringLiteral("sparkles")},
        {QStringLiteral("investigations-avatar"), QStringLiteral("sparkles")},
        {QStringLiteral("severity-low"), QStringLiteral("signal-low")},
        {QStringLiteral("severity-medium"), QStringLiteral("signal-medium")},
        {QStringLiteral("severity-high"), QStringLiteral("signal-high")},
        {QStringLiteral("severity-critical"), QStringLiteral("signal")},
        {QStringLiteral("severity-unset"), QStringLiteral("signal-zero")},
        {QStringLiteral("status-triage"), QStringLiteral("circle-dashed")},
        {QStringLiteral("status-active"), QStringLiteral("circle-dot")},
        {QStringLiteral("status-monitoring"), QStringLiteral("gauge")},
        {QStringLiteral("status-closed"), QStringLiteral("circle-check")},
        {QStringLiteral("status-cancelled"), QStringLiteral("circle-x")},
        {QStringLiteral("status-paused"), QStringLiteral("circle-pause")},
        {QStringLiteral("status-declined"), QStringLiteral("circle-slash")},
        {QStringLiteral("status-merged"), QStringLiteral("git-merge")},
        {QStringLiteral("status-empty"), QStringLiteral("circle")},
    };
    return map;
}

const OLogger &log()
{
    // Created on first use rather than at program start, and then shared by every message from
    // here.
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("design"));
    return logger;
}

// The recorded drawing of `name`, null (and logged once) for an unknown name or a file that
// does not load. Its bounding rectangle is the icon's own size.
const QPicture *picture(const QString &name)
{
    // Keyed by path, not by name, so names that share a file also share one loaded drawing.
    // Entries are never removed, which is what lets callers hold the returned pointer.
    static QHash<QString, std::shared_ptr<QPicture>> pictures;
    static QSet<QString> reported;
    const QString path = IconLibrary::resourcePath(name);
    if (path.isEmpty()) {
        // Painting repeats often, so without this set one wrong name would write a log line on
        // every repaint.
        if (!reported.contains(name)) {
            reported.insert(name);
            log().error(QStringLiteral("Unknown icon name: ") + name);
        }
        return nullptr;
    }
    auto it = pictures.find(path);
    if (it == pictures.end()) {
        auto pic = std::make_shared<QPicture>();
        // An empty bounding rectangle is treated as a failed load, because image() divides by its
        // width and height.
        if (!pic->load(path) || pic->boundingRect().isEmpty()) {
            log().error(QStringLiteral("Icon file does not load: ") + path);
            pic.reset();
        }
        // A failure is stored too, as a null pointer, so the file is neither tried nor logged
        // again.
        it = pictures.insert(path, pic);
    }
    // Points at the drawing itself, which the shared pointer keeps on the heap, so it stays valid
    // when the hash grows and moves its entries.
    return it->get();
}

} // namespace

QString IconLibrary::resourcePath(const QString &name)
{
    // An unknown name gives an empty string, which picture() takes as its sign to log. For example
    // "cog" gives ":/quellix/icons/settings.pic".
    const auto it = table().constFind(name);
    return it == table().cend() ? QString() : QStringLiteral(":/quellix/icons/") + *it + QStringLiteral(".pic");
}

bool IconLibrary::contains(const QString &name)
{
    // Tells only that the name is in the table; its file may still fail to load.
    return table().contains(name);
}

QStringList IconLibrary::names()
{
    // Hash order is arbitrary, so the list is sorted to be the same on every run.
    QStringList list = table().keys();
    list.sort();
    return list;
}

QImage IconLibrary::image(const QString &name, QSizeF size, const QColor &tint, qreal dpr)
{
    const QPicture *pic = picture(name);
    // A null image stands for failure: an unknown name, a file that did not load, or a size with
    // no width or no height.
    if (!pic || size.isEmpty())
        return {};
    static QHash<QString, QImage> cache;
    // Logical size times the device ratio, rounded: 16 x 16 at 1.5 gives 24 x 24 pixels. The lower
    // bound of one pixel keeps a tiny size such as 0.3 from rounding to an image without pixels.
    const QSize px = (size * dpr).toSize().expandedTo(QSize(1, 1));
    // For example "pin|24x24|ffff0000" for an opaque red pin. An invalid tint means the drawing
    // keeps its own colours, and "own" can never collide with a hexadecimal value.
    const QString key = name + QLatin1Char('|') + QString::number(px.width()) + QLatin1Char('x')
        + QString::number(px.height()) + QLatin1Char('|')
        + (tint.isValid() ? QString::number(tint.rgba(), 16) : QStringLiteral("own"));
    // A hit returns a shared copy, so no pixels are duplicated unless a caller changes the image.
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tint step below relies on the untouched ones
    // being transparent.
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect own = pic->boundingRect();
        QSizeF fitted = own.size().toSizeF();
        // Scales to the largest size that fits with the proportions kept. A 24 x 12 drawing in 32
        // x 32 pixels becomes 32 x 16 and is moved down by (32 - 16) / 2 = 8, with a factor of 32
        // / 24 on both axes.
        fitted.scale(QSizeF(px), Qt::KeepAspectRatio);
        p.save();
        p.translate((px.width() - fitted.width()) / 2, (px.height() - fitted.height()) / 2);
        p.scale(fitted.width() / own.width(), fitted.height() / own.height());
        // The offset brings the drawing's own top left corner to the origin, since its bounds need
        // not start at zero.
        p.drawPicture(-own.topLeft(), *pic);
        p.restore();  // the tint covers the whole image
        if (tint.isValid()) {
            // Keeps the alpha already in the image and replaces the colour, so soft edges survive,
            // transparent areas stay empty, and a translucent tint thins the whole icon.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(img.rect(), tint);
        }
    }
    // Set only after the painter is gone: everything above counts in raw pixels, and a ratio set
    // earlier would scale the drawing a second time.
    img.setDevicePixelRatio(dpr);
    // A simple bound instead of dropping the oldest entries: once 513 images are held, the next
    // new one empties the cache first. The image just made is a local copy and is not affected.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, img);
    return img;
}

bool IconLibrary::paint(QPainter &painter, const QRectF &frame, const QString &name, const QColor &tint)
{
    if (!contains(name)) {
        // Called only for its log line; the null result is already known here.
        picture(name);  // logs once
        return false;
    }
    // A painter that is not active has no device, and then a ratio of 1 is used.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage img = image(name, frame.size(), tint, dpr);
    if (img.isNull())
        return false;
    // The image covers the whole frame, with the icon already centred inside it, so the frame's
    // corner is the right place for it.
    painter.drawImage(frame.topLeft(), img);
    return true;
}

bool IconLibrary::paintSymbol(QPainter &painter, const QRectF &frame, const QString &name, qreal pointSize,
                              const QColor &tint)
{
    // The point size is taken as the side of a square and capped by the frame, so a symbol never
    // spills out: 20 in a 16 x 12 frame becomes 12.
    const qreal side = std::min({pointSize, frame.width(), frame.height()});
    // Centred in the frame: a side of 12 in a 16 x 16 frame at the origin starts at 8 - 6 = 2 on
    // both axes.
    const QRectF square(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    return paint(painter, square, name, tint);
}

} // namespace quellix
