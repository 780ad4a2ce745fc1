#include "island/IslandView.h"

#include "base/Constants.h"
#include "core/EscalationService.h"
#include "design/Dropdown.h"
#include "design/IslandBody.h"
#include "design/IslandHeaderBar.h"
#include "design/Painting.h"
#include "design/Spring.h"
#include "design/Tooltip.h"
#include "island/IslandContentRouting.h"
#include "island/IslandViewModel.h"
#include "design/PageTransitionEffect.h"
#include "platform/X11DesktopHints.h"
#include "state/IncidentState.h"
#include "integrations/DebugInAgents.h"
#include "integrations/IntegrationState.h"
#include "views/DebugInButton.h"
#include "views/DebugInButtonModel.h"
#include "views/EscalationPromptView.h"
#include "views/IncidentDetailView.h"
#include "views/IntegrationStateSource.h"
#include "views/IncidentTeamDropdown.h"
#include "views/IncidentsListView.h"
#include "views/SelectedTeamFilter.h"

#include <QEnterEvent>
#include <QImage>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace quellix {

namespace {

// The page comes in with this spring, growing from 0.8 about its top centre as it fades in;
// on closing it fades out over 0.15 s, easing out. The glow fades in over 1.2 s, easing in.
constexpr Spring kPageInsertion{0.35, 1.0};
constexpr double kPageInsertionScale = 0.8;
constexpr double kPageRemovalSeconds = 0.15;
constexpr Spring kHoverSpring{0.38, 0.8};
constexpr double kGlowSeconds = 1.2;

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

QRectF lerp(const QRectF &a, const QRectF &b, double t)
{
    return QRectF(lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t),
                  lerp(a.height(), b.height(), t));
}

// The body's rectangle swollen by the hover scale about its top centre.
QRectF scaledAboutTopCentre(const QRectF &rect, double sx, double sy)
{
    const double w = rect.width() * sx;
    const double h = rect.height() * sy;
    return QRectF(rect.center().x() - w / 2, rect.top(), w, h);
}

QRect frameIn(QWidget *space, QWidget *widget, const QRect &local)
{
    return QRect(widget->mapTo(space, local.topLeft()), local.size());
}

} // namespace

IslandView::IslandView(std::shared_ptr<IslandViewModel> model, std::shared_ptr<IntegrationStateSource> integrationState,
                       QWidget *parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_integrationState(std::move(integrationState))
    , m_timers(m_model->timers() ? m_model->timers() : TimerSource::system())
    , m_debugInModel(std::make_shared<DebugInButtonModel>(m_timers))
{
    setAttribute(Qt::WA_TranslucentBackground);
    DropdownButton::setCoordinateSpace(this);
    m_shapeWindow = QGuiApplication::platformName() == QStringLiteral("xcb") && !platform::X11DesktopHints::hasCompositor();
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("islandBody"));
    m_body->setAttribute(Qt::WA_TranslucentBackground);
    m_body->installEventFilter(this);
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new IslandHeaderBar(m_body, m_timers);
    layout->addWidget(m_header);
    // The island's own tooltip bubbles (header buttons, rows, banners) are drawn in a window of
    // their own above the island, so neither the notch outline (nor the window's shape without a
    // compositor) nor the window's edges cut them.
    TooltipHost::install(this, m_timers, TooltipHost::Placement::ownWindow);
    updateHeaderActions();

    IslandViewModel *vm = m_model.get();
    IncidentState *store = vm->incidentState().get();
    connect(vm, &IslandViewModel::statusChanged, this, &IslandView::refresh);
    connect(vm, &IslandViewModel::contentTypeChanged, this, &IslandView::onContentChanged);
    connect(vm, &IslandViewModel::geometryChanged, this, &IslandView::refresh);
    connect(store, &IncidentState::pinnedIncidentChanged, this, &IslandView::refresh);
    connect(store, &IncidentState::selectedFilterChanged, this, &IslandView::onFilterChanged);
    connect(store, &IncidentState::isLoadingIncidentsChanged, this, &IslandView::settleFilteredList);
    connect(store, &IncidentState::isFilterDropdownOpenChanged, this, &IslandView::updateTeamDropdown);
    for (auto signal : {&IncidentState::selectedFilterChanged, &IncidentState::availableTeamsChanged,
                        &IncidentState::isLoadingTeamsChanged, &IncidentState::leadRoleIDChanged,
                        &IncidentState::currentUserIdChanged}) {
        connect(store, signal, this, [this] {
            if (m_teamDropdown)
                updateTeamDropdown();
        });
    }
    connect(m_debugInModel.get(), &DebugInButtonModel::openMenuChanged, this, [this] {
        if (!m_debugInModel->openMenu())
            m_model->setDropdownFrameInWindow({});
        updateAgentsDropdown();
    });
    m_wasOpened = vm->status() == IslandStatus::opened;
    refresh();
}

IslandView::~IslandView()
{
    if (m_frameTimer)
        m_frameTimer->cancel();
}

void IslandView::updateHeaderActions()
{
    IslandViewModel *vm = m_model.get();
    QPointer<IslandView> self(this);
    IslandHeaderBar::Actions actions;
    actions.onBack = [self] {
        // The destination of the header shown at the time of the tap.
        if (self)
            IslandContentRouting::resolveBack(IslandContentRouting::headerConfig(self->m_model->contentType()).back,
                                              *self->m_model);
    };
    actions.onGear = [vm] { vm->toggleMenu(); };
    actions.onClose = [vm] { vm->dismissEvent(true); };
    if (vm->contentType().kind() == ContentType::Kind::eventExpanded) {
        actions.onTitleTap = [vm, incident = vm->contentType().incident()] { vm->selectIncident(incident); };
    }
    const auto store = vm->incidentState();
    actions.onPin = [store](Incident incident) -> QCoro::Task<> {
        QCoro::Task<void> pinning = store->pinIncident(std::move(incident), std::nullopt);
        co_await std::move(pinning);
    };
    actions.onUnpin = [store]() -> QCoro::Task<> {
        QCoro::Task<void> unpinning = store->unpinIncident();
        co_await std::move(unpinning);
    };
    m_header->setActions(std::move(actions));
}

void IslandView::onContentChanged()
{
    // Any page change closes every list, and a new page is measured afresh (navigation
    // dropped the model's measurement).
    dismissDropdowns();
    m_reportedSize = {};
    m_heldBodyHeight.reset();
    updateHeaderActions();
    refresh();
}

void IslandView::onFilterChanged()
{
    // The filtered list is measured afresh. While it is shown, the list empties and loads before
    // it shows the new rows: the island keeps its size until they are there and then takes the
    // new size once, instead of passing through the page's preferred size and the loading
    // state's.
    const bool showsList = m_model->status() == IslandStatus::opened
                           && m_model->contentType().kind() == ContentType::Kind::incidents && !m_bodyRect.isEmpty();
    if (!showsList) {
        m_model->resetMeasuredContentSize();
        return;
    }
    if (!m_heldBodyHeight)
        m_heldBodyHeight = int(m_bodyRect.height());
    if (!m_model->incidentState()->isLoadingIncidents())
        QMetaObject::invokeMethod(this, &IslandView::settleFilteredList, Qt::QueuedConnection);
}

void IslandView::settleFilteredList()
{
    if (!m_heldBodyHeight || m_model->incidentState()->isLoadingIncidents())
        return;
    // Measured once the new rows are laid out: the layouts between the list and the body pass
    // their new sizes up one posted request at a time, so those requests are run first.
    QMetaObject::invokeMethod(this, [self = QPointer<IslandView>(this)] {
        if (!self || !self->m_heldBodyHeight)
            return;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!self)
            return;
        self->m_heldBodyHeight.reset();
        self->m_reportedSize = {};
        self->relayout();
    }, Qt::QueuedConnection);
}

void IslandView::onStatusChanged(bool opened)
{
    if (!opened) {
        m_isHovering = false;
        m_heldBodyHeight.reset();
        dismissDropdowns();
    }
}

void IslandView::refresh()
{
    const IslandViewModel &vm = *m_model;
    const bool opened = vm.status() == IslandStatus::opened;
    const bool statusChanged = opened != m_wasOpened;
    m_wasOpened = opened;
    if (statusChanged)
        onStatusChanged(opened);

    const QRectF fromRect = drawnBodyRect();
    const IslandBodyStyle fromStyle = drawnStyle();
    const bool hadBody = !m_bodyRect.isEmpty();

    const IslandBodyStyle style = IslandBodyStyle::forState(vm.status(), vm.contentType(), vm.hasPhysicalNotch(),
                                                            m_isHovering, vm.effectiveCollapsedSize());
    const HeaderConfig config = IslandContentRouting::headerConfig(vm.contentType());
    const bool styleChanged = style != m_style;
    bool changed = styleChanged;
    m_style = style;
    if (!m_config || *m_config != config) {
        m_config = config;
        m_header->setConfig(config);
        changed = true;
    }
    m_header->setOpened(opened, opened ? Spring::islandOpen() : Spring::islandClose());
    m_header->setCollapsedSize(vm.effectiveCollapsedSize());
    const auto &pinned = vm.incidentState()->pinnedIncident();
    m_header->setPinnedIncidentId(pinned ? std::optional<QString>(pinned->id) : std::nullopt);
    m_header->setFixedHeight(static_cast<int>(style.headerHeight));

    const std::optional<QString> key = opened && !vm.contentType().isPinning()
                                           ? std::optional<QString>(IslandPages::keyFor(vm.contentType()))
                                           : std::nullopt;
    const bool newPage = key != m_pageKey;
    if (newPage) {
        m_pageKey = key;
        rebuildPage();
        changed = true;
    } else if (m_page.page) {
        IslandPages::update(m_page, vm.contentType());
    }

    // The glow behind an escalation prompt starts from nothing each time a prompt arrives.
    const bool isEscalation = vm.contentType().kind() == ContentType::Kind::escalationPrompt;
    if (isEscalation != m_wasEscalation) {
        m_wasEscalation = isEscalation;
        m_glowOpacity = 0;
        m_glow = {};
        if (isEscalation)
            startAnimation(m_glow);
        changed = true;
    }

    if (changed)
        relayout();

    // The body springs between the two states: the open or close spring on a status change,
    // the hover spring when only the swell changed.
    if (hadBody && isVisible()) {
        if (statusChanged)
            startBodyAnimation(opened ? Spring::islandOpen() : Spring::islandClose(), fromRect, fromStyle);
        else if (styleChanged && (style.hoverScaleX != fromStyle.hoverScaleX || style.hoverScaleY != fromStyle.hoverScaleY))
            startBodyAnimation(kHoverSpring, fromRect, fromStyle);
    }
    // A page that arrived on screen is drawn now, not after Qt's wait for further updates: its
    // first frame (one frame into its entry and the body's spring) goes out with the event that
    // brought it.
    if (newPage && m_page.root && isVisible())
        repaint();
}

void IslandView::warmUpPrompt()
{
    const std::shared_ptr<EscalationService> service = m_model->escalationService();
    if (!service)
        return;
    Escalation plain;
    plain.id = QStringLiteral("warm-up");
    plain.title = QStringLiteral("Warm-up prompt");
    plain.description = QStringLiteral("A description long enough to wrap over more than the three lines that a prompt "
                                       "shows, so that the measuring and the ellipsis run as they do for a real one.");
    plain.canAcknowledge = true;
    Escalation linked = plain;
    Incident incident;
    incident.id = QStringLiteral("warm-up");
    incident.reference = QStringLiteral("INC-0");
    incident.name = QStringLiteral("Warm-up incident");
    // Summaries are markdown, and a strong span draws with a bold font engine of its own, created
    // on first use unless the warm-up used it first. The rarer styles (emphasis, code) are left to
    // their first use: each engine kept from launch costs about 0.3 MB of resident memory.
    incident.metaSummary = QStringLiteral("The **payments** team is on it; next update in 30 minutes.");
    linked.incident = incident;
    for (const Escalation &escalation : {plain, linked}) {
        // A window of its own that is never shown: nothing reaches the screen or this view.
        QWidget host;
        host.setAttribute(Qt::WA_DontShowOnScreen);
        auto *prompt = new EscalationPromptView(escalation, service);
        auto *frame = new IslandContentFrame(new IslandBodyView(new IslandBodyPadding(prompt)), 600, &host);
        frame->adjustSize();
        host.resize(frame->size());
        QImage image(frame->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        frame->render(&image);
    }
}

void IslandView::rebuildPage()
{
    // A page leaving with nothing in its place (the island closing) fades out as a picture, so
    // the widget and its handlers go at once; a new page drops that picture.
    m_leavingPicture = {};
    m_leave = {};
    if (m_page.root && !m_pageKey && isVisible()) {
        m_leavingPicture = m_page.root->grab();
        m_leavingPos = m_page.root->mapTo(this, QPoint(0, 0));
        m_leavingOpacity = 1;
        startAnimation(m_leave);
    }
    if (m_page.root) {
        // Often replaced from inside one of the page's own handlers (a row click, a card's
        // tap): it goes once that handler has returned.
        m_body->layout()->removeWidget(m_page.root);
        m_page.root->hide();
        m_page.root->deleteLater();
    }
    m_page = {};
    if (!m_pageKey) {
        emit pageChanged(nullptr);
        return;
    }
    IslandPages::Context context;
    context.model = m_model;
    context.integrationState = m_integrationState;
    context.timers = m_timers;
    context.pageFactory = m_pageFactory;
    context.debugInModel = m_debugInModel;
    QPointer<IslandView> self(this);
    context.onAckDropdownOpenChanged = [self](bool open) {
        if (self)
            self->setAckDropdownOpen(open);
    };
    context.openTargetDropdownOpen = [self] { return self && self->isOpenTargetDropdownOpen(); };
    context.setOpenTargetDropdownOpen = [self](bool open) {
        if (self)
            self->setOpenTargetDropdownOpen(open);
    };
    context.observeOpenTargetDropdownOpen = [self](QObject *receiver, std::function<void(bool)> onChange) {
        if (self)
            QObject::connect(self, &IslandView::openTargetDropdownOpenChanged, receiver, std::move(onChange));
    };
    context.settingsPages = m_settingsPages;
    m_page = IslandPages::build(m_model->contentType(), context, m_body);
    if (!m_page.root) {
        emit pageChanged(nullptr);
        return;
    }
    static_cast<QVBoxLayout *>(m_body->layout())->addWidget(m_page.root, 0, Qt::AlignHCenter);
    m_page.root->show();
    // The page comes in growing and fading in.
    if (isVisible()) {
        auto *effect = new PageTransitionEffect(m_page.root);
        effect->setState(kPageInsertionScale, 0);
        m_page.root->setGraphicsEffect(effect);
        m_pageOpacity = 0;
        m_pageScale = kPageInsertionScale;
        startAnimation(m_fade);
    } else {
        m_pageOpacity = 1;
        m_pageScale = 1;
        m_fade = {};
    }
    if (m_tapCatcher)
        m_tapCatcher->raise();
    emit pageChanged(m_page.page);
}

QSizeF IslandView::measuredSize() const
{
    // The island stack: the body with the lists drawn below it.
    double bottom = m_bodyRect.bottom();
    for (QWidget *panel : openLists()) {
        if (panel->isVisible())
            bottom = std::max(bottom, double(panel->geometry().bottom() + 1));
    }
    return QSizeF(m_bodyRect.width(), bottom - m_bodyRect.top());
}

QSize IslandView::targetBodySize() const
{
    // While a filtered list loads, the body keeps the height it had.
    const int held = m_heldBodyHeight && m_model->status() == IslandStatus::opened ? *m_heldBodyHeight : 0;
    return m_body->sizeHint().expandedTo(QSize(static_cast<int>(m_model->effectiveCollapsedSize().width()),
                                               std::max(static_cast<int>(m_style.headerHeight), held)));
}

void IslandView::relayout()
{
    auto *layout = static_cast<QVBoxLayout *>(m_body->layout());
    const int side = static_cast<int>(m_style.horizontalPadding);
    layout->setContentsMargins(side, 0, side, static_cast<int>(m_style.bottomPadding));
    layout->activate();
    const QSize size = targetBodySize();
    m_body->setGeometry((width() - size.width()) / 2, 0, size.width(), size.height());
    const QRectF previous = m_bodyRect;
    m_bodyRect = QRectF(m_body->geometry());
    if (m_bodyRect.size() != previous.size() || m_model->notchSizeForHitTest() != m_bodyRect.size())
        m_model->setNotchSizeForHitTest(m_bodyRect.size());
    if (m_tapCatcher)
        m_tapCatcher->setGeometry(m_body->rect());
    if (m_teamDropdown)
        updateTeamDropdown();
    if (m_agentsDropdown)
        updateAgentsDropdown();
    if (m_ackDropdown)
        updateAckDropdown();
    if (m_openTargetDropdown)
        updateOpenTargetDropdown();
    // Reported only on a change, so the window's resize never feeds back into a new measure.
    if (m_model->status() == IslandStatus::opened) {
        const QSizeF measured = measuredSize();
        if (measured != m_reportedSize) {
            m_reportedSize = measured;
            m_model->updateContentSize(measured);
        }
    } else {
        m_reportedSize = {};
    }
    applyBodyMask();
    applyWindowShape();
    update();
}

void IslandView::applyWindowShape()
{
    // Without a compositor a translucent window shows black where it is clear: the window is
    // cut to the body's outline and the open lists instead.
    if (!m_shapeWindow || !window() || window() == this)
        return;
    QRegion region(drawnStyle().shape.path(drawnBodyRect()).toFillPolygon().toPolygon());
    for (QWidget *panel : openLists()) {
        // The lists' own rounded outline, so their corners show what lies behind the island.
        if (panel->isVisible())
            region += QRegion(Painting::roundedRect(QRectF(panel->geometry()), DropdownMenu::cornerRadius)
                                  .toFillPolygon()
                                  .toPolygon());
    }
    const QRegion shaped = region.translated(mapTo(window(), QPoint(0, 0)));
    if (window()->mask() != shaped)
        window()->setMask(shaped);
}

void IslandView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect geometry = m_body->geometry();
    const QPoint moved((width() - geometry.width()) / 2, 0);
    if (moved == geometry.topLeft())
        return;
    const QPointF shift = QPointF(moved) - geometry.topLeft();
    m_body->move(moved);
    m_bodyRect = QRectF(m_body->geometry());
    m_bodyAnim.fromRect.translate(shift);
    m_leavingPos += shift.toPoint();
    if (m_teamDropdown)
        updateTeamDropdown();
    if (m_agentsDropdown)
        updateAgentsDropdown();
    if (m_ackDropdown)
        updateAckDropdown();
    if (m_openTargetDropdown)
        updateOpenTargetDropdown();
    applyWindowShape();
}

// ---- drawing and animation -------------------------------------------------------------------

IslandBodyStyle IslandView::drawnStyle() const
{
    if (!m_bodyAnim.active)
        return m_style;
    const double t = Spring{m_bodyAnim.responseSeconds, m_bodyAnim.damping}.value(m_bodyAnim.elapsed);
    IslandBodyStyle s = m_style;
    const IslandBodyStyle &a = m_bodyAnim.from;
    s.shape.topCornerRadius = std::max(0.0, lerp(a.shape.topCornerRadius, m_style.shape.topCornerRadius, t));
    s.shape.bottomCornerRadius = std::max(0.0, lerp(a.shape.bottomCornerRadius, m_style.shape.bottomCornerRadius, t));
    s.strokeOpacity = std::clamp(lerp(a.strokeOpacity, m_style.strokeOpacity, t), 0.0, 1.0);
    s.shadowOpacity = std::clamp(lerp(a.shadowOpacity, m_style.shadowOpacity, t), 0.0, 1.0);
    s.hoverScaleX = lerp(a.hoverScaleX, m_style.hoverScaleX, t);
    s.hoverScaleY = lerp(a.hoverScaleY, m_style.hoverScaleY, t);
    return s;
}

QRectF IslandView::drawnBodyRect() const
{
    const IslandBodyStyle style = drawnStyle();
    QRectF base = m_bodyRect;
    if (m_bodyAnim.active) {
        const double t = Spring{m_bodyAnim.responseSeconds, m_bodyAnim.damping}.value(m_bodyAnim.elapsed);
        base = lerp(m_bodyAnim.fromRect, m_bodyRect, t);
    }
    return scaledAboutTopCentre(base, style.hoverScaleX, style.hoverScaleY);
}

void IslandView::startBodyAnimation(const Spring &spring, const QRectF &fromRect, const IslandBodyStyle &from)
{
    // The unscaled rectangle the animation starts from.
    const QRectF unscaled(fromRect.center().x() - fromRect.width() / from.hoverScaleX / 2, fromRect.top(),
                          fromRect.width() / from.hoverScaleX, fromRect.height() / from.hoverScaleY);
    m_bodyAnim = BodyAnimation{true, {}, 0, spring.response, spring.dampingFraction, unscaled, from};
    m_bodyAnim.clock.start(*m_timers);
    advanceAnimations();
    startFrameTimer();
}

void IslandView::startAnimation(TimedAnimation &animation)
{
    animation = TimedAnimation{true, {}, 0};
    animation.clock.start(*m_timers);
    advanceAnimations();
    startFrameTimer();
}

void IslandView::startFrameTimer()
{
    if (m_frameTimer)
        return;
    QPointer<IslandView> self(this);
    m_frameTimer = m_timers->singleShot(kFrameInterval, [self] {
        if (self)
            self->tick();
    });
}

void IslandView::tick()
{
    m_frameTimer.reset();
    advanceAnimations();
    update();
    if (isAnimating())
        startFrameTimer();
}

void IslandView::advanceAnimations()
{
    if (m_bodyAnim.active) {
        m_bodyAnim.elapsed = m_bodyAnim.clock.elapsedSeconds(*m_timers);
        const Spring spring{m_bodyAnim.responseSeconds, m_bodyAnim.damping};
        if (m_bodyAnim.elapsed * 1000 >= double(spring.settlingDuration().count()))
            m_bodyAnim.active = false;
        applyBodyMask();
        applyWindowShape();
    }
    if (m_fade.active) {
        m_fade.elapsed = m_fade.clock.elapsedSeconds(*m_timers);
        const double t = std::clamp(kPageInsertion.value(m_fade.elapsed), 0.0, 1.0);
        m_pageOpacity = t;
        m_pageScale = lerp(kPageInsertionScale, 1.0, t);
        if (m_fade.elapsed * 1000 >= double(kPageInsertion.settlingDuration().count())) {
            m_fade.active = false;
            m_pageOpacity = 1;
            m_pageScale = 1;
        }
        if (m_page.root) {
            if (!m_fade.active)
                m_page.root->setGraphicsEffect(nullptr);
            else if (auto *effect = qobject_cast<PageTransitionEffect *>(m_page.root->graphicsEffect()))
                effect->setState(m_pageScale, m_pageOpacity);
        }
    }
    if (m_leave.active) {
        m_leave.elapsed = m_leave.clock.elapsedSeconds(*m_timers);
        const double t = std::min(1.0, m_leave.elapsed / kPageRemovalSeconds);
        m_leavingOpacity = 1 - QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t);
        if (t >= 1) {
            m_leave.active = false;
            m_leavingOpacity = 0;
            m_leavingPicture = {};
        }
    }
    if (m_glow.active) {
        m_glow.elapsed = m_glow.clock.elapsedSeconds(*m_timers);
        const double t = std::min(1.0, m_glow.elapsed / kGlowSeconds);
        m_glowOpacity = QEasingCurve(QEasingCurve::InQuad).valueForProgress(t);
        if (t >= 1)
            m_glow.active = false;
    }
}

void IslandView::applyBodyMask()
{
    // The body's children (the collapsed header's black bar among them) are cut to the outline,
    // springing or at rest: where a compositor draws the window's clear pixels, nothing else
    // would round the corners (without one the window itself is cut to the outline).
    const QPainterPath path =
        drawnStyle().shape.path(drawnBodyRect().translated(-QPointF(m_body->geometry().topLeft())));
    const QRegion outline(path.toFillPolygon().toPolygon());
    if (m_body->mask() != outline)
        m_body->setMask(outline);
}

void IslandView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const IslandBodyStyle style = drawnStyle();
    const QRectF rect = drawnBodyRect();
    const QPainterPath path = style.shape.path(rect);
    const QColor fill = Constants::Colors::islandBackground();
    if (style.shadowOpacity > 0) {
        // A 2-point black shadow around the opened body: two widening, fading rings.
        for (int ring = 2; ring >= 1; --ring) {
            QColor shade(0, 0, 0);
            shade.setAlphaF(float(style.shadowOpacity * 0.8 / (ring + 1)));
            painter.strokePath(path, QPen(shade, 2.0 * ring));
        }
    }
    painter.fillPath(path, fill);
    if (m_wasEscalation && m_glowOpacity > 0) {
        QRadialGradient glow(QPointF(rect.center().x(), rect.top() - 0.2 * rect.height()), 300);
        glow.setColorAt(0, Constants::Colors::escalationAccent());
        glow.setColorAt(1, fill);
        painter.setOpacity(m_glowOpacity);
        painter.fillPath(path, glow);
        painter.setOpacity(1);
    }
    if (!m_leavingPicture.isNull() && m_leavingOpacity > 0) {
        // The closed page fades out inside the closing outline.
        painter.save();
        painter.setClipPath(path);
        painter.setOpacity(m_leavingOpacity);
        painter.drawPixmap(m_leavingPos, m_leavingPicture);
        painter.restore();
    }
    if (style.strokeOpacity > 0) {
        QLinearGradient stroke(rect.topLeft(), rect.bottomLeft());
        stroke.setColorAt(0, QColor(255, 255, 255, 0));
        stroke.setColorAt(1, QColor(255, 255, 255, 51));
        painter.setOpacity(style.strokeOpacity);
        painter.strokePath(path, QPen(QBrush(stroke), 1));
    }
}

void IslandView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Presses reach the window before its widgets: the window's copy tells whether the press
    // opened or closed the island.
    QWindow *native = window()->windowHandle();
    if (native && native != m_nativeWindow) {
        if (m_nativeWindow)
            m_nativeWindow->removeEventFilter(this);
        m_nativeWindow = native;
        native->installEventFilter(this);
    }
}

bool IslandView::filterWindowEvent(QEvent *event)
{
    // A press that opened or closed the island changed the layout under the pointer (the pinned
    // bar's reference becomes the copyable one, the header's buttons move): it and its release
    // go to no widget.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        if (m_model->takeStatusChangingPress(m_nativeWindow)) {
            m_swallowRelease = true;
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (m_swallowRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_swallowRelease = false;
            return true;
        }
        return false;
    default: return false;
    }
}

bool IslandView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_nativeWindow && watched->isWindowType())
        return filterWindowEvent(event);
    if (watched == m_body && event->type() == QEvent::LayoutRequest && !m_relayoutQueued) {
        // The page's content changed its size (a list that loaded, a banner): measure again
        // once the layout has settled.
        m_relayoutQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_relayoutQueued = false;
            m_body->layout()->activate();
            if (targetBodySize() != m_body->size())
                relayout();
        }, Qt::QueuedConnection);
    }
    if (watched == m_body && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const bool over = event->type() == QEvent::Enter;
        if (over != m_isHovering) {
            m_isHovering = over;
            refresh();
            m_model->handlePinBarHover(over);
        }
    }
    if (watched == m_tapCatcher && event->type() == QEvent::MouseButtonPress) {
        dismissDropdowns();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- dropdowns -------------------------------------------------------------------------------

bool IslandView::anyDropdownOpen() const
{
    return m_model->incidentState()->isFilterDropdownOpen() || m_debugInModel->openMenu().has_value()
           || m_isAckDropdownOpen || m_isOpenTargetDropdownOpen;
}

QList<QWidget *> IslandView::openLists() const
{
    QList<QWidget *> lists;
    for (QWidget *panel : {static_cast<QWidget *>(m_teamDropdown), static_cast<QWidget *>(m_agentsDropdown),
                           static_cast<QWidget *>(m_ackDropdown), m_openTargetDropdown}) {
        if (panel)
            lists.append(panel);
    }
    return lists;
}

void IslandView::dismissDropdowns()
{
    m_model->incidentState()->setFilterDropdownOpen(false);
    m_debugInModel->setOpenMenu(std::nullopt);
    setAckDropdownOpen(false);
    setOpenTargetDropdownOpen(false);
}

void IslandView::setAckDropdownOpen(bool open)
{
    if (auto *prompt = qobject_cast<EscalationPromptView *>(m_page.page))
        prompt->setAckDropdownOpen(open);
    if (open == m_isAckDropdownOpen)
        return;
    m_isAckDropdownOpen = open;
    if (!open)
        m_model->setDropdownFrameInWindow({});
    updateAckDropdown();
}

void IslandView::setOpenTargetDropdownOpen(bool open)
{
    if (open == m_isOpenTargetDropdownOpen)
        return;
    m_isOpenTargetDropdownOpen = open;
    if (!open)
        m_model->setDropdownFrameInWindow({});
    updateOpenTargetDropdown();
    emit openTargetDropdownOpenChanged(open);
}

void IslandView::setSettingsPages(IslandPages::SettingsPageHooks hooks)
{
    m_settingsPages = std::move(hooks);
    if (m_pageKey && m_page.page && m_page.page->objectName() == QLatin1String("islandStubPage"))
        rebuildPage();
}

void IslandView::updateOpenTargetDropdown()
{
    // Drawn while the flag holds on the workspace panel, under that panel's trigger.
    const bool present = m_isOpenTargetDropdownOpen && m_page.page && m_settingsPages.openTargetChooser
                         && m_model->contentType().kind() == ContentType::Kind::terminalSettings;
    if (!present) {
        if (m_openTargetDropdown) {
            // Possibly closed from inside one of its own items.
            m_openTargetDropdown->hide();
            m_openTargetDropdown->deleteLater();
            m_openTargetDropdown = nullptr;
            m_openTargetLayout.reset();
            relayout();
        }
        updateTapCatcher();
        return;
    }
    if (auto *trigger = m_page.page->findChild<QWidget *>(QStringLiteral("openTargetTrigger")); trigger && trigger->isVisible())
        setDropdownAnchor(QRectF(frameIn(this, trigger, trigger->rect())));
    const bool created = !m_openTargetDropdown;
    if (created) {
        QPointer<IslandView> self(this);
        m_openTargetDropdown = m_settingsPages.openTargetChooser(
            [self] {
                if (self)
                    self->setOpenTargetDropdownOpen(false);
            },
            this);
        m_openTargetDropdown->setObjectName(QStringLiteral("islandOpenTargetDropdown"));
        m_openTargetDropdown->adjustSize();
    }
    placeDropdown(m_openTargetDropdown, m_openTargetLayout, IslandDropdownLayout::Alignment::trailing);
    updateTapCatcher();
    if (created)
        relayout();
}

void IslandView::setDropdownAnchor(const QRectF &anchor)
{
    m_dropdownAnchor = DropdownButton::reduceFrame(m_dropdownAnchor, anchor);
}

void IslandView::placeDropdown(QWidget *panel, std::optional<IslandDropdownLayout> &layout,
                               IslandDropdownLayout::Alignment alignment)
{
    QPointer<IslandView> self(this);
    QPointer<QWidget> weakPanel(panel);
    if (!layout) {
        layout.emplace(m_dropdownAnchor, alignment, kDropdownGap, [self, weakPanel](QRectF frame) {
            if (!self || !weakPanel)
                return;
            weakPanel->setGeometry(frame.toRect());
            self->m_model->setDropdownFrameInWindow(frame);
        });
    } else if (layout->anchor() != m_dropdownAnchor) {
        layout->setAnchor(m_dropdownAnchor);
    }
    layout->update(QSizeF(panel->sizeHint()));
    panel->setVisible(layout->isVisible());
    panel->raise();
}

void IslandView::updateTeamDropdown()
{
    IncidentState &store = *m_model->incidentState();
    if (!store.isFilterDropdownOpen()) {
        if (m_teamDropdown) {
            // Possibly closed from inside one of its own rows.
            m_teamDropdown->hide();
            m_teamDropdown->deleteLater();
            m_teamDropdown = nullptr;
            m_teamLayout.reset();
            m_model->setDropdownFrameInWindow({});
            relayout();
        }
        updateTapCatcher();
        return;
    }
    // The trigger is the list's filter button.
    if (auto *list = qobject_cast<IncidentsListView *>(m_page.page)) {
        QWidget *trigger = list->filterTrigger();
        setDropdownAnchor(QRectF(frameIn(this, trigger, trigger->rect())));
    }
    const bool created = !m_teamDropdown;
    if (created) {
        m_teamDropdown = new IncidentTeamDropdown(this);
        m_teamDropdown->setObjectName(QStringLiteral("islandTeamDropdown"));
        const auto state = m_model->incidentState();
        m_teamDropdown->onSelect = [state](const IncidentTeamFilter &filter) {
            // Closing drops the list and this closure: keep what it needs first.
            const std::shared_ptr<IncidentState> store = state;
            const IncidentTeamFilter chosen = filter;
            // The list closes before the new filter is applied.
            store->setFilterDropdownOpen(false);
            [[maybe_unused]] QCoro::Task<void> applying = store->setFilter(chosen);
        };
    }
    m_teamDropdown->setContent(store.selectedFilter(), store.availableTeams(), store.currentUserId(),
                               store.isLoadingTeams(), store.leadRoleID());
    m_teamDropdown->adjustSize();
    placeDropdown(m_teamDropdown, m_teamLayout, IslandDropdownLayout::Alignment::leading);
    // Stacked in slot order: team filter, agents menu, acknowledge menu.
    if (m_agentsDropdown)
        m_agentsDropdown->raise();
    if (m_ackDropdown)
        m_ackDropdown->raise();
    updateTapCatcher();
    if (created)
        relayout();
}

void IslandView::updateAgentsDropdown()
{
    const std::optional<DebugInButtonModel::DebugMenu> menu = m_debugInModel->openMenu();
    if (!menu) {
        if (m_agentsDropdown) {
            // Possibly closed from inside one of its own rows.
            m_agentsDropdown->hide();
            m_agentsDropdown->deleteLater();
            m_agentsDropdown = nullptr;
            m_agentsLayout.reset();
            relayout();
        }
        updateTapCatcher();
        return;
    }
    // The trigger is the detail's "Debug in" group.
    if (auto *detail = qobject_cast<IncidentDetailView *>(m_page.page)) {
        if (auto *button = detail->findChild<DebugInButton *>()) {
            const QRect group = button->groupFrameIn(this);
            if (!group.isEmpty())
                setDropdownAnchor(QRectF(group));
        }
    }
    IntegrationState *state = m_integrationState ? m_integrationState->state() : nullptr;
    const InstalledAgents agents = state ? InstalledAgents::from(*state) : InstalledAgents{};
    const QPointer<IslandViewModel> vm(m_model.get());
    const QList<DropdownSection> sections = m_debugInModel->dropdownSections(*menu, agents, [vm] {
        if (vm)
            vm->showTerminalSettings();
    });
    const bool created = !m_agentsDropdown;
    if (created) {
        m_agentsDropdown = new DropdownMenu(sections, 208, 276, this);
        m_agentsDropdown->setObjectName(QStringLiteral("islandAgentsDropdown"));
    } else {
        m_agentsDropdown->setSections(sections);
    }
    m_agentsDropdown->adjustSize();
    placeDropdown(m_agentsDropdown, m_agentsLayout, IslandDropdownLayout::Alignment::leading);
    if (m_ackDropdown)
        m_ackDropdown->raise();
    updateTapCatcher();
    if (created)
        relayout();
}

void IslandView::updateAckDropdown()
{
    auto *prompt = qobject_cast<EscalationPromptView *>(m_page.page);
    const bool present = m_isAckDropdownOpen && prompt
                         && m_model->contentType().kind() == ContentType::Kind::escalationPrompt;
    if (!present) {
        if (m_ackDropdown) {
            m_ackDropdown->hide();
            m_ackDropdown->deleteLater();
            m_ackDropdown = nullptr;
            m_ackLayout.reset();
            relayout();
        }
        updateTapCatcher();
        return;
    }
    const QRect split = prompt->splitButtonFrame();
    if (!split.isEmpty())
        setDropdownAnchor(QRectF(frameIn(this, prompt, split)));
    const bool created = !m_ackDropdown;
    if (created) {
        QPointer<IslandView> self(this);
        const Escalation escalation = m_model->contentType().escalation();
        const auto service = m_model->escalationService();
        DropdownMenuItem acknowledge;
        acknowledge.id = QStringLiteral("acknowledge");
        acknowledge.title = QStringLiteral("Acknowledge");
        acknowledge.action = [self, service, escalation] {
            // Closing drops the menu and this closure: keep what it needs first.
            const QPointer<IslandView> view = self;
            const std::shared_ptr<EscalationService> answering = service;
            const Escalation answer = escalation;
            if (view)
                view->setAckDropdownOpen(false);
            if (answering)
                answering->ack(answer);
        };
        m_ackDropdown = new DropdownMenu({DropdownSection{QStringLiteral("ack"), std::nullopt, {acknowledge}}}, 160,
                                         276, this);
        m_ackDropdown->setObjectName(QStringLiteral("islandAckDropdown"));
        m_ackDropdown->adjustSize();
    }
    placeDropdown(m_ackDropdown, m_ackLayout, IslandDropdownLayout::Alignment::trailing);
    updateTapCatcher();
    if (created)
        relayout();
}

void IslandView::updateTapCatcher()
{
    const bool wanted = anyDropdownOpen();
    if (wanted == (m_tapCatcher != nullptr))
        return;
    if (!wanted) {
        // Possibly closed from inside its own press.
        m_tapCatcher->hide();
        m_tapCatcher->deleteLater();
        m_tapCatcher = nullptr;
        return;
    }
    m_tapCatcher = new QWidget(m_body);
    m_tapCatcher->setObjectName(QStringLiteral("islandTapCatcher"));
    m_tapCatcher->setAttribute(Qt::WA_NoSystemBackground);
    m_tapCatcher->installEventFilter(this);
    m_tapCatcher->setGeometry(m_body->rect());
    m_tapCatcher->show();
    m_tapCatcher->raise();
}

} // namespace quellix
