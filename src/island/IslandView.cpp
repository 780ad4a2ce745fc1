#include "island/IslandView.h"

#include "base/Constants.h"
#include "design/IslandHeaderBar.h"
#include "island/IslandContentRouting.h"
#include "island/IslandViewModel.h"
#include "state/IncidentState.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quellix {

namespace {

// Pages hosted by later work show their name until then.
QWidget *placeholderPage(const ContentType &content, QWidget *parent)
{
    auto *label = new QLabel(IslandViewModel::describe(content), parent);
    label->setObjectName(QStringLiteral("islandPage"));
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(content.preferredSize().toSize() - QSize(32, 60));
    return label;
}

} // namespace

IslandView::IslandView(std::shared_ptr<IslandViewModel> model, QWidget *parent)
    : QWidget(parent), m_model(std::move(model))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("islandBody"));
    m_body->setAttribute(Qt::WA_TranslucentBackground);
    m_body->installEventFilter(this);
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new IslandHeaderBar(m_body);
    layout->addWidget(m_header);

    IslandViewModel *vm = m_model.get();
    QPointer<IslandView> self(this);
    IslandHeaderBar::Actions actions;
    actions.onBack = [self] {
        if (self)
            IslandContentRouting::resolveBack(IslandContentRouting::headerConfig(self->m_model->contentType()).back,
                                              *self->m_model);
    };
    actions.onGear = [vm] { vm->toggleMenu(); };
    actions.onClose = [vm] { vm->dismissEvent(true); };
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

    connect(vm, &IslandViewModel::statusChanged, this, &IslandView::refresh);
    connect(vm, &IslandViewModel::contentTypeChanged, this, [this] {
        // A new page is measured afresh (navigation dropped the model's measurement).
        m_reportedSize = {};
        m_pageKind.reset();
        refresh();
    });
    connect(vm, &IslandViewModel::geometryChanged, this, &IslandView::refresh);
    connect(vm->incidentState().get(), &IncidentState::pinnedIncidentChanged, this, &IslandView::refresh);
    connect(vm->incidentState().get(), &IncidentState::selectedFilterChanged, this,
            [vm] { vm->resetMeasuredContentSize(); });
    refresh();
}

IslandView::~IslandView() = default;

void IslandView::refresh()
{
    const IslandViewModel &vm = *m_model;
    const bool opened = vm.status() == IslandStatus::opened;
    if (!opened)
        m_isHovering = false;
    const IslandBodyStyle style = IslandBodyStyle::forState(vm.status(), vm.contentType(), vm.hasPhysicalNotch(),
                                                            m_isHovering, vm.effectiveCollapsedSize());
    const HeaderConfig config = IslandContentRouting::headerConfig(vm.contentType());
    bool changed = style != m_style;
    m_style = style;
    if (!m_config || *m_config != config) {
        m_config = config;
        m_header->setConfig(config);
        changed = true;
    }
    m_header->setOpened(opened);
    m_header->setCollapsedSize(vm.effectiveCollapsedSize());
    const auto &pinned = vm.incidentState()->pinnedIncident();
    m_header->setPinnedIncidentId(pinned ? std::optional<QString>(pinned->id) : std::nullopt);
    m_header->setFixedHeight(static_cast<int>(style.headerHeight));

    const std::optional<int> kind = opened ? std::optional<int>(static_cast<int>(vm.contentType().kind())) : std::nullopt;
    if (kind != m_pageKind) {
        m_pageKind = kind;
        rebuildPage();
        changed = true;
    }
    if (changed)
        relayout();
}

void IslandView::rebuildPage()
{
    if (m_page) {
        m_body->layout()->removeWidget(m_page);
        delete m_page;
    }
    if (!m_pageKind || m_model->contentType().isPinning())
        return;
    m_page = placeholderPage(m_model->contentType(), m_body);
    m_body->layout()->addWidget(m_page);
    m_page->show();
}

void IslandView::relayout()
{
    auto *layout = static_cast<QVBoxLayout *>(m_body->layout());
    const int side = static_cast<int>(m_style.horizontalPadding);
    layout->setContentsMargins(side, 0, side, static_cast<int>(m_style.bottomPadding));
    layout->activate();
    const QSize size = m_body->sizeHint().expandedTo(
        QSize(static_cast<int>(m_model->effectiveCollapsedSize().width()), static_cast<int>(m_style.headerHeight)));
    m_body->setGeometry((width() - size.width()) / 2, 0, size.width(), size.height());
    m_bodyRect = QRectF(m_body->geometry());
    m_model->setNotchSizeForHitTest(m_bodyRect.size());
    // Reported only on a change, so the window's resize never feeds back into a new measure.
    if (m_model->status() == IslandStatus::opened && m_bodyRect.size() != m_reportedSize) {
        m_reportedSize = m_bodyRect.size();
        m_model->updateContentSize(m_reportedSize);
    } else if (m_model->status() != IslandStatus::opened) {
        m_reportedSize = {};
    }
    update();
}

void IslandView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect geometry = m_body->geometry();
    m_body->move((width() - geometry.width()) / 2, 0);
    m_bodyRect = QRectF(m_body->geometry());
}

void IslandView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = m_style.shape.path(m_bodyRect);
    QColor fill = Constants::Colors::islandBackground();
    if (m_model->contentType().kind() == ContentType::Kind::escalationPrompt && m_model->status() == IslandStatus::opened) {
        QRadialGradient glow(QPointF(m_bodyRect.center().x(), m_bodyRect.top() - 0.2 * m_bodyRect.height()), 300);
        glow.setColorAt(0, Constants::Colors::escalationAccent());
        glow.setColorAt(1, fill);
        painter.fillPath(path, glow);
    } else {
        painter.fillPath(path, fill);
    }
    if (m_style.strokeOpacity > 0) {
        QLinearGradient stroke(m_bodyRect.topLeft(), m_bodyRect.bottomLeft());
        stroke.setColorAt(0, QColor(255, 255, 255, 0));
        stroke.setColorAt(1, QColor(255, 255, 255, 51));
        painter.strokePath(path, QPen(QBrush(stroke), 1));
    }
}

bool IslandView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const bool over = event->type() == QEvent::Enter;
        if (over != m_isHovering) {
            m_isHovering = over;
            refresh();
            m_model->handlePinBarHover(over);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quellix
