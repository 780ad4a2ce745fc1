/*
 * Paints a two-part button, decides from the installed agents what each half offers, and hands
 * clicks to a shared model. A change of the installed agents or of the stored agent preference
 * replaces the whole group through scheduleRebuild() and rebuildGroup(), which calls buildMenu()
 * where the chevron carries a system menu. Clicks pass through post(), whose closures carry copies
 * of what they need instead of the widget, because the button may be gone when they run. In the
 * other direction, the model's feedback signals reach updateFeedback(), which shows either the
 * group line or the feedback row. The model gets its incident and collapse callback at the
 * button's first show, not at construction.
 */
#include "views/DebugInButton.h"

#include "base/AgentPreference.h"
#include "base/Settings.h"
#include "design/HoverRow.h"
#include "design/Shimmer.h"
#include "integrations/DebugInAgents.h"
#include "integrations/IntegrationState.h"
#include "views/DebugInButtonModel.h"
#include "views/IncidentDetailView.h"
#include "views/IncidentDetailViewModel.h"
#include "views/ViewStyle.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quellix {

using namespace ViewStyle;

namespace {

constexpr int kHeight = 24;
constexpr qreal kCornerRadius = 6;

QColor labelColor(bool native, const QWidget *widget)
{
    return native ? nativeColor(NativeRole::label, widget) : color(Token::contentPrimary);
}

// The native look has no separate hover colour: it takes the label colour at a tenth of its
// opacity. SplitGroup uses the same fill for its resting background, so a hovered native half is
// covered twice, 1 - 0.9 x 0.9 = 0.19 in all, and stands out by that difference.
QColor hoverFill(bool native, const QWidget *widget)
{
    if (!native)
        return color(Token::surfaceTertiary);
    QColor c = nativeColor(NativeRole::label, widget);
    c.setAlphaF(0.1);
    return c;
}

// One half of the group: it keeps its hover flag (with the pointing hand while hovered) and
// draws its hover fill inside the group's rounded outline.
template <typename Base>
class Half : public HoverRow<Base> {
public:
    Half(bool native, QWidget *parent) : HoverRow<Base>(parent), m_native(native)
    {
        // Neither a click nor the Tab key moves the keyboard focus here, so it stays where it was
        // in the surface.
        this->setFocusPolicy(Qt::NoFocus);
        this->setFixedHeight(kHeight);
    }

protected:
    // A painter clipped to the group's outline, the hover fill drawn.
    void paintBackground(QPainter &painter)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        // A half must be a direct child of the group: the outline is the parent's rectangle, and
        // pos() below is relative to that same parent.
        const QWidget *group = this->parentWidget();
        QPainterPath outline;
        outline.addRoundedRect(QRectF(group->rect()), kCornerRadius, kCornerRadius);
        // The outline is in the group's coordinates and the painter in the half's, so it is
        // shifted back by the half's position. With a primary half 120 wide and the divider after
        // it, the chevron sits at x = 121 and the outline moves 121 to the left: the fill is
        // rounded at the group's outer corners and straight at the divider. The clip stays on for
        // whatever the caller paints next.
        painter.setClipPath(outline.translated(-QPointF(this->pos())));
        if (this->isHovered())
            painter.fillRect(this->rect(), hoverFill(m_native, this));
    }

    bool m_native;
};

// The left half: the agent's image and "Debug in <agent>".
class PrimaryHalf final : public Half<QAbstractButton> {
public:
    PrimaryHalf(DebugInIntegration agent, bool native, QWidget *parent)
        : Half(native, parent), m_icon(DebugInIntegrations::icon(agent)), m_iconSize(native ? 16 : 14)
    {
        setText(QStringLiteral("Debug in ") + DebugInIntegrations::rawValue(agent));
        setAccessibleName(text());
        setObjectName(QStringLiteral("debugInPrimary"));
        setFont(native ? systemFont(12, QFont::Medium) : interFont(12, QFont::Medium));
        // Has to follow setText() and setFont(), since sizeHint() measures the text in the current
        // font. A later change of either would need the width set again.
        setFixedWidth(sizeHint().width());
    }

    QSize sizeHint() const override
    {
        // Left inset, image, gap, text and right inset: 8 + 16 + 4 + text + 6 = text + 34 in the
        // native look, text + 32 with the 14-point image. paintEvent() uses the same numbers, so a
        // change here must be made there too.
        return {8 + m_iconSize + 4 + QFontMetrics(font()).horizontalAdvance(text()) + 6, kHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintBackground(p);
        const QColor ink = labelColor(m_native, this);
        paintIcon(p, m_icon, QRectF(8, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize), ink);
        p.setFont(font());
        p.setPen(ink);
        // Starts after the image and its gap, at 28 in the native look or 26 otherwise, and stops
        // 6 before the right edge. That leaves just the advance sizeHint() measured.
        p.drawText(QRectF(8 + m_iconSize + 4, 0, width() - (8 + m_iconSize + 4) - 6, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QString m_icon;
    int m_iconSize;
};

// The right half: the "chevron-down" image (10 x 10, 8 points in, 2 points of trailing inset).
// It carries a menu, or is a plain button whose click the owner handles.
class ChevronHalf final : public Half<QToolButton> {
public:
    ChevronHalf(bool native, QWidget *parent) : Half(native, parent)
    {
        setObjectName(QStringLiteral("debugInChevron"));
        setAccessibleName(QStringLiteral("More options"));
        setFixedWidth(8 + 10 + 8 + 2);
    }

protected:
    // The base class's paintEvent() is not called, so the style draws neither a button frame nor
    // its own menu arrow beside the image once a menu is set.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintBackground(p);
        paintIcon(p, QStringLiteral("chevron-down"), QRectF(8, (height() - 10) / 2.0, 10, 10),
                  labelColor(m_native, this));
    }
};

// The rounded capsule that holds the halves.
class SplitGroup final : public QWidget {
public:
    SplitGroup(bool native, QWidget *parent) : QWidget(parent), m_native(native)
    {
        setObjectName(QStringLiteral("debugInGroup"));
        setFixedHeight(kHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The native fill is the translucent one the halves add again on hover; the other look has
        // an opaque-or-not token of its own for the resting state.
        p.setBrush(m_native ? hoverFill(true, this) : color(Token::surfaceSecondary));
        p.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    }

private:
    bool m_native;
};

// A line one point wide over the full height of the group. It looks its colour up at each paint,
// while Glyph keeps the tint it was built with.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedSize(1, kHeight); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), color(Token::strokePrimary)); }
};

// A tinted image of the icon set.
class Glyph final : public QWidget {
public:
    Glyph(QString name, int size, QColor tint, QWidget *parent)
        : QWidget(parent), m_name(std::move(name)), m_tint(std::move(tint))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintIcon(p, m_name, QRectF(rect()), m_tint);
    }

private:
    QString m_name;
    QColor m_tint;
};

// Draws at 32 x 32 pixels with a ratio of 2, so the icon measures 16 x 16 points and the painter
// works in those points. The ratio must be set before the painter opens, and the pixmap filled
// first, as a new one has undefined contents. The native label colour serves both looks because
// the icon goes into a system menu, which the island's nudge has too.
QIcon menuIcon(DebugInIntegration agent, const QWidget *widget)
{
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintIcon(p, DebugInIntegrations::icon(agent), QRectF(0, 0, 16, 16), nativeColor(NativeRole::label, widget));
    return QIcon(pixmap);
}

} // namespace

DebugInButton::DebugInButton(Incident incident, IntegrationState *integrationState,
                             std::shared_ptr<DebugInButtonModel> model, Actions actions, bool useNativeStyle,
                             QWidget *parent)
    : QWidget(parent), m_incident(std::move(incident)), m_integrationState(integrationState),
      m_model(std::move(model)), m_actions(std::move(actions)), m_native(useNativeStyle)
{
    setObjectName(QStringLiteral("debugInButton"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, m_native ? 0 : 8, 0, 0);
    column->setSpacing(0);

    m_groupLine = new QWidget(this);
    m_groupRow = new QHBoxLayout(m_groupLine);
    m_groupRow->setContentsMargins(0, 0, 0, 0);
    m_groupRow->setSpacing(8);
    // The stretch comes before the group and takes the spare width, which pushes the group to the
    // trailing edge. The feedback row does the same, so both end at one edge.
    m_groupRow->addStretch(1);
    column->addWidget(m_groupLine);

    m_feedback = new QWidget(this);
    m_feedback->setObjectName(QStringLiteral("debugInFeedback"));
    // Same height as the group, so swapping the two rows does not move what lies around the
    // button.
    m_feedback->setFixedHeight(kHeight);
    auto *feedbackRow = new QHBoxLayout(m_feedback);
    feedbackRow->setContentsMargins(0, 0, 0, 0);
    feedbackRow->setSpacing(4);
    feedbackRow->addStretch(1);
    const QColor secondary = m_native ? nativeColor(NativeRole::secondaryLabel, this) : color(Token::contentSecondary);
    m_feedbackCheck = new Glyph(QStringLiteral("check"), 14, secondary, m_feedback);
    feedbackRow->addWidget(m_feedbackCheck);
    m_feedbackLabel = new QLabel(m_feedback);
    // The text can contain a terminal's display name; as plain text it is shown literally and not
    // read as markup.
    m_feedbackLabel->setTextFormat(Qt::PlainText);
    m_feedbackLabel->setFont(systemFont(12));
    QPalette palette = m_feedbackLabel->palette();
    palette.setColor(QPalette::WindowText, secondary);
    m_feedbackLabel->setPalette(palette);
    feedbackRow->addWidget(m_feedbackLabel);
    column->addWidget(m_feedback);

    // Needs m_groupLine and m_groupRow from above. It runs directly here, so the group exists when
    // the constructor returns, while later changes go through the queued scheduleRebuild().
    rebuildGroup();
    if (m_integrationState) {
        // One refresh notifies all four flags: the group is built again once for them.
        for (auto signal : {&IntegrationState::isClaudeCodeInstalledChanged,
                            &IntegrationState::isClaudeDesktopInstalledChanged, &IntegrationState::isCodexInstalledChanged,
                            &IntegrationState::isCursorInstalledChanged})
            connect(m_integrationState, signal, this, &DebugInButton::scheduleRebuild);
    }
    // The agent used last is the primary one: a choice made from the menu, the island's
    // dropdown or the other surface changes the big half at once.
    connect(&Settings::notifier(), &SettingsNotifier::valueChanged, this, [this](const QString &key) {
        if (key == AgentPreference::key())
            scheduleRebuild();
    });
    DebugInButtonModel *m = m_model.get();
    for (auto signal : {&DebugInButtonModel::showCopiedChanged, &DebugInButtonModel::copiedFeedbackChanged,
                        &DebugInButtonModel::feedbackShowsCheckChanged})
        connect(m, signal, this, &DebugInButton::updateFeedback);
    // The model is shared and may be showing feedback already, so the rows are brought into line
    // once by hand. Without this both would be visible until the first signal.
    updateFeedback();
}

DebugInButton::~DebugInButton() = default;

void DebugInButton::attachTo(IncidentDetailView *detail, IntegrationState *integrationState,
                             std::shared_ptr<DebugInButtonModel> model, Actions actions, bool useNativeStyle)
{
    if (!detail || !integrationState || !model)
        return;
    // The connection below keeps this closure as long as the detail lives. It therefore shares
    // ownership of the model, but follows the integration state through a QPointer, which turns
    // null when that object is destroyed.
    auto place = [detail, state = QPointer<IntegrationState>(integrationState), model, actions,
                  useNativeStyle](const Incident &incident) {
        // One button per slot: a later incident is handed to the button already there, so its
        // group and feedback survive. This comes before the state check, since an existing button
        // can take an incident without the integration state.
        if (auto *shown = detail->debugInSlot()->findChild<DebugInButton *>(QString(), Qt::FindDirectChildrenOnly)) {
            shown->setIncident(incident);
            return;
        }
        if (!state)
            return;
        auto *button = new DebugInButton(incident, state.data(), model, actions, useNativeStyle);
        // The button was made without a parent; adding it to the slot's layout makes the slot its
        // parent and owner. The slot must have a layout by now.
        detail->debugInSlot()->layout()->addWidget(button);
    };
    QObject::connect(detail, &IncidentDetailView::shownIncidentChanged, detail, place);
    // A detail that already holds its incident showed it while it was being built.
    if (detail->screen() == IncidentDetailView::Screen::content)
        if (const auto shown = detail->viewModel()->incident())
            place(*shown);
}

void DebugInButton::setIncident(const Incident &incident)
{
    const bool changed = incident.id != m_incident.id;
    m_incident = incident;
    // Before the first show the model is left alone, as showEvent() passes on whichever incident
    // is current by then. If A is replaced by B while the button is still hidden, the model hears
    // of B and not of A.
    if (changed && m_shownOnce)
        m_model->setCurrentIncident(m_incident);
}

// Runs its work at the first show and not again after a hide. A button that is built but not shown
// leaves the shared model's incident and collapse callback untouched.
void DebugInButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_model->setCurrentIncident(m_incident);
    m_model->onCollapse = m_actions.onCollapse;
}

bool DebugInButton::eventFilter(QObject *watched, QEvent *event)
{
    // A replaced group keeps this filter until its deferred deletion. Comparing with m_group
    // leaves out its late events, so listeners hear about the current group's geometry.
    if (watched == m_group && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        emit groupGeometryChanged();
    return QWidget::eventFilter(watched, event);
}

QRect DebugInButton::groupFrameIn(const QWidget *space) const
{
    if (!m_group || !space)
        return {};
    return QRect(m_group->mapTo(space, QPoint(0, 0)), m_group->size());
}

// Queues work on the model's own thread of events. The closure holds the model weakly, so a
// waiting click does not prolong its life, and Qt drops the call if the model is destroyed first.
// While work runs, the lock keeps the model alive even if work closes the surface and destroys
// this button with its reference.
void DebugInButton::post(std::function<void(DebugInButtonModel &)> work)
{
    const std::weak_ptr<DebugInButtonModel> weak = m_model;
    QMetaObject::invokeMethod(
        m_model.get(),
        [weak, work = std::move(work)] {
            if (const auto model = weak.lock())
                work(*model);
        },
        Qt::QueuedConnection);
}

// The flag stays set from the first request until rebuildGroup() starts, so four notifications in
// a row queue one call and the other three return here. With this object as the receiver, a queued
// rebuild is dropped when the button is destroyed.
void DebugInButton::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, &DebugInButton::rebuildGroup, Qt::QueuedConnection);
}

void DebugInButton::rebuildGroup()
{
    // Cleared first, so a change that arrives during the rebuild can queue another one.
    m_rebuildQueued = false;
    // A missing or destroyed integration state counts as no agent installed and leads to the
    // nudge.
    m_agents = m_integrationState ? DebugInIntegrations::installed(InstalledAgents::from(*m_integrationState))
                                  : QList<DebugInIntegration>{};
    m_nudge = m_agents.isEmpty();
    // The nudge offers every agent but Claude Desktop.
    const QList<DebugInIntegration> shown =
        m_nudge ? QList<DebugInIntegration>{DebugInIntegration::claudeCode, DebugInIntegration::codex,
                                            DebugInIntegration::cursor}
                : m_agents;
    // The list cannot be empty here: an empty m_agents has been replaced by the three nudge
    // agents. Codex and Cursor installed, in that order, give Codex on the left and Cursor in the
    // rest; nothing installed gives Claude Code on the left and the other two in the rest.
    const DebugInIntegration primary = shown.first();
    const QList<DebugInIntegration> rest = shown.mid(1);

    if (m_group) {
        // Deletion waits for the event loop, so the old group is taken out of the row and hidden
        // at once; otherwise it would stand beside the new one until then.
        m_groupRow->removeWidget(m_group);
        m_group->hide();
        // Possibly rebuilt from inside one of its own handlers.
        m_group->deleteLater();
    }
    // The old menu is a child of the old group and goes with it. The pointer must be cleared here
    // because the island's dropdown case below does not build a new one.
    m_menu = nullptr;
    m_group = new SplitGroup(m_native, m_groupLine);
    m_group->installEventFilter(this);
    auto *row = new QHBoxLayout(m_group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_primary = new PrimaryHalf(primary, m_native, m_group);
    connect(m_primary, &QAbstractButton::clicked, this, [this, primary] {
        if (m_nudge) {
            // Copied out of the button now, at the click: the posted work runs later and must not
            // read members of a button that may no longer exist.
            const Incident incident = m_incident;
            const QPointer<IntegrationState> state = m_integrationState;
            const Actions actions = m_actions;
            post([incident, state, actions](DebugInButtonModel &m) {
                m.openInstallWindow(incident, state.data(), actions.onCollapse, actions.onReopen);
            });
            return;
        }
        const Incident incident = m_incident;
        const bool native = m_native;
        post([primary, incident, native](DebugInButtonModel &m) { m.handlePrimaryTap(primary, incident, native); });
    });
    row->addWidget(m_primary);
    row->addWidget(new Divider(m_group));

    auto *chevron = new ChevronHalf(m_native, m_group);
    m_chevron = chevron;
    // The model's dropdown serves just the island with at least one agent. The native look, and
    // the nudge in either look, get a system menu.
    if (!m_native && !m_nudge) {
        // The island draws the agents dropdown from the model.
        connect(chevron, &QAbstractButton::clicked, this,
                [this] { post([](DebugInButtonModel &m) { m.toggleAgentsMenu(); }); });
    } else {
        buildMenu(rest);
        chevron->setMenu(m_menu);
        // The menu opens on press, so this branch connects no click handler.
        chevron->setPopupMode(QToolButton::InstantPopup);
    }
    row->addWidget(chevron);
    // The sum of the fixed parts: with 100 points of text in the native look, 134 + 1 + 28 = 163.
    // Fixing it keeps the row from stretching the group.
    m_group->setFixedWidth(m_group->sizeHint().width());
    m_groupRow->addWidget(m_group);
    // Built while the button may be on screen: a new child is shown by hand.
    m_group->show();
    // Announced directly because the group is a different widget now, even if it lands on the same
    // frame. The call from the constructor reaches nobody, as no one can be connected yet.
    emit groupGeometryChanged();
}

// Expects m_nudge and m_agents to be set already. The menu belongs to the group, so a rebuild
// discards it together with its actions.
void DebugInButton::buildMenu(const QList<DebugInIntegration> &rest)
{
    m_menu = new QMenu(m_group);
    m_menu->setObjectName(QStringLiteral("debugInMenu"));
    // Covers the system menu; the island's dropdown is counted in the model's toggleAgentsMenu()
    // instead.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { m_model->trackMenuOpened(); });
    const Incident incident = m_incident;
    if (m_nudge) {
        m_menu->addSection(QStringLiteral("Debug in..."));
        const QPointer<IntegrationState> state = m_integrationState;
        const Actions actions = m_actions;
        // The entries differ in name and image alone: each opens the same integrations window as
        // the primary half. The nudge menu ends after them, with nothing to copy and no workspace
        // entry.
        for (const DebugInIntegration agent : rest) {
            m_menu->addAction(menuIcon(agent, this), DebugInIntegrations::rawValue(agent), this,
                              [this, incident, state, actions] {
                                  post([incident, state, actions](DebugInButtonModel &m) {
                                      m.openInstallWindow(incident, state.data(), actions.onCollapse, actions.onReopen);
                                  });
                              });
        }
        return;
    }
    // With one agent installed the rest is empty, and the heading is left out with it. The
    // separator that then comes first is not drawn, since QMenu by default hides separators at the
    // start.
    if (!rest.isEmpty()) {
        m_menu->addSection(QStringLiteral("Debug in"));
        for (const DebugInIntegration agent : rest) {
            m_menu->addAction(menuIcon(agent, this), DebugInIntegrations::rawValue(agent), this, [this, agent, incident] {
                post([agent, incident](DebugInButtonModel &m) { m.launchAgent(agent, incident); });
            });
        }
    }
    // Collected from m_agents and not from the rest, so the primary agent's command can be copied
    // too.
    QList<DebugInIntegration> terminalAgents;
    for (const DebugInIntegration agent : m_agents) {
        if (DebugInIntegrations::usesTerminal(agent))
            terminalAgents.append(agent);
    }
    // Makes one handler per agent, each with its own copy of the agent and the incident.
    auto copy = [this, incident](DebugInIntegration agent) {
        return [this, agent, incident] {
            post([agent, incident](DebugInButtonModel &m) { m.copyCommand(agent, incident); });
        };
    };
    // One terminal agent needs no choice and gets a plain entry, several get a submenu by name,
    // and none leaves the entry out.
    if (terminalAgents.size() == 1) {
        m_menu->addSeparator();
        m_menu->addAction(QStringLiteral("Copy command"), this, copy(terminalAgents.first()));
    } else if (terminalAgents.size() > 1) {
        m_menu->addSeparator();
        QMenu *submenu = m_menu->addMenu(QStringLiteral("Copy command"));
        for (const DebugInIntegration agent : terminalAgents)
            submenu->addAction(DebugInIntegrations::rawValue(agent), this, copy(agent));
    }
    m_menu->addSeparator();
    // Taken by value for the posted closure. It may be empty, in which case the click is still
    // tracked and nothing opens.
    const std::function<void()> onSetWorkspace = m_actions.onSetWorkspace;
    m_menu->addAction(QStringLiteral("Manage workspace"), this, [this, onSetWorkspace] {
        post([onSetWorkspace](DebugInButtonModel &m) {
            m.trackWorkspaceSetClicked();
            if (onSetWorkspace)
                onSetWorkspace();
        });
    });
}

// Each of the three signals leads here, so it reads all the feedback state afresh and may run
// several times for one message.
void DebugInButton::updateFeedback()
{
    const bool feedback = m_model->showCopied();
    m_feedbackLabel->setText(m_model->copiedFeedback());
    m_feedbackCheck->setVisible(m_model->feedbackShowsCheck());
    // isVisibleTo() tells whether the row would show if the button did, so the comparison also
    // holds while the button itself is hidden. A fade follows a swap of the rows, not a new text:
    // when "Opening in …" becomes the copied message the row stays as it is.
    const bool wasFeedback = m_feedback->isVisibleTo(this);
    m_feedback->setVisible(feedback);
    m_groupLine->setVisible(!feedback);
    if (feedback != wasFeedback)
        fadeIn(feedback ? m_feedback : m_groupLine);
}

void DebugInButton::fadeIn(QWidget *row)
{
    // With reduced motion, or while the button is off screen as in the constructor, the row simply
    // appears.
    if (ReduceMotion::isOn() || !isVisible())
        return;
    if (!m_fade) {
        m_fade = new QVariantAnimation(this);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        m_fade->setDuration(200);
        m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    }
    // The animation is reused, so the connections of the previous fade are cut before new ones are
    // made; otherwise its handlers would keep driving the row faded before.
    m_fade->stop();
    m_fade->disconnect();
    auto *effect = new QGraphicsOpacityEffect(row);
    // Transparent before the animation starts, so the row does not flash at full strength. The row
    // takes ownership of the effect, and an effect left from an interrupted fade is deleted by
    // setGraphicsEffect().
    effect->setOpacity(0);
    row->setGraphicsEffect(effect);
    const QPointer<QWidget> target(row);
    // Looks the effect up at each step instead of keeping a pointer, because the row may have
    // replaced or deleted it. With the InOutQuad curve the opacity is 0.125 after 50 of the 200 ms
    // and 0.5 after 100.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [target](const QVariant &value) {
        if (target)
            if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(target->graphicsEffect()))
                e->setOpacity(value.toReal());
    });
    // Removes the effect at the end, so the row is painted directly again and not through an
    // offscreen image.
    connect(m_fade, &QVariantAnimation::finished, this, [target] {
        if (target)
            target->setGraphicsEffect(nullptr);
    });
    m_fade->start();
}

} // namespace quellix
