/*
 * Draws one agent row and runs its install or uninstall as a coroutine. A click reaches runAction,
 * which enters the working phase and starts perform; perform awaits the action and then a minimum
 * delay, and finish turns the result into the next phase. Style, label, colours, subtitle and
 * accessible name are computed on demand from the phase, the installed flag and the presence of an
 * uninstall action. Phase changes go through setPhase, which records the look on screen and eases
 * away from it, while refresh pushes each step to the subtitle and the button.
 */
#include "integrations-ui/IntegrationOptionCard.h"

#include "base/Constants.h"
#include "design/ActivitySpinner.h"
#include "design/HoverButton.h"
#include "design/IconLibrary.h"
#include "design/Motion.h"
#include "design/Painting.h"
#include "design/StyledLabel.h"
#include "design/TimerDelay.h"
#include "design/Tokens.h"
#include "design/WindowFrame.h"
#include "design/Typography.h"

#include <QAbstractButton>
#include <QPainter>

#include <algorithm>

namespace quellix {

namespace {

constexpr int kPadding = 12;
constexpr int kIconTile = 40;
constexpr QSize kButtonSize{80, 24};

// Multiplies the token's own alpha instead of replacing it, so a token at alpha 0.5 with opacity
// 0.85 gives 0.425.
QColor light(ColorToken token, qreal opacity = 1)
{
    QColor c = Tokens::color(token, ColorScheme::light);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

// Only differences between two readings mean anything. A wall clock could jump during an install
// and stretch or cut the spinner's minimum time.
std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

// The 80 x 24 action button: drawn in the card's style, a spinner while the card works.
class IntegrationOptionCard::ActionButton final : public HoverButton {
public:
    ActionButton(IntegrationOptionCard *card, std::shared_ptr<TimerSource> timers)
        : HoverButton(card), m_card(card),
          m_spinner(new ActivitySpinner(Qt::white, 10, this, std::move(timers)))
    {
        setObjectName(QStringLiteral("integrationActionButton"));
        WindowFrame::setFocusRadius(this, 6);
        setFixedSize(kButtonSize);
        // Centres the 10 px spinner in the 80 x 24 button, at (35, 7).
        m_spinner->move((kButtonSize.width() - 10) / 2, (kButtonSize.height() - 10) / 2);
        m_spinner->hide();
    }
    // Pulls everything from the card, so the card must have its new phase and progress set before
    // calling this.
    void refresh()
    {
        const bool working = m_card->isWorking();
        // Light on the dark fill, dark on a clear one; it eases in with the phase.
        const QColor ink = m_card->usesDarkFill() ? light(ColorToken::contentInvert) : light(ColorToken::contentPrimary);
        m_spinner->setColor(Painting::withOpacity(ink, working ? m_card->phaseProgress() : 1));
        m_spinner->setVisible(working);
        // Blocks further clicks while an action runs; runAction has its own check because it can
        // also be called directly.
        setEnabled(!working);
        setAccessibleName(m_card->accessibilityLabel());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset is half the 0.5 border, which keeps the whole stroke inside the widget instead
        // of clipping its outer half.
        const QRectF face = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        const Look look = m_card->drawnLook(isHovered());
        const double t = m_card->phaseProgress();
        const Look target = m_card->targetLook(isHovered());
        // The shadow belongs to dark fills and cross-fades with them. From dark to clear at t =
        // 0.25 it is 0.75; from dark to dark the two parts add up to 1, so it holds steady.
        const double shadow = (m_card->m_fromLook.darkFill ? 1 - t : 0) + (target.darkFill ? t : 0);
        if (shadow > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(Painting::withOpacity(Constants::Onboarding::buttonShadowColor(), std::min(1.0, shadow)));
            p.drawPath(Painting::roundedRect(face.translated(0, 1), 6));
        }
        p.setPen(look.border.alpha() > 0 ? QPen(look.border, 0.5) : QPen(Qt::NoPen));
        p.setBrush(look.background);
        p.drawPath(Painting::roundedRect(face, 6));
        // The old label fades out while the new one fades in.
        const QFont font = interFont(14, FontWeight::medium);
        const Look &from = m_card->m_fromLook;
        // An unchanged label is skipped here and drawn once at full strength below; two half-faded
        // copies would make it dim in mid-ease. An empty label stands for the spinner, so going to
        // work only fades out and coming back only fades in.
        if (t < 1 && !from.label.isEmpty() && from.label != target.label)
            Painting::drawTextLine(p, rect(), font, Painting::withOpacity(look.foreground, 1 - t), from.label,
                                   Qt::AlignHCenter, false);
        if (!target.label.isEmpty())
            Painting::drawTextLine(p, rect(), font,
                                   from.label == target.label ? look.foreground : Painting::withOpacity(look.foreground, t),
                                   target.label, Qt::AlignHCenter, false);
    }
private:
    IntegrationOptionCard *m_card;
    ActivitySpinner *m_spinner;
};

// The motion is built before the body fills in a missing timer source, so its initialiser makes
// the same fallback. It reads m_options, which must stay declared ahead of m_phaseMotion in the
// class.
IntegrationOptionCard::IntegrationOptionCard(const QString &title, const QString &description, const QString &icon,
                                             bool isInstalled, InstallAction onInstall, UninstallAction onUninstall,
                                             Options options, QWidget *parent)
    : QWidget(parent), m_title(title), m_description(description), m_icon(icon), m_installed(isInstalled),
      m_onInstall(std::move(onInstall)), m_onUninstall(std::move(onUninstall)), m_options(std::move(options)),
      m_phaseMotion(m_options.timers ? m_options.timers : TimerSource::system())
{
    setObjectName(QStringLiteral("integrationCard-") + icon);
    if (!m_options.timers)
        m_options.timers = TimerSource::system();
    // perform calls the clock outside its try block, and calling an empty std::function throws, so
    // an empty one is replaced here.
    if (!m_options.clock)
        m_options.clock = steadyNow;
    m_titleLabel = new StyledLabel(title, interStyle(14, FontWeight::medium, ColorToken::contentPrimary, ColorScheme::light),
                                   StyledLabel::Format::plain, Qt::AlignLeft, this);
    m_titleLabel->setLineLimits(1, 1);
    m_subtitle = new StyledLabel(description,
                                 interStyle(12, FontWeight::regular, ColorToken::contentSecondary, ColorScheme::light),
                                 StyledLabel::Format::plain, Qt::AlignLeft, this);
    m_subtitle->setObjectName(QStringLiteral("integrationCardSubtitle"));
    m_subtitle->setLineLimits(2, 2);
    m_button = new ActionButton(this, m_options.timers);
    connect(m_button, &QAbstractButton::clicked, this, &IntegrationOptionCard::runAction);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Progress starts at 1, so nothing eases at first; this only gives the starting look defined
    // values. refresh uses both the subtitle and the button and has to come after they are
    // created.
    m_fromLook = targetLook(false);
    refresh();
}

IntegrationOptionCard::~IntegrationOptionCard() = default;

// Defined here because the conversion to QAbstractButton needs the complete ActionButton class,
// which the header only declares.
QAbstractButton *IntegrationOptionCard::actionButton() const
{
    return m_button;
}

// Leaves the phase alone. While an action runs the button keeps the style it started with, and the
// new flag shows in the button once the phase leaves working.
void IntegrationOptionCard::setInstalled(bool installed)
{
    if (installed == m_installed)
        return;
    m_installed = installed;
    refresh();
}

// While an error message holds the subtitle, the new text is only stored; it appears when the
// phase next becomes idle or working.
void IntegrationOptionCard::setDescription(const QString &description)
{
    if (description == m_description)
        return;
    m_description = description;
    refresh();
}

// The order of the tests is the rule. A running action keeps its starting style even if the
// installed flag flips meanwhile, and an available uninstall outranks a failed install. A failed
// removal is not an error style: with the integration still installed and an uninstall action
// present, the button says "Uninstall" again.
IntegrationOptionCard::ActionStyle IntegrationOptionCard::actionStyleFor(const Phase &phase, bool showUninstall,
                                                                         bool isInstalled)
{
    if (phase.kind == Phase::Kind::working)
        return phase.style;
    if (showUninstall)
        return ActionStyle::destructive;
    // "Try again" installs; after a failed removal the button offers what the state offers.
    if (phase.kind == Phase::Kind::failed || phase.kind == Phase::Kind::cliTooOld)
        return ActionStyle::error;
    if (isInstalled)
        return ActionStyle::ghost;
    return ActionStyle::primary;
}

QString IntegrationOptionCard::labelFor(ActionStyle style)
{
    switch (style) {
    case ActionStyle::primary: return QStringLiteral("Install");
    case ActionStyle::ghost: return QStringLiteral("Reinstall");
    case ActionStyle::destructive: return QStringLiteral("Uninstall");
    case ActionStyle::error: return QStringLiteral("Try again");
    }
    return QStringLiteral("Install");
}

bool IntegrationOptionCard::usesOwnColours(const QString &icon)
{
    return icon == QLatin1String("claude-code");
}

// Idle and working both show the description, so an error message disappears as soon as a retry
// starts.
QString IntegrationOptionCard::subtitle() const
{
    switch (m_phase.kind) {
    case Phase::Kind::cliTooOld:
        return QStringLiteral("Your ") + m_title + QStringLiteral(" version is out of date. Please update it and try again");
    case Phase::Kind::failed: return QStringLiteral("Installation failed");
    case Phase::Kind::removalFailed:
        return QStringLiteral("Uninstall failed. Check the Quellix Desktop log for details");
    default: return m_description;
    }
}

// The button has no visible label while the spinner shows, so this name is what tells assistive
// technology which action is running. Any working style other than destructive, a retry included,
// is announced as installing.
QString IntegrationOptionCard::accessibilityLabel() const
{
    switch (m_phase.kind) {
    case Phase::Kind::idle: return actionLabel() + QLatin1Char(' ') + m_title;
    case Phase::Kind::failed: return m_title + QStringLiteral(" installation failed. Try again");
    case Phase::Kind::removalFailed:
        return m_title + QStringLiteral(" uninstall failed. ") + actionLabel() + QLatin1Char(' ') + m_title;
    case Phase::Kind::cliTooOld:
        return QStringLiteral("Your ") + m_title + QStringLiteral(" version is out of date. Please update it and try again");
    case Phase::Kind::working:
        return (m_phase.style == ActionStyle::destructive ? QStringLiteral("Uninstalling ")
                                                          : QStringLiteral("Installing ")) +
               m_title;
    }
    return m_title;
}

// While working this follows the style the action started with, so the fill stays put beneath the
// spinner.
bool IntegrationOptionCard::usesDarkFill() const
{
    const ActionStyle style = actionStyle();
    return style == ActionStyle::primary || style == ActionStyle::error;
}

QColor IntegrationOptionCard::actionForeground(bool hovered) const
{
    switch (actionStyle()) {
    case ActionStyle::primary:
    case ActionStyle::error: return light(ColorToken::contentInvert);
    case ActionStyle::ghost: return light(ColorToken::contentSecondary);
    case ActionStyle::destructive:
        // The deeper red in both states (the border marks the hover): the brand orange-red
        // reads at only 3.4:1 on the card.
        return light(ColorToken::contentDestroySecondary);
    }
    return light(ColorToken::contentInvert);
}

QColor IntegrationOptionCard::actionBackground(bool hovered) const
{
    if (usesDarkFill())
        return light(ColorToken::surfaceInvert, hovered ? 0.85 : 1.0);
    return Qt::transparent;
}

// A fully transparent border makes the button paint without a pen, so only the uninstall style
// gets an outline.
QColor IntegrationOptionCard::actionBorder(bool hovered) const
{
    if (actionStyle() == ActionStyle::destructive)
        return light(hovered ? ColorToken::strokeDestroyTertiary : ColorToken::strokeDestroySecondary);
    return Qt::transparent;
}

// The uninstall choice is fixed before the phase changes, because setInstalled may flip the answer
// during the run and finish must know which action ran. actionStyle() is likewise evaluated before
// setPhase stores the working phase. The returned task can be dropped: a QCoro task starts at once
// and runs on without its handle.
void IntegrationOptionCard::runAction()
{
    if (isWorking())
        return;
    const bool uninstall = showUninstall();
    setPhase(Phase::working(actionStyle()));
    perform(QPointer<IntegrationOptionCard>(this), uninstall, m_onInstall, m_onUninstall, m_options.timers,
            m_options.clock);
}

// Static, with every argument taken by value, because the card may be deleted while an action is
// awaited; the coroutine frame then still owns all it needs. With no action to call, the initial
// values stand and the card returns to idle after the delay.
QCoro::Task<> IntegrationOptionCard::perform(QPointer<IntegrationOptionCard> self, bool uninstall, InstallAction install,
                                             UninstallAction uninstallAction, std::shared_ptr<TimerSource> timers,
                                             Clock clock)
{
    const std::chrono::milliseconds start = clock();
    InstallOutcome outcome = InstallOutcome::installed;
    bool removed = true;
    try {
        if (uninstall && uninstallAction) {
            // A lambda coroutine reads its captures through its function object, so the copy held
            // in this frame must live until the await ends.
            QCoro::Task<bool> removal = uninstallAction();
            removed = co_await removal;
        } else if (install) {
            QCoro::Task<InstallOutcome> installation = install();
            outcome = co_await installation;
        }
    } catch (...) {
        // The actions report outcomes; anything thrown anyway is a failure.
        outcome = InstallOutcome::failed;
        removed = false;
    }
    // Waits out what is left of the 400 ms: an action that took 150 ms leaves 250, and one that
    // took 900 ms has already passed the minimum.
    TimerDelay floor{timers, minimumProgress - (clock() - start)};
    co_await floor;
    // The pointer is null if the card was destroyed during either await, and the result is then
    // discarded.
    if (self)
        self->finish(outcome, uninstall, removed);
}

// Only the result belonging to the action that ran is looked at. The installed flag is not
// touched: after a successful install the button offers "Install" again until the owner calls
// setInstalled(true).
void IntegrationOptionCard::finish(InstallOutcome outcome, bool wasUninstall, bool removed)
{
    if (wasUninstall)
        setPhase(removed ? Phase::idle() : Phase::removalFailed());
    else if (outcome == InstallOutcome::cliTooOld)
        setPhase(Phase::cliTooOld());
    else if (outcome == InstallOutcome::failed)
        setPhase(Phase::failed());
    else
        setPhase(Phase::idle());
}

void IntegrationOptionCard::setPhase(Phase phase)
{
    // The look on screen now (possibly mid-ease) is where the next ease starts.
    const bool hovered = m_button->isHovered();
    // Must come before the phase and progress are overwritten, since drawnLook computes from both.
    // A change arriving at t = 0.4 starts from that 40 % blend, so the colours don't jump.
    m_fromLook = drawnLook(hovered);
    m_phase = phase;
    m_phaseProgress = 0;
    const QPointer<IntegrationOptionCard> self(this);
    const Motion motion = Motion::quickEaseInOut();
    // The weak pointer lets a late frame do nothing once the card is gone. The subtitle, spinner
    // and enabled state are updated by the refresh in this callback.
    m_phaseMotion.start(motion.duration, motion.curve, [self](double t) {
        if (!self)
            return;
        // The value weights colour mixes and opacities, so a curve that overshoots must not take
        // it outside 0 to 1.
        self->m_phaseProgress = std::clamp(t, 0.0, 1.0);
        self->refresh();
    });
}

IntegrationOptionCard::Look IntegrationOptionCard::targetLook(bool hovered) const
{
    Look look;
    look.background = actionBackground(hovered);
    look.foreground = actionForeground(hovered);
    look.border = actionBorder(hovered);
    look.subtitle = light(showsError() ? ColorToken::contentDestroy : ColorToken::contentSecondary);
    look.label = isWorking() ? QString() : actionLabel();
    look.darkFill = usesDarkFill();
    return look;
}

// Blends only the four colours; at t = 0.25 they are a quarter of the way to the new look. The
// label and darkFill are already the target's, and the button cross-fades those itself against
// m_fromLook.
IntegrationOptionCard::Look IntegrationOptionCard::drawnLook(bool hovered) const
{
    Look look = targetLook(hovered);
    const double t = m_phaseProgress;
    if (t >= 1)
        return look;
    look.background = Painting::mix(m_fromLook.background, look.background, t);
    look.foreground = Painting::mix(m_fromLook.foreground, look.foreground, t);
    look.border = Painting::mix(m_fromLook.border, look.border, t);
    look.subtitle = Painting::mix(m_fromLook.subtitle, look.subtitle, t);
    return look;
}

// Runs on every animation frame as well as on state changes. The subtitle's words switch at once
// while its colour eases.
void IntegrationOptionCard::refresh()
{
    m_subtitle->setText(subtitle());
    m_subtitle->setColor(drawnLook(m_button->isHovered()).subtitle);
    m_button->refresh();
    update();
}

// Uses the same text width that layoutChildren gives a 400 px card: 400 - 24 - 40 - 80 - 24 = 232.
// The two sums must change together or the hinted height won't fit the wrapped text. The height is
// at least 24 + 40 = 64.
QSize IntegrationOptionCard::sizeHint() const
{
    const int textWidth = 400 - 2 * kPadding - kIconTile - kButtonSize.width() - 2 * kPadding;
    const int text = m_titleLabel->heightForWidth(textWidth) + m_subtitle->heightForWidth(textWidth);
    return {400, 2 * kPadding + std::max(kIconTile, text)};
}

void IntegrationOptionCard::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void IntegrationOptionCard::layoutChildren()
{
    const int textLeft = kPadding + kIconTile + kPadding;
    const int buttonLeft = width() - kPadding - kButtonSize.width();
    // The fixed parts take 168 px, so a narrower card would give a negative width without the
    // clamp.
    const int textWidth = std::max(0, buttonLeft - kPadding - textLeft);
    const int titleHeight = m_titleLabel->heightForWidth(textWidth);
    const int subtitleHeight = m_subtitle->heightForWidth(textWidth);
    const int textTop = (height() - titleHeight - subtitleHeight) / 2;
    m_titleLabel->setGeometry(textLeft, textTop, textWidth, titleHeight);
    m_subtitle->setGeometry(textLeft, textTop + titleHeight, textWidth, subtitleHeight);
    m_button->move(buttonLeft, (height() - kButtonSize.height()) / 2);
}

void IntegrationOptionCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(light(ColorToken::strokePrimary), 0.5));
    p.setBrush(Qt::white);
    p.drawPath(Painting::roundedRect(card, 12));
    // Dividing by 2.0 keeps the half pixel when the height is odd. The tile reuses the card's pen
    // and white brush.
    const QRectF tile(kPadding, (height() - kIconTile) / 2.0, kIconTile, kIconTile);
    p.drawPath(Painting::roundedRect(tile, 8));
    const QColor tint = usesOwnColours(m_icon) ? light(ColorToken::alarmalade) : light(ColorToken::contentPrimary);
    IconLibrary::paint(p, QRectF(tile.center().x() - 10, tile.center().y() - 10, 20, 20), m_icon, tint);
}

} // namespace quellix
