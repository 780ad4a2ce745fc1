/*
 * Keeps one set of child widgets and shows, hides, names and places them for the collapsed or the
 * opened row. The setters store a value and, where the layout depends on it, call apply(), which
 * derives labels, object names and visibility and then has place() move the children. Two
 * animations sit on top: setOpened() glides the elements both layouts share, and setConfig() fades
 * a new title group in over a picture of the old one. Both need the state from before apply(), so
 * frames and picture are taken first.
 */
#include "design/IslandHeaderBar.h"

#include "base/Constants.h"
#include "design/IconButtons.h"
#include "design/IncidentReferenceLabel.h"
#include "design/Ornaments.h"
#include "design/Painting.h"
#include "design/Shimmer.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QPainter>
#include <cmath>
#include <limits>
#include <utility>

namespace quellix {

namespace {

QFont headerFont()
{
    return interFont(12, FontWeight::medium);
}

// Reference text (tappable) and header text: Inter 12 medium, contentTertiary, one line at its
// ideal size.
class HeaderText final : public QAbstractButton {
public:
    HeaderText(bool tappable, QWidget *parent) : QAbstractButton(parent), m_tappable(tappable)
    {
        setFocusPolicy(Qt::NoFocus);
        // Without this the plain text would take the mouse presses itself; with it they go to the
        // bar underneath.
        if (!tappable)
            setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // No layout manager sizes this widget, so a new text has to resize it here; placeTargets()
    // then cuts the width if room is short. An equal text returns early and leaves the current
    // size, perhaps a cut one, alone.
    void setLabel(const QString &text)
    {
        if (text == this->text())
            return;
        setText(text);
        setAccessibleName(text);
        resize(sizeHint());
    }
    QSize sizeHint() const override
    {
        return QSize(int(Painting::textWidth(headerFont(), text())), int(Painting::lineHeight(headerFont())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Cut with an ellipsis when the bar gives it less than its ideal width.
        Painting::drawTextLine(p, rect(), headerFont(), Tokens::color(ColorToken::contentTertiary), text(),
                               Qt::AlignLeft, true);
    }

private:
    bool m_tappable;
};

// The 1 x 16 divider after the incident actions: contentTertiary at 20 %.
class ActionsDivider final : public QWidget {
public:
    explicit ActionsDivider(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("actionsDivider"));
        setFixedSize(1, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor c = Tokens::color(ColorToken::contentTertiary);
        c.setAlphaF(0.2);
        p.fillRect(rect(), c);
    }
};

// Extra height of the opened bar. placeTargets() moves the row's centre down by half of it,
// written there as 4, so change both together: a collapsed height of 32 gives a bar 40 high with
// its centre at 20.
constexpr qreal kOpenedMargin = 8;

} // namespace

// Both animations share one timer source. The button callbacks look up m_actions at the click, so
// setActions() can swap them without touching the buttons. apply() has to come last because it
// uses the child pointers, which have no value before they are assigned here.
IslandHeaderBar::IslandHeaderBar(QWidget *parent, std::shared_ptr<TimerSource> timers)
    : QWidget(parent), m_titleFade(timers), m_glide(timers)
{
    setObjectName(QStringLiteral("islandHeaderBar"));
    m_back = new BackButton([this] {
        if (m_actions.onBack)
            m_actions.onBack();
    }, this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_flame = new QuellixFlameIcon(this);
    auto *refText = new HeaderText(true, this);
    connect(refText, &QAbstractButton::clicked, this, [this] {
        // Only the opened layout's reference title is tappable.
        if (m_opened && m_actions.onTitleTap)
            m_actions.onTitleTap();
    });
    m_refText = refText;
    m_refLabel = new IncidentReferenceLabel(QString(), std::nullopt, this);
    m_headerText = new HeaderText(false, this);
    m_headerText->setObjectName(QStringLiteral("headerText"));
    m_channel = new ChannelButton(this);
    m_dashboard = new DashboardButton(QString(), this);
    m_pin = IconButton::pin([this] {
        // The incident is the one in the configuration at the time of the click. The returned task
        // is dropped at once, so the bar sees neither its result nor its failure.
        if (m_actions.onPin && m_config.incidentActions)
            [[maybe_unused]] QCoro::Task<> run = m_actions.onPin(m_config.incidentActions->incident);
    }, this);
    m_pin->setObjectName(QStringLiteral("pinButton"));
    m_unpin = IconButton::unpin([this] {
        if (m_actions.onUnpin)
            [[maybe_unused]] QCoro::Task<> run = m_actions.onUnpin();
    }, this);
    m_divider = new ActionsDivider(this);
    m_gear = IconButton::gear([this] {
        if (m_actions.onGear)
            m_actions.onGear();
    }, this);
    m_gear->setObjectName(QStringLiteral("gearButton"));
    m_close = new IconButton(QStringLiteral("xmark"), [this] {
        if (m_actions.onClose)
            m_actions.onClose();
    }, true, QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    apply();
}

QList<QWidget *> IslandHeaderBar::leftGroup() const
{
    return {m_back, m_flame, m_refText, m_refLabel, m_headerText};
}

// The two reference widgets carry the same object name and are never visible together, so a
// reference can glide from the plain text's place to the copyable label's and back.
QList<QWidget *> IslandHeaderBar::matchedElements() const
{
    return {m_flame, m_refText, m_refLabel, m_channel, m_dashboard, m_unpin};
}

// Runs after the new configuration is applied, so the visible children are those of the new title.
// Each gets an opacity effect starting at 0, while paintEvent() draws the old picture at the
// opposite opacity: at 0.25 the new group has 25 % and the old one 75 %. A fade begun during
// another reuses effects still in place and replaces the picture. With a null picture only the
// fade-in is seen.
void IslandHeaderBar::crossFadeLeftGroup(QPixmap oldGroup, QRect oldRect)
{
    m_titleFade.stop();
    m_oldTitle = std::move(oldGroup);
    m_oldTitleRect = oldRect;
    for (QWidget *w : leftGroup()) {
        if (!w->isVisibleTo(this))
            continue;
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(w);
            w->setGraphicsEffect(effect);
        }
        effect->setOpacity(0.0);
    }
    m_titleOpacity = 0;
    m_titleFade.start(
        std::chrono::milliseconds(150), QEasingCurve(QEasingCurve::InOutQuad),
        [this](double v) {
            m_titleOpacity = v;
            // Walks the whole group, not just the visible children, so that one hidden during the
            // fade does not come back at an old opacity.
            for (QWidget *w : leftGroup())
                if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect()))
                    effect->setOpacity(v);
            if (!m_oldTitle.isNull())
                update(m_oldTitleRect);
        },
        [this] {
            // Back to plain drawing once the fade is over.
            for (QWidget *w : leftGroup())
                if (qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect()))
                    w->setGraphicsEffect(nullptr);
            m_oldTitle = QPixmap();
            update(m_oldTitleRect);
        });
}

void IslandHeaderBar::setConfig(const HeaderConfig &config)
{
    if (config == m_config)
        return;
    const bool newTitleGroup = config.animationIdentity() != m_config.animationIdentity();
    // A new title group fades in over 0.15 s while a picture of the old one fades out; a
    // reference that changes keeps its group and changes in place.
    const bool crossFade = newTitleGroup && m_opened && isVisible();
    QPixmap oldGroup;
    QRect oldRect;
    if (crossFade) {
        // Has to run before m_config changes, because apply() relabels and moves these children.
        // The united rectangle is the area to grab; it stays empty when no child of the group is
        // shown, and the new group then fades in alone.
        for (QWidget *w : leftGroup())
            if (w->isVisibleTo(this))
                oldRect |= w->geometry();
        if (!oldRect.isEmpty()) {
            // The group as drawn now, without an older picture still fading out.
            const QPixmap stale = std::exchange(m_oldTitle, QPixmap());
            oldGroup = grab(oldRect);
            m_oldTitle = stale;
        }
    }
    m_config = config;
    apply();
    if (crossFade)
        crossFadeLeftGroup(std::move(oldGroup), oldRect);
}

void IslandHeaderBar::setOpened(bool opened, std::optional<Spring> glide)
{
    if (opened == m_opened)
        return;
    // The immediate switch also ends a running glide, so that place() leaves the elements at their
    // new targets.
    if (!glide || !isVisible() || ReduceMotion::isOn()) {
        m_glide.stop();
        m_glides.clear();
        m_opened = opened;
        apply();
        return;
    }
    // Where the shared elements are now (mid-glide too), by identifier.
    QHash<QString, QRect> before;
    for (QWidget *w : matchedElements())
        if (w->isVisibleTo(this))
            before.insert(w->objectName(), w->geometry());
    // The old glide has to stop before apply(). Otherwise place() would pull the elements back to
    // a frame of that glide, and the geometry read below would not be the new target.
    m_glide.stop();
    m_glides.clear();
    m_opened = opened;
    apply();
    for (QWidget *w : matchedElements()) {
        const auto from = before.constFind(w->objectName());
        // Only an element shown in both layouts, at different frames, glides. An unpin button that
        // the opened layout does not show simply disappears.
        if (w->isVisibleTo(this) && from != before.cend() && *from != w->geometry())
            m_glides.append({w, *from, w->geometry()});
    }
    if (m_glides.isEmpty())
        return;
    m_glide.start(glide->settlingDuration(), glide->easingCurve(), [this](double v) { applyGlideFrame(v); },
                  [this] { m_glides.clear(); });
}

// Each coordinate is from + (to - from) * progress, rounded: x from 100 to 20 at 0.25 is 80. A
// curve that overshoots passes 1, so sizes are held at 0 or more: a width going from 10 to 0 would
// be -1 at 1.1. Positions may overshoot freely. A widget deleted in the meantime leaves a null
// pointer and is skipped.
void IslandHeaderBar::applyGlideFrame(double progress)
{
    auto lerp = [progress](int a, int b) { return int(std::lround(a + (b - a) * progress)); };
    for (const Glide &g : std::as_const(m_glides)) {
        if (!g.widget)
            continue;
        g.widget->setGeometry(QRect(QPoint(lerp(g.from.x(), g.to.x()), lerp(g.from.y(), g.to.y())),
                                    QSize(std::max(0, lerp(g.from.width(), g.to.width())),
                                          std::max(0, lerp(g.from.height(), g.to.height())))));
    }
}

// Matters when opened too: the row height and the opened size hint both derive from the collapsed
// size.
void IslandHeaderBar::setCollapsedSize(const QSizeF &size)
{
    if (size == m_collapsed)
        return;
    m_collapsed = size;
    apply();
}

void IslandHeaderBar::setActions(Actions actions)
{
    // Only the close button's visibility depends on whether a callback is set. The others are
    // tested when clicked, so replacing them needs no new layout.
    const bool closeChanged = bool(actions.onClose) != bool(m_actions.onClose);
    m_actions = std::move(actions);
    if (closeChanged)
        apply();
}

void IslandHeaderBar::setPinnedIncidentId(const std::optional<QString> &id)
{
    if (id == m_pinnedId)
        return;
    m_pinnedId = id;
    apply();
}

// Depends on the configuration alone, not on m_opened or the pinned id; callers combine it with
// the layout themselves.
bool IslandHeaderBar::showsPinnedBar() const
{
    return m_config.incidentActions && m_config.title.incidentRefText().has_value();
}

// Collapsed at 200 x 32 the hint is 200 x 32. Opened, the width is the larger of 490 and the
// collapsed width plus 200, so 200 gives 490 and 300 gives 500; the height becomes 40.
QSize IslandHeaderBar::sizeHint() const
{
    const int h = int(std::ceil(m_collapsed.height() + (m_opened ? kOpenedMargin : 0)));
    return QSize(int(std::ceil(m_opened ? std::max<qreal>(490, m_collapsed.width() + 200) : m_collapsed.width())), h);
}

// Safe to call repeatedly, since it derives everything from the stored state. The order counts:
// names and contents first, then visibility, then placement, which relies on both.
void IslandHeaderBar::apply()
{
    const auto &cfg = m_config;
    const auto ref = cfg.title.incidentRefText();
    const QString incidentId = cfg.incidentActions ? cfg.incidentActions->incidentId : QString();
    const bool pinnedBar = !m_opened && showsPinnedBar();
    const bool opened = m_opened;

    // Matched identifiers name the elements that both layouts share.
    m_refText->setObjectName(QStringLiteral("incidentRef-") + ref.value_or(QString()));
    m_refLabel->setObjectName(QStringLiteral("incidentRef-") + ref.value_or(QString()));
    m_channel->setObjectName(QStringLiteral("slackButton-") + incidentId);
    m_dashboard->setObjectName(QStringLiteral("dashboardButton-") + incidentId);
    m_unpin->setObjectName(QStringLiteral("unpinButton-") + incidentId);

    if (ref)
        static_cast<HeaderText *>(m_refText)->setLabel(*ref);
    if (ref && cfg.title.kind == HeaderConfig::TitleStyle::Kind::copyableReference)
        m_refLabel->setReference(*ref, cfg.incidentActions ? std::optional<QString>(incidentId) : std::nullopt);
    if (cfg.title.kind == HeaderConfig::TitleStyle::Kind::text
        || cfg.title.kind == HeaderConfig::TitleStyle::Kind::flameWithText)
        static_cast<HeaderText *>(m_headerText)->setLabel(cfg.title.value);
    if (cfg.incidentActions) {
        m_channel->setLinks(cfg.incidentActions->slackChannelURL, cfg.incidentActions->msTeamsChannelURL, incidentId);
        m_dashboard->setIncidentId(incidentId);
    }

    const bool actions = cfg.incidentActions.has_value() && (opened || pinnedBar);
    const bool pinShown = opened && cfg.incidentActions && cfg.showsPinButton;
    // Counts only together with pinShown, which is false without incident actions. When pinShown
    // is true exactly one of the pin and unpin buttons appears; the pinned bar shows unpin
    // whatever m_pinnedId holds.
    const bool isPinned = m_pinnedId && *m_pinnedId == incidentId;
    const bool copyable = cfg.title.kind == HeaderConfig::TitleStyle::Kind::copyableReference;

    m_back->setVisible(opened && cfg.back != HeaderConfig::BackDestination::none);
    m_flame->setVisible(pinnedBar || (opened && cfg.hasFlame()));
    m_refText->setVisible(ref && (pinnedBar || (opened && !copyable)));
    m_refLabel->setVisible(opened && ref && copyable);
    m_headerText->setVisible(opened
                             && (cfg.title.kind == HeaderConfig::TitleStyle::Kind::text
                                 || cfg.title.kind == HeaderConfig::TitleStyle::Kind::flameWithText));
    // The kind is asked after setLinks() above has passed on this incident's links.
    m_channel->setVisible(actions && m_channel->kind() != ChannelButton::Kind::none);
    m_dashboard->setVisible(actions);
    m_unpin->setVisible(pinnedBar || (pinShown && isPinned));
    m_pin->setVisible(pinShown && !isPinned);
    m_divider->setVisible(opened && cfg.incidentActions.has_value());
    m_gear->setVisible(opened && cfg.showsGearButton);
    m_close->setVisible(opened && cfg.showsCloseButton && bool(m_actions.onClose));

    updateGeometry();
    // Placement skips hidden children and uses size hints, so it has to follow the visibility and
    // label changes above.
    place();
    update();
}

void IslandHeaderBar::place()
{
    // This puts the shown elements at their end frames, which is why the glide's targets can be
    // read back from their geometry below and the current frame then has to be applied again.
    placeTargets();
    if (m_glide.isRunning()) {
        // A relayout during a glide moves its targets; the elements keep gliding towards them.
        for (Glide &g : m_glides)
            if (g.widget)
                g.to = g.widget->geometry();
        applyGlideFrame(m_glide.value());
    }
}

void IslandHeaderBar::placeTargets()
{
    const qreal rowHeight = m_collapsed.height();
    // Opened, the row's content is centred 4 below the middle of the bar's fixed height.
    const qreal centreY = m_opened ? rowHeight / 2 + 4 : rowHeight / 2;
    // Each element at its ideal size, cut to `limit` (a texts' right end: it is drawn cut with
    // an ellipsis, never under the buttons).
    auto placeAt = [&](QWidget *w, qreal x, qreal limit = std::numeric_limits<qreal>::max()) {
        // The divider has a fixed size but no size hint, so its current size is used.
        QSize s = w->sizeHint().isValid() ? w->sizeHint() : w->size();
        // With x at 44 and a limit of 100, a text 80 wide is cut to 56. A limit left of x gives
        // width 0 rather than a negative one.
        s.setWidth(std::max(0, std::min(s.width(), int(std::floor(limit - x)))));
        w->resize(s);
        w->move(int(std::round(x)), int(std::round(centreY - s.height() / 2.0)));
        return x + s.width();
    };
    // Places the buttons from `right` leftwards; answers the left edge of the leftmost one.
    auto placeRightToLeft = [&](const QList<QWidget *> &widgets, qreal right, qreal spacing) {
        // With `right` at 484, a spacing of 4 and two visible buttons 20 wide, the left edges are
        // 464 and 440, and 440 is returned. Hidden buttons leave no gap; with none visible the
        // answer is `right` itself.
        qreal x = right;
        qreal left = right;
        for (auto it = widgets.crbegin(); it != widgets.crend(); ++it) {
            QWidget *w = *it;
            if (!w->isVisibleTo(this))
                continue;
            const QSize s = w->sizeHint().isValid() ? w->sizeHint() : w->size();
            x -= s.width();
            placeAt(w, x);
            left = x;
            x -= spacing;
        }
        return left;
    };

    if (!m_opened) {
        // The plain black shape shows none of the children, so there is nothing to place.
        if (!showsPinnedBar())
            return;
        // The buttons go first because their left edge sets where the reference text has to end.
        const qreal buttons = placeRightToLeft({m_channel, m_dashboard, m_unpin}, width() - 16, 4);
        qreal x = placeAt(m_flame, 16) + 8;
        placeAt(m_refText, x, buttons - 8);
        return;
    }

    // The left group runs from its inset, the right group ends at its inset; with contents that
    // fit their halves, the notch gap sits in the middle. Texts too long for the room left of
    // the buttons are cut there.
    const qreal buttons =
        placeRightToLeft({m_channel, m_dashboard, m_pin, m_unpin, m_divider, m_gear, m_close}, width() - 16, 4);
    // The inset is 16 with a back button and 20 without. Each shown child then moves x on by its
    // width plus 8, and a hidden one takes no room.
    qreal x = m_config.back == HeaderConfig::BackDestination::none ? 20 : 16;
    for (QWidget *w : {static_cast<QWidget *>(m_back), static_cast<QWidget *>(m_flame), m_refText,
                       static_cast<QWidget *>(m_refLabel), m_headerText}) {
        if (w->isVisibleTo(this))
            x = placeAt(w, x, buttons - 8) + 8;
    }
}

// The right group is measured from width(), and the texts are cut against that group, so a new
// width moves both.
void IslandHeaderBar::resizeEvent(QResizeEvent *)
{
    place();
}

// The children paint themselves over whatever is drawn here. Opened, that is only the outgoing
// title picture; collapsed, it is the plain shape, and the pinned bar gets no background from this
// method. Testing m_opened first keeps a picture left from a fade out of the collapsed layout.
void IslandHeaderBar::paintEvent(QPaintEvent *)
{
    if (m_opened && !m_oldTitle.isNull()) {
        QPainter p(this);
        p.setOpacity(1 - m_titleOpacity);
        p.drawPixmap(m_oldTitleRect.topLeft(), m_oldTitle);
        return;
    }
    if (m_opened || showsPinnedBar())
        return;
    QPainter p(this);
    p.fillRect(QRectF(QPointF(0, 0), m_collapsed), Constants::Colors::islandBackground());
}

} // namespace quellix
