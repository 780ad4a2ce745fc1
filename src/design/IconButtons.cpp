/*
 * Draws tinted icons and the small square header buttons built around them, and opens an
 * incident's chat channel or dashboard page. A click runs whatever action is stored at that
 * moment, so the link buttons construct their base with an empty action and then install their own
 * open(). Hover state is kept per button and only picks the veil and, in IconButton, the colour at
 * the next paint. Links go through parsesAsUrl before they choose a button or are opened, and
 * every drawing ends in IconLibrary.
 */
#include "design/IconButtons.h"

#include "base/AnalyticsEvents.h"
#include "base/Constants.h"
#include "base/LoggerFactory.h"
#include "base/SafeURL.h"
#include "design/IconLibrary.h"
#include "design/Painting.h"
#include "design/Tooltip.h"

#include <QPainter>
#include <QUrl>

namespace quellix {

// Strict mode rejects malformed text instead of repairing it, so a link with a raw space fails.
// Only the syntax is judged: a bare word such as "abc" passes as a relative URL, and the scheme is
// not looked at.
bool parsesAsUrl(const QString &text)
{
    if (text.isEmpty())
        return false;
    return QUrl(text, QUrl::StrictMode).isValid();
}

// ---- AdaptiveIcon -----------------------------------------------------------------------

AdaptiveIcon::AdaptiveIcon(const QString &name, bool isSystemImage, qreal size, QColor color, QWidget *parent)
    : QWidget(parent), m_name(name), m_system(isSystemImage), m_size(size), m_color(color)
{
    // Mouse events pass through to the widget below, so an icon laid over a button does not take
    // its hover or clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void AdaptiveIcon::setName(const QString &name, bool isSystemImage)
{
    if (name == m_name && isSystemImage == m_system)
        return;
    m_name = name;
    m_system = isSystemImage;
    update();
}

void AdaptiveIcon::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

// The explicit repaint matters when the rounded size stays the same: going from 12.2 to 12.8 keeps
// the widget at 13 x 13, so no resize would trigger one.
void AdaptiveIcon::setIconSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    setFixedSize(sizeHint());
    update();
}

QSize AdaptiveIcon::sizeHint() const
{
    // Widgets have whole-number sizes, so a fraction is rounded up to keep the icon from being
    // clipped: 12.8 gives 13, while painting still uses 12.8.
    const int s = int(std::ceil(m_size));
    return {s, s};
}

void AdaptiveIcon::paint(QPainter &painter, const QRectF &frame, const QString &name, bool isSystemImage,
                         const QColor &color)
{
    // Symbols get a margin and assets fill the frame: in a 16 x 16 frame a symbol is drawn at 12
    // and an asset at up to 16. The result is dropped, so an unknown name simply leaves the frame
    // blank.
    if (isSystemImage)
        IconLibrary::paintSymbol(painter, frame, name, std::min(frame.width(), frame.height()) * 0.75, color);
    else
        IconLibrary::paint(painter, frame, name, color);
}

void AdaptiveIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(0, 0, m_size, m_size), m_name, m_system, m_color);
}

// ---- IconButton -------------------------------------------------------------------------

IconButton::IconButton(const QString &icon, std::function<void()> action, bool isSystemImage,
                       const std::optional<QString> &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_system(isSystemImage), m_action(std::move(action))
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(24, 24);
    setTooltipText(tooltip);
    // The lambda reads m_action at click time, so setAction takes effect without reconnecting, and
    // an empty action makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

// Like pin and unpin, returns a new button that belongs to its parent; without a parent the caller
// has to delete it.
IconButton *IconButton::gear(std::function<void()> action, QWidget *parent)
{
    return new IconButton(QStringLiteral("cog"), std::move(action), false, QStringLiteral("Open settings"), parent);
}

IconButton *IconButton::pin(std::function<void()> action, QWidget *parent)
{
    return new IconButton(QStringLiteral("pin"), std::move(action), false, QStringLiteral("Pin incident"), parent);
}

IconButton *IconButton::unpin(std::function<void()> action, QWidget *parent)
{
    return new IconButton(QStringLiteral("unpin"), std::move(action), false, QStringLiteral("Unpin incident"), parent);
}

void IconButton::setIcon(const QString &icon, bool isSystemImage)
{
    if (icon == m_icon && isSystemImage == m_system)
        return;
    m_icon = icon;
    m_system = isSystemImage;
    update();
}

void IconButton::setTooltipText(const std::optional<QString> &tooltip)
{
    // An empty text counts as no tooltip, which also clears the accessible name. The controller
    // exists exactly while there is a text: it is updated in place, deleted, or attached on first
    // need, so a button never carries two.
    m_tooltip = tooltip && !tooltip->isEmpty() ? tooltip : std::nullopt;
    setAccessibleName(m_tooltip.value_or(QString()));
    if (m_tooltipController && m_tooltip) {
        m_tooltipController->setText(*m_tooltip);
    } else if (m_tooltipController) {
        delete m_tooltipController;
        // Cleared so that a later call attaches a new controller instead of using the deleted one.
        m_tooltipController = nullptr;
    } else if (m_tooltip) {
        m_tooltipController = TooltipController::attach(this, *m_tooltip);
    }
}

QColor IconButton::iconColor() const
{
    return Tokens::color(m_hovered ? ColorToken::contentPrimary : ColorToken::contentSecondary);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_hovered)
        Painting::paintHoverVeil(p, rect(), 8);
    // The 16-point icon plus 4 on each side fills the 24 x 24 button.
    AdaptiveIcon::paint(p, QRectF(4, 4, 16, 16), m_icon, m_system, iconColor());
}

// Only a real change repaints, so repeated enter, leave or hide events cost nothing.
void IconButton::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

void IconButton::enterEvent(QEnterEvent *e)
{
    setHovered(true);
    QAbstractButton::enterEvent(e);
}

void IconButton::leaveEvent(QEvent *e)
{
    setHovered(false);
    QAbstractButton::leaveEvent(e);
}

void IconButton::hideEvent(QHideEvent *e)
{
    // Hiding counts as leaving, so the button does not come back with a stale veil when it is
    // shown again.
    setHovered(false);
    QAbstractButton::hideEvent(e);
}

// ---- BackButton -------------------------------------------------------------------------

BackButton::BackButton(std::function<void()> action, QWidget *parent) : QAbstractButton(parent), m_action(std::move(action))
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(24, 24);
    setAccessibleName(QStringLiteral("Back"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void BackButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_hovered)
        Painting::paintHoverVeil(p, rect(), 8);
    // The 12.8 symbol is centred in the 16 x 16 frame, so it starts at 12 - 6.4 = 5.6 on both
    // axes.
    IconLibrary::paintSymbol(p, QRectF(4, 4, 16, 16), QStringLiteral("chevron.left"), 12.8,
                             Tokens::color(ColorToken::contentPrimary));
}

void BackButton::enterEvent(QEnterEvent *e)
{
    if (!m_hovered) {
        m_hovered = true;
        update();
    }
    QAbstractButton::enterEvent(e);
}

void BackButton::leaveEvent(QEvent *e)
{
    if (m_hovered) {
        m_hovered = false;
        update();
    }
    QAbstractButton::leaveEvent(e);
}

void BackButton::hideEvent(QHideEvent *e)
{
    // No repaint is requested here, since a hidden widget is painted afresh when shown.
    m_hovered = false;
    QAbstractButton::hideEvent(e);
}

// ---- ChannelButton ----------------------------------------------------------------------

ChannelButton::ChannelButton(QWidget *parent) : IconButton(QStringLiteral("slack-greyscale"), {}, false, std::nullopt, parent)
{
    // Starts with kind none, so open() does nothing until setLinks is called. Below, a button with
    // a parent is hidden explicitly, which keeps it hidden when the parent is shown.
    setObjectName(QStringLiteral("channelButton"));
    setAction([this] { open(); });
    if (parent)
        setVisible(false);
}

ChannelButton::Kind ChannelButton::kindFor(const std::optional<QString> &slackURL, const std::optional<QString> &msTeamsURL)
{
    // Slack wins when both links parse. A Slack link that is present but malformed does not block
    // the Teams link.
    if (slackURL && parsesAsUrl(*slackURL))
        return Kind::slack;
    if (msTeamsURL && parsesAsUrl(*msTeamsURL))
        return Kind::teams;
    return Kind::none;
}

void ChannelButton::setLinks(const std::optional<QString> &slackURL, const std::optional<QString> &msTeamsURL,
                             const QString &incidentId)
{
    m_incidentId = incidentId;
    m_kind = kindFor(slackURL, msTeamsURL);
    switch (m_kind) {
    case Kind::slack:
        // The optional can be read without a check because kindFor returns slack only for a link
        // that is set and parses; the same holds for Teams below.
        m_url = QUrl(*slackURL, QUrl::StrictMode);
        setIcon(QStringLiteral("slack-greyscale"), false);
        setTooltipText(QStringLiteral("Open Slack channel"));
        break;
    case Kind::teams:
        m_url = QUrl(*msTeamsURL, QUrl::StrictMode);
        setIcon(QStringLiteral("teams-greyscale"), false);
        setTooltipText(QStringLiteral("Open Teams channel"));
        break;
    case Kind::none:
        // The old icon stays in place, as the next usable link sets its own.
        m_url = QUrl();
        setTooltipText(std::nullopt);
        break;
    }
    // Without links the button is hidden (a button without a parent is never shown by this).
    if (parentWidget())
        setVisible(m_kind != Kind::none);
}

void ChannelButton::open()
{
    switch (m_kind) {
    case Kind::slack:
        SafeURL::openSlackChannel(m_url);
        // Recorded after the open call whatever came of it; the Teams branch records nothing.
        LoggerFactory::logger(QStringLiteral("views")).track(IncidentSlackOpened(m_incidentId));
        break;
    case Kind::teams: SafeURL::openTeamsChannel(m_url); break;
    case Kind::none: break;
    }
}

// ---- DashboardButton --------------------------------------------------------------------

DashboardButton::DashboardButton(const QString &incidentId, QWidget *parent)
    : IconButton(QStringLiteral("globe"), {}, false, QStringLiteral("Open in dashboard"), parent), m_incidentId(incidentId)
{
    setObjectName(QStringLiteral("dashboardButton"));
    // The lambda is stored in this very button, so the captured pointer cannot outlive it.
    setAction([this] { open(); });
}

void DashboardButton::open()
{
    // Built on each click, so an id given later through setIncidentId is the one used.
    const QString address = Constants::URL::incidentDashboardURL(m_incidentId);
    if (parsesAsUrl(address))
        SafeURL::openWeb(QUrl(address, QUrl::StrictMode));
    LoggerFactory::logger(QStringLiteral("views")).track(IncidentDashboardOpened(m_incidentId));
}

} // namespace quellix
