/*
 * Shows round pictures loaded from https addresses, with an icon on a coloured disc until a
 * picture arrives or when none can be had. An avatar asks the shared loader for its address; the
 * loader answers from memory or fetches the bytes, has them decoded on a worker thread and
 * announces the address with loaded(), which each waiting request compares with its own. Failed
 * addresses are remembered and not fetched again until reset(). The escalation badge wraps such an
 * avatar and hides it when it paints a workflow or alert tile itself.
 */
#include "design/Avatar.h"

#include "base/OnDemandModule.h"
#include "design/IconLibrary.h"
#include "design/Painting.h"
#include "model/Escalation.h"
#include "model/Event.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

namespace quellix {

namespace {

// Pictures are small: anything beyond this is not an avatar.
constexpr qint64 kMaxPictureBytes = 2 * 1024 * 1024;
// A few bytes can describe a picture of gigapixels: larger sides are refused unread, and what
// is kept is scaled to a size an avatar can use.
constexpr int kMaxPictureSide = 4096;
constexpr int kKeptPictureSide = 256;

// The raster format of a picture told by its first bytes, empty for any other. The reader is
// then asked for that format alone: left to guess, Qt loads every image plugin there is (the
// SVG one and the SVG module with it) to ask each whether it knows the bytes.
QByteArray rasterFormat(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (bytes.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    // Bytes 4 to 7 of a RIFF file hold its length, so the kind stands at offset 8. "RIFF" alone
    // would also match WAV and AVI files.
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QByteArrayLiteral("webp");
    return {};
}

} // namespace

std::optional<QUrl> Avatar::httpsURL(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

namespace {

std::optional<QUrl> loadable(const std::optional<QString> &text)
{
    return Avatar::httpsURL(text);
}

// Downloads through the on-demand module, loaded by the first picture asked for; without it
// every picture fails and its avatar keeps the fallback.
AvatarLoader::Fetcher networkFetcher()
{
    return [](const QUrl &url, std::function<void(QImage)> done) {
        using Download = void (*)(const QUrl &, qint64, std::function<void(const QByteArray &)>);
        const auto download = OnDemandModule::entry<Download>("quellix_ondemand_downloadAvatar");
        // This failure is reported at once, still inside the loader's picture() call, which is why
        // load() looks at the failed addresses only after calling picture().
        if (!download) {
            done(QImage());
            return;
        }
        download(url, kMaxPictureBytes, [done = std::move(done)](const QByteArray &bytes) {
            // No bytes means the download failed; the loader learns of any failure as a null
            // image.
            if (bytes.isEmpty()) {
                done(QImage());
                return;
            }
            // Decoded on a worker thread; the result comes back on the main thread.
            QThreadPool::globalInstance()->start([bytes, done]() {
                // decode() works on its own locals only, and QImage, unlike QPixmap, may be used
                // away from the main thread.
                QImage image = AvatarLoader::decode(bytes);
                QMetaObject::invokeMethod(
                    &AvatarLoader::instance(), [image = std::move(image), done] { done(image); }, Qt::QueuedConnection);
            });
        });
    };
}

} // namespace

// ---- loader -----------------------------------------------------------------------------

QImage AvatarLoader::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Another format is still read, by whichever plugin knows it (loaded then).
    const QByteArray format = rasterFormat(bytes);
    QImageReader reader(&buffer, format);
    // Detection stays on only for bytes that rasterFormat() did not recognise; otherwise the
    // reader would go on to try other formats than the one named.
    reader.setAutoDetectImageFormat(format.isEmpty());
    // The size is asked for before read() decodes any pixels, so a picture of 5000 x 100 is
    // refused without the memory for it being taken. A size the reader cannot tell is invalid and
    // refused as well.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return {};
    // A picture of 1024 x 512 is read as 256 x 128; one that fits already is left alone, never
    // enlarged.
    if (size.width() > kKeptPictureSide || size.height() > kKeptPictureSide)
        reader.setScaledSize(size.scaled(kKeptPictureSide, kKeptPictureSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    return image;
}

AvatarLoader::AvatarLoader() : m_fetcher(networkFetcher()) {}

AvatarLoader &AvatarLoader::instance()
{
    // Never deleted, so results still under way at exit do not meet a destroyed loader. Queued
    // results arrive on the thread the loader was created on, so the first call must come from the
    // main thread.
    static AvatarLoader *loader = new AvatarLoader;
    return *loader;
}

// Gives a picture already in memory, and otherwise starts a fetch unless the address is pending or
// has failed. Many avatars with one address thus share one download, and none means either "not
// yet" or "not at all".
std::optional<QImage> AvatarLoader::picture(const QUrl &url)
{
    if (const auto it = m_pictures.constFind(url); it != m_pictures.cend())
        return *it;
    if (m_failed.contains(url) || m_pending.contains(url))
        return std::nullopt;
    // Marked before the fetcher is called, because the fetcher may answer during the call and the
    // answer removes the mark.
    m_pending.insert(url);
    m_fetcher(url, [this, url](QImage image) {
        m_pending.remove(url);
        if (image.isNull())
            m_failed.insert(url);
        else
            m_pictures.insert(url, image);
        // Sent for failures too, and after the sets are updated: waiting requests end on it and
        // look the picture up themselves.
        emit loaded(url);
    });
    return std::nullopt;
}

// Calls `onPicture` at most once: at once for a known picture, later for one being fetched, and
// not at all if the fetch fails. The connection returned lets the caller give up waiting, and is
// empty when there is nothing to wait for.
QMetaObject::Connection AvatarLoader::load(const QUrl &url, QObject *context, std::function<void(const QImage &)> onPicture)
{
    if (const auto known = picture(url)) {
        onPicture(*known);
        return {};
    }
    if (m_failed.contains(url))
        return {};
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &AvatarLoader::loaded, context, [this, url, connection, onPicture](const QUrl &loaded) {
        if (loaded != url)
            return;
        // One answer settles the request, so the connection is cut whether or not a picture came
        // of it. It is shared with the lambda because its value exists only after connect() has
        // returned.
        QObject::disconnect(*connection);
        if (const auto it = m_pictures.constFind(url); it != m_pictures.cend())
            onPicture(*it);
    });
    return *connection;
}

void AvatarLoader::setFetcher(Fetcher fetcher)
{
    // An empty fetcher restores the network one, so the loader has something to call in either
    // case.
    m_fetcher = fetcher ? std::move(fetcher) : networkFetcher();
}

void AvatarLoader::reset()
{
    // Clearing the failed addresses along with the pictures is what allows them to be tried again.
    m_pictures.clear();
    m_pending.clear();
    m_failed.clear();
}

// ---- Avatar -----------------------------------------------------------------------------

Avatar::Avatar(const std::optional<QString> &avatarURL, const QString &fallbackIcon, qreal size,
               QColor fallbackBackgroundColor, QColor fallbackIconColor, QWidget *parent)
    : QWidget(parent), m_url(loadable(avatarURL)), m_fallbackIcon(fallbackIcon), m_size(size),
      m_background(fallbackBackgroundColor), m_iconColor(fallbackIconColor)
{
    setObjectName(QStringLiteral("avatar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    refresh();
}

Avatar *Avatar::user(const std::optional<QString> &avatarURL, qreal size, QWidget *parent)
{
    return new Avatar(avatarURL, QStringLiteral("person.fill"), size, Tokens::color(ColorToken::surfaceTertiary),
                      Qt::white, parent);
}

Avatar *Avatar::event(const Event &event, qreal size, QWidget *parent)
{
    return new Avatar(event.actorAvatarURL(), event.systemIcon(), size, Tokens::color(ColorToken::surfaceTertiary),
                      Qt::white, parent);
}

void Avatar::setAvatarURL(const std::optional<QString> &avatarURL)
{
    const auto url = loadable(avatarURL);
    if (url == m_url)
        return;
    m_url = url;
    // The old picture is dropped at once, so the fallback shows while the new one loads rather
    // than somebody else's face.
    m_picture = QImage();
    refresh();
    update();
}

void Avatar::setFallbackIcon(const QString &fallbackIcon)
{
    if (fallbackIcon == m_fallbackIcon)
        return;
    m_fallbackIcon = fallbackIcon;
    update();
}

void Avatar::refresh()
{
    // Stops waiting for the previous address first; its picture could otherwise arrive late and
    // replace the current one.
    QObject::disconnect(m_waiting);
    if (!m_url)
        return;
    // A known picture is delivered inside this call, so no frame with the fallback is painted
    // before it.
    m_waiting = AvatarLoader::instance().load(*m_url, this, [this](const QImage &picture) {
        m_picture = picture;
        update();
    });
}

QSize Avatar::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 20.5 gets a widget of 21, in which
    // paintEvent() still draws 20.5.
    const int s = int(std::ceil(m_size));
    return {s, s};
}

void Avatar::paintFallback(QPainter &p, const QRectF &frame, const QString &icon, const QColor &background,
                           const QColor &iconColor)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawEllipse(frame);
    IconLibrary::paintSymbol(p, frame, icon, frame.width() * 0.44, iconColor);
    p.restore();
}

void Avatar::paint(QPainter &p, const QRectF &frame, const QImage &picture, const QString &fallbackIcon,
                   const QColor &background, const QColor &iconColor)
{
    if (picture.isNull()) {
        paintFallback(p, frame, fallbackIcon, background, iconColor);
        return;
    }
    // Scaled to fill the square, cropping what overflows, clipped to a circle.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(frame);
    // Intersecting keeps the clip the caller's painter already has, so a partly hidden avatar does
    // not draw outside it.
    p.setClipPath(circle, Qt::IntersectClip);
    QSizeF s = picture.size().toSizeF();
    // A 200 x 100 picture in a 40 x 40 frame grows to 80 x 40; centred, it loses 20 on the left
    // and on the right.
    s.scale(frame.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(frame.center().x() - s.width() / 2, frame.center().y() - s.height() / 2, s.width(), s.height()),
                picture);
    p.restore();
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(0, 0, m_size, m_size), m_picture, m_fallbackIcon, m_background, m_iconColor);
}

// ---- EscalationSourceAvatar -------------------------------------------------------------

EscalationSourceAvatar::Badge EscalationSourceAvatar::badgeFor(const Escalation &escalation)
{
    // The order decides when several are set: a user wins over a workflow, a workflow over an
    // alert, and the source type counts only when the creator is none of these.
    if (escalation.creator.user)
        return Badge::user;
    if (escalation.creator.workflow)
        return Badge::workflowTile;
    if (escalation.creator.alert)
        return Badge::alertTile;
    if (escalation.sourceType == QStringLiteral("live_call"))
        return Badge::liveCall;
    return Badge::other;
}

EscalationSourceAvatar::EscalationSourceAvatar(const Escalation &escalation, qreal size, QWidget *parent)
    : LookAware<QWidget>(parent), m_size(size)
{
    setObjectName(QStringLiteral("escalationSourceAvatar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    // Owned by this widget as its child and kept for good: setEscalation() changes its content or
    // hides it instead of making a new one.
    m_avatar = new Avatar(std::nullopt, QStringLiteral("bell.badge.fill"), size, Tokens::color(ColorToken::surfaceTertiary),
                          Qt::white, this);
    setEscalation(escalation);
}

void EscalationSourceAvatar::setEscalation(const Escalation &escalation)
{
    m_badge = badgeFor(escalation);
    switch (m_badge) {
    case Badge::user:
        // The dereference relies on badgeFor() giving Badge::user only when the creator has a
        // user.
        m_avatar->setAvatarURL(escalation.creator.user->avatarURL);
        m_avatar->setFallbackIcon(QStringLiteral("person.fill"));
        break;
    case Badge::liveCall:
        m_avatar->setAvatarURL(std::nullopt);
        m_avatar->setFallbackIcon(QStringLiteral("phone.fill"));
        break;
    case Badge::other:
        m_avatar->setAvatarURL(std::nullopt);
        m_avatar->setFallbackIcon(QStringLiteral("bell.badge.fill"));
        break;
    case Badge::workflowTile:
    case Badge::alertTile: break;
    }
    // The child would cover what paintEvent() draws, so it is hidden for the two tiles. That is
    // also why their cases above can leave its old content in place.
    m_avatar->setVisible(m_badge != Badge::workflowTile && m_badge != Badge::alertTile);
    update();
}

QSize EscalationSourceAvatar::sizeHint() const
{
    const int s = int(std::ceil(m_size));
    return {s, s};
}

QColor EscalationSourceAvatar::tileFill() const
{
    // The native look follows the widget's own palette; the other look takes the dark palette
    // whatever the desktop uses, which the white icon below goes with.
    return isNative() ? Tokens::native(NativeColor::secondaryFill, palette())
                      : Tokens::native(NativeColor::tertiaryFill, Tokens::darkPalette());
}

QColor EscalationSourceAvatar::tileIconColor() const
{
    return isNative() ? Tokens::native(NativeColor::secondaryLabel, palette()) : QColor(Qt::white);
}

void EscalationSourceAvatar::paintEvent(QPaintEvent *)
{
    // For the other badges the child avatar does all the painting.
    if (m_badge != Badge::workflowTile && m_badge != Badge::alertTile)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, m_size, m_size);
    p.setPen(Qt::NoPen);
    p.setBrush(tileFill());
    p.drawPath(Painting::roundedRect(frame, 6));
    // A 1-point border inside the edge, in the separator colour at 0.5.
    QColor border = Tokens::native(NativeColor::separator, isNative() ? palette() : Tokens::darkPalette());
    border.setAlphaF(border.alphaF() * 0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    // The 1-point pen is centred on its path, so moving the path in by 0.5 keeps the line within
    // the tile, and the radius shrinks from 6 to 5.5 to stay parallel to the corner.
    p.drawPath(Painting::roundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 5.5));
    if (m_badge == Badge::workflowTile) {
        // The workflow icon gets a box of 0.55 of the tile, centred by hand: 22 for a tile of 40.
        // The alert symbol takes the whole frame and a symbol size instead, 17.6 for the same
        // tile.
        const qreal side = m_size * 0.55;
        IconLibrary::paint(p, QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side),
                           QStringLiteral("workflows"), tileIconColor());
    } else {
        IconLibrary::paintSymbol(p, frame, QStringLiteral("exclamationmark.triangle.fill"), m_size * 0.44, tileIconColor());
    }
}

} // namespace quellix
