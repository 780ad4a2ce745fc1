/*
 * Measures and paints by hand the sign-in rows, the version footer and the divider that the
 * settings menus are built from. The two sign-in rows store nothing about the sign-in: a click
 * goes to the manager through toggleReauthentication(), the manager's signals call follow(), and
 * painting asks the manager again for the title and slug. Both rows share one placement function,
 * so size hints, painting and the reported rectangles have to use the same font and spacing. The
 * footer keeps a flag of its own, which a click sets and a timer clears.
 */
#include "settings/SettingsRows.h"

#include "account/AuthManager.h"
#include "design/IconButtons.h"
#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Typography.h"
#include "views/Spinner.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace quellix {

namespace {

// Side of the square that the icon and the spinner share in both rows. The text starts after it in
// either state, so the title keeps its left edge when the two swap.
constexpr qreal kIconSize = 16;

const QString kReauthenticate = QStringLiteral("Re-authenticate");
const QString kCancel = QStringLiteral("Cancel re-authentication");

// A null manager counts as no sign-in running, so a row without one shows the idle title and icon.
bool isAuthenticating(const AuthManager *auth)
{
    return auth && auth->isAuthenticating();
}

// Gives no slug while a sign-in runs, even if the manager still holds one, which leaves the whole
// text area to the cancel title.
std::optional<QString> slugOf(const AuthManager *auth)
{
    if (!auth || auth->isAuthenticating())
        return std::nullopt;
    return auth->organisationSlug();
}

// A spinner at half its size, centred in the 16-point frame at `frame`'s top-left.
Spinner *makeSpinner(const QColor &color, QWidget *parent)
{
    auto *spinner = new Spinner(color, parent);
    spinner->setFixedSize(13, 13);
    // Hidden explicitly, since Qt would otherwise show the child along with its row. follow()
    // turns it on, and each row's resizeEvent() gives it its place.
    spinner->hide();
    return spinner;
}

// The title and the organisation's slug in a row's content, from `left` to `right`: the title
// keeps its whole width (a long slug never hides it); the slug takes what is left, cut at its
// end, down to nothing.
struct TitleAndSlug {
    QRectF title;
    QRectF slug;
    QString shownSlug;
};

// With left 40, right 300, spacing 12 and a title 100 wide, the room is 300 - 140 - 12 = 148. A
// slug 60 wide fits: it spans 240 to 300 and the title's rectangle ends at 228. A slug 200 wide is
// elided and given 148: it starts at 152 and the title's rectangle ends at 140, exactly the
// title's own width.
TitleAndSlug placeTitleAndSlug(const QFont &font, const QString &title, const std::optional<QString> &slug, qreal left,
                               qreal right, qreal height, qreal spacing)
{
    TitleAndSlug placed;
    qreal titleRight = right;
    if (slug) {
        // Clamped to 0 because a title wider than the row would make the difference negative.
        const qreal room = std::max<qreal>(0, right - (left + Painting::textWidth(font, title)) - spacing);
        const qreal full = Painting::textWidth(font, *slug);
        // Half a point of tolerance keeps small rounding differences from cutting a slug that just
        // fits; the width below is still capped at the room.
        placed.shownSlug = full <= room + 0.5 ? *slug : QFontMetricsF(font).elidedText(*slug, Qt::ElideRight, room);
        const qreal w = placed.shownSlug.isEmpty() ? 0 : std::min(full, room);
        placed.slug = QRectF(right - w, 0, w, height);
        // A slug of no width takes no spacing either, so the title then runs to the right edge.
        if (w > 0)
            titleRight = right - w - spacing;
    }
    placed.title = QRectF(left, 0, std::max<qreal>(0, titleRight - left), height);
    return placed;
}

// Passing the row as context ends both connections when it is destroyed, so `follow`, which
// captures the row, cannot run after that.
void connectAuth(QObject *row, AuthManager *auth, const std::function<void()> &follow)
{
    if (!auth)
        return;
    QObject::connect(auth, &AuthManager::isAuthenticatingChanged, row, follow);
    QObject::connect(auth, &AuthManager::organisationSlugChanged, row, follow);
}

} // namespace

// Decides from the manager's state at the moment of the click, not from the title on screen. Both
// rows pass a QPointer, which turns null once the manager is destroyed, hence the check.
void toggleReauthentication(AuthManager *authManager)
{
    if (!authManager)
        return;
    if (authManager->isAuthenticating())
        authManager->cancelAuthentication();
    else
        authManager->reauthenticate();
}

// ---- AuthenticateRow -------------------------------------------------------------------------

namespace {
// The text starts at 12 + 16 + 12 = 40. The size hint, the spinner's place, the painting and the
// reported rectangles rely on these same values.
constexpr qreal kPadV = 8;
constexpr qreal kPadH = 12;
constexpr qreal kSpacing = 12;
} // namespace

// follow() comes last: it reads the manager and touches the spinner, both set in the initialiser
// list, and brings the row up to date without waiting for a first signal.
AuthenticateRow::AuthenticateRow(AuthManager *authManager, QWidget *parent)
    : HoverRow<QAbstractButton>(parent), m_auth(authManager),
      m_spinner(makeSpinner(Tokens::color(ColorToken::contentSecondary), this))
{
    setObjectName(QStringLiteral("authenticateRow"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { toggleReauthentication(m_auth); });
    connectAuth(this, authManager, [this] { follow(); });
    follow();
}

QString AuthenticateRow::title() const
{
    return isAuthenticating(m_auth) ? kCancel : kReauthenticate;
}

std::optional<QString> AuthenticateRow::trailingText() const
{
    return slugOf(m_auth);
}

bool AuthenticateRow::showsSpinner() const
{
    return isAuthenticating(m_auth);
}

// The title is painted rather than set as the button's text, so the accessible name has to be kept
// in step here. updateGeometry() is needed because the title and the slug both enter sizeHint().
void AuthenticateRow::follow()
{
    setAccessibleName(title());
    m_spinner->setVisible(showsSpinner());
    updateGeometry();
    update();
}

// Leaves room for the uncut slug: the width is 52 + title, plus 12 + slug when there is one, and
// at that width placeTitleAndSlug() finds the slug's full width as room. A text line of 16 gives a
// height of 32.
QSize AuthenticateRow::sizeHint() const
{
    const QFont font = interFont(13, FontWeight::regular);
    qreal width = kPadH + kIconSize + kSpacing + Painting::textWidth(font, title()) + kPadH;
    if (const auto slug = trailingText())
        width += kSpacing + Painting::textWidth(font, *slug);
    const qreal content = std::max<qreal>(kIconSize, Painting::lineHeight(font));
    return {int(std::ceil(width)), int(std::ceil(content + 2 * kPadV))};
}

void AuthenticateRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // In a row 32 high the frame is centred on (20, 16), so a spinner 13 wide would start at
    // (13.5, 9.5) and is rounded to the whole point (14, 10).
    const QRectF frame(kPadH, (height() - kIconSize) / 2, kIconSize, kIconSize);
    m_spinner->move(QPointF(frame.center().x() - m_spinner->width() / 2.0, frame.center().y() - m_spinner->height() / 2.0)
                        .toPoint());
}

void AuthenticateRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered())
        Painting::paintHoverVeil(p, rect(), 10);
    // The spinner is a child widget in the same frame, so the icon is left out while it shows.
    if (!showsSpinner())
        AdaptiveIcon::paint(p, QRectF(kPadH, (height() - kIconSize) / 2, kIconSize, kIconSize), QStringLiteral("user"),
                            false, Tokens::color(ColorToken::contentSecondary));
    const QFont font = interFont(13, FontWeight::regular);
    if (const QString slug = shownSlug(); !slug.isEmpty())
        Painting::drawTextLine(p, slugRect(), font, Tokens::color(ColorToken::contentTertiary), slug, Qt::AlignLeft, false);
    Painting::drawTextLine(p, titleRect(), font, Tokens::color(ColorToken::contentPrimary), title());
}

// Placed afresh on each call, like slugRect() and shownSlug(), so the answer follows the present
// width and sign-in state. The three must pass the same arguments, or title and slug would come
// from different placements.
QRectF AuthenticateRow::titleRect() const
{
    return placeTitleAndSlug(interFont(13, FontWeight::regular), title(), trailingText(), kPadH + kIconSize + kSpacing,
                             width() - kPadH, height(), kSpacing)
        .title;
}

QRectF AuthenticateRow::slugRect() const
{
    return placeTitleAndSlug(interFont(13, FontWeight::regular), title(), trailingText(), kPadH + kIconSize + kSpacing,
                             width() - kPadH, height(), kSpacing)
        .slug;
}

QString AuthenticateRow::shownSlug() const
{
    return placeTitleAndSlug(interFont(13, FontWeight::regular), title(), trailingText(), kPadH + kIconSize + kSpacing,
                             width() - kPadH, height(), kSpacing)
        .shownSlug;
}





// ---- NativeAuthenticateRow -------------------------------------------------------------------

namespace {
constexpr qreal kNativeSpacing = 8;
constexpr qreal kNativePadH = 12; // MenuHighlightRow's own padding
constexpr qreal kNativePadV = 4;
} // namespace

NativeAuthenticateRow::NativeAuthenticateRow(AuthManager *authManager, QWidget *parent)
    : MenuHighlightRow(8, parent), m_auth(authManager),
      m_spinner(makeSpinner(Tokens::native(NativeColor::secondaryLabel, palette()), this))
{
    setObjectName(QStringLiteral("nativeAuthenticateRow"));
    // The lambda looks at m_auth when it runs, so a manager destroyed in the meantime makes the
    // click do nothing.
    setAction([this] { toggleReauthentication(m_auth); });
    connectAuth(this, authManager, [this] { follow(); });
    follow();
}

QString NativeAuthenticateRow::title() const
{
    return isAuthenticating(m_auth) ? kCancel : kReauthenticate;
}

std::optional<QString> NativeAuthenticateRow::trailingText() const
{
    return slugOf(m_auth);
}

bool NativeAuthenticateRow::showsSpinner() const
{
    return isAuthenticating(m_auth);
}

void NativeAuthenticateRow::follow()
{
    setAccessibleName(title());
    m_spinner->setVisible(showsSpinner());
    updateGeometry();
    update();
}

// The width is 48 + title, plus 8 + slug when there is one; a text line of 16 gives a height of
// 24.
QSize NativeAuthenticateRow::sizeHint() const
{
    const QFont font = sfFont(13, FontWeight::regular);
    qreal width = 2 * kNativePadH + kIconSize + kNativeSpacing + Painting::textWidth(font, title());
    if (const auto slug = trailingText())
        width += kNativeSpacing + Painting::textWidth(font, *slug);
    const qreal h = std::max<qreal>(kIconSize, Painting::lineHeight(font)) + 2 * kNativePadV;
    return {int(std::ceil(width)), int(std::ceil(h))};
}

void NativeAuthenticateRow::resizeEvent(QResizeEvent *event)
{
    MenuHighlightRow::resizeEvent(event);
    // Uses kNativePadH where paintContent() uses the content area's left edge for the icon. The
    // two must agree, or the picture would jump sideways when a sign-in starts.
    const QRectF frame(kNativePadH, (height() - kIconSize) / 2, kIconSize, kIconSize);
    m_spinner->move(QPointF(frame.center().x() - m_spinner->width() / 2.0, frame.center().y() - m_spinner->height() / 2.0)
                        .toPoint());
}

void NativeAuthenticateRow::paintContent(QPainter &p, const QRectF &r, bool hovered)
{
    const QFont font = sfFont(13, FontWeight::regular);
    const QColor text = hovered ? Tokens::white() : Tokens::native(NativeColor::label, palette());
    if (!showsSpinner())
        AdaptiveIcon::paint(p, QRectF(r.left(), r.center().y() - kIconSize / 2, kIconSize, kIconSize),
                            QStringLiteral("user"), false,
                            hovered ? Tokens::white() : Tokens::native(NativeColor::secondaryLabel, palette()));
    // placeTitleAndSlug() counts from a top of 0, so both rectangles are moved down by r.top()
    // when drawn; left and right are already in the row's coordinates.
    const TitleAndSlug placed = placeTitleAndSlug(font, title(), trailingText(), r.left() + kIconSize + kNativeSpacing,
                                                  r.right(), r.height(), kNativeSpacing);
    if (!placed.shownSlug.isEmpty())
        Painting::drawTextLine(p, placed.slug.translated(0, r.top()), font,
                               hovered ? Tokens::white(0.7) : Tokens::native(NativeColor::tertiaryLabel, palette()),
                               placed.shownSlug, Qt::AlignLeft, false);
    Painting::drawTextLine(p, placed.title.translated(0, r.top()), font, text, title());
}

// Works from contentRect() with the font and spacing of paintContent(), so a change to either has
// to be made in both, and in shownSlug().
QRectF NativeAuthenticateRow::titleRect() const
{
    const QRectF r = contentRect();
    return placeTitleAndSlug(sfFont(13, FontWeight::regular), title(), trailingText(), r.left() + kIconSize + kNativeSpacing,
                             r.right(), r.height(), kNativeSpacing)
        .title.translated(0, r.top());
}

QString NativeAuthenticateRow::shownSlug() const
{
    const QRectF r = contentRect();
    return placeTitleAndSlug(sfFont(13, FontWeight::regular), title(), trailingText(), r.left() + kIconSize + kNativeSpacing,
                             r.right(), r.height(), kNativeSpacing)
        .shownSlug;
}

// ---- VersionFooterView -----------------------------------------------------------------------

VersionFooterView::VersionFooterView(bool native, std::shared_ptr<TimerSource> timers, QWidget *parent)
    : QAbstractButton(parent), m_native(native), m_timers(std::move(timers)), m_version(appVersion())
{
    setObjectName(QStringLiteral("versionFooter"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The accessible name stays the version even while "Copied!" is shown.
    setAccessibleName(versionText());
    connect(this, &QAbstractButton::clicked, this, &VersionFooterView::copyVersionToClipboard);
}

QString VersionFooterView::appVersion()
{
    const QString running = QCoreApplication::applicationVersion();
    return running.isEmpty() ? QStringLiteral("dev") : running;
}

void VersionFooterView::setVersion(const QString &version)
{
    m_version = version;
    setAccessibleName(versionText());
    updateGeometry();
    update();
}

// Hides QWidget::font(), so the measuring and the painting in this class both use this font.
QFont VersionFooterView::font() const
{
    return m_native ? sfFont(11, FontWeight::regular) : interFont(12, FontWeight::regular);
}

// Takes the wider of the two texts, so switching to "Copied!" and back needs a repaint but no new
// layout. A line of 15 gives 4 + 15 + 8 = 27 in the custom look and 23 in the native one.
QSize VersionFooterView::sizeHint() const
{
    const qreal bottom = m_native ? 4 : 8;
    const qreal w = std::max(Painting::textWidth(font(), versionText()), Painting::textWidth(font(), QStringLiteral("Copied!")));
    return {int(std::ceil(w)), int(std::ceil(4 + Painting::lineHeight(font()) + bottom))};
}

void VersionFooterView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Must match the bottom padding in sizeHint(), or the text line would be squeezed or sit off
    // its place.
    const qreal bottom = m_native ? 4 : 8;
    const QColor color = m_native ? Tokens::native(NativeColor::tertiaryLabel, palette())
                                  : Tokens::color(ColorToken::contentTertiary);
    Painting::drawTextLine(p, QRectF(0, 4, width(), height() - 4 - bottom), font(), color, text(), Qt::AlignHCenter);
}

void VersionFooterView::copyVersionToClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(versionText());
    m_showCopied = true;
    update();
    QPointer<VersionFooterView> self(this);
    // The callback may come after the footer is gone, hence the guarded pointer. With clicks at 0
    // and 1.5 s, the first timer brings the version back at 2 s, half a second after the second
    // click.
    m_timers->singleShot(kCopiedDuration, [self] {
        if (!self)
            return;
        self->m_showCopied = false;
        self->update();
    });
}

// ---- SettingsSeparator -----------------------------------------------------------------------

SettingsSeparator::SettingsSeparator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsSeparator"));
    // 8 above, 1 for the line and 8 below.
    setFixedHeight(17);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsSeparator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor line = Tokens::color(ColorToken::strokePrimary);
    // Scales the colour's own alpha instead of replacing it: 0.2 becomes 0.1.
    line.setAlphaF(line.alphaF() * 0.5f);
    // At a width of 490 the line is 466 long; below 24 it is clamped to nothing.
    p.fillRect(QRectF(12, 8, std::max(0, width() - 24), 1), line);
}

} // namespace quellix
