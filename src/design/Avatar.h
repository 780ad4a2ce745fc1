#pragma once

#include "design/Look.h"
#include "design/Tokens.h"

#include <QImage>
#include <QObject>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

namespace quellix {

struct Escalation;
struct Event;

// Loads avatar pictures for the whole process: https addresses only, each address fetched at
// most once (a picture that failed is not fetched again), kept by address for the process.
class AvatarLoader : public QObject {
    Q_OBJECT
public:
    // Fetches `url` and calls `done` with the decoded picture, or a null image on failure.
    using Fetcher = std::function<void(const QUrl &url, std::function<void(QImage)> done)>;

    static AvatarLoader &instance();

    // The picture for `url` when loaded; starts the one fetch when nothing is known about it.
    std::optional<QImage> picture(const QUrl &url);
    bool hasFailed(const QUrl &url) const { return m_failed.contains(url); }
    // Calls `onPicture` with the picture for `url`: at once when it is loaded, else when it
    // arrives (starting the fetch), never when it fails. The returned connection (empty when
    // nothing is awaited) ends with `context` or by disconnecting it.
    QMetaObject::Connection load(const QUrl &url, QObject *context, std::function<void(const QImage &)> onPicture);

    // A downloaded picture, or a null image when it does not decode or its sides exceed
    // 4096; pictures larger than 256 a side come back scaled down to fit 256.
    static QImage decode(const QByteArray &bytes);

    // Tests replace the network fetch and forget everything known.
    void setFetcher(Fetcher fetcher);
    void reset();

signals:
    void loaded(const QUrl &url);

private:
    AvatarLoader();
    Fetcher m_fetcher;
    QHash<QUrl, QImage> m_pictures;
    QSet<QUrl> m_pending;
    QSet<QUrl> m_failed;
};

// A round picture from the web, with a coloured circle and a symbol in its place while it loads,
// when it fails or when there is no usable address.
class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(const std::optional<QString> &avatarURL, const QString &fallbackIcon, qreal size,
           QColor fallbackBackgroundColor = Tokens::color(ColorToken::surfaceTertiary),
           QColor fallbackIconColor = Qt::white, QWidget *parent = nullptr);

    static Avatar *user(const std::optional<QString> &avatarURL, qreal size, QWidget *parent = nullptr);
    static Avatar *event(const Event &event, qreal size, QWidget *parent = nullptr);

    void setAvatarURL(const std::optional<QString> &avatarURL);
    void setFallbackIcon(const QString &fallbackIcon);
    QString fallbackIcon() const { return m_fallbackIcon; }
    // The address that would be loaded: present, parses, and https.
    std::optional<QUrl> loadableURL() const { return m_url; }
    bool showsPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override;

    // The fallback circle, for widgets that draw an avatar themselves.
    static void paintFallback(QPainter &p, const QRectF &frame, const QString &icon, const QColor &background,
                              const QColor &iconColor);
    // The picture filling the circle in `frame`, or the fallback when the picture is null.
    static void paint(QPainter &p, const QRectF &frame, const QImage &picture, const QString &fallbackIcon,
                      const QColor &background, const QColor &iconColor);
    // The address as a loadable URL: present, parses, and https.
    static std::optional<QUrl> httpsURL(const std::optional<QString> &text);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    std::optional<QUrl> m_url;
    QString m_fallbackIcon;
    qreal m_size;
    QColor m_background;
    QColor m_iconColor;
    QImage m_picture;
    QMetaObject::Connection m_waiting;
};

// Who raised an escalation: the user's avatar, a workflow or alert tile, or a symbol avatar for
// a live call or anything else.
class EscalationSourceAvatar : public LookAware<QWidget> {
    Q_OBJECT
public:
    enum class Badge { user, workflowTile, alertTile, liveCall, other };
    static Badge badgeFor(const Escalation &escalation);

    explicit EscalationSourceAvatar(const Escalation &escalation, qreal size = 24, QWidget *parent = nullptr);
    void setEscalation(const Escalation &escalation);
    Badge badge() const { return m_badge; }

    QSize sizeHint() const override;
    // Tile colours by look.
    QColor tileFill() const;
    QColor tileIconColor() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_size;
    Badge m_badge = Badge::other;
    Avatar *m_avatar = nullptr;
};

} // namespace quellix
