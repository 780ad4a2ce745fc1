/*
 * Draws the header row and keeps it in step with the content and the pinned incident. A change of
 * either runs refresh(), which asks MenuBarHeaderModel for a new configuration and button list,
 * compares them with the stored ones and rebuilds only the side that differs. Clicks on the right
 * go through runButton(), which acts on the stored configuration, while the back button works out
 * its target anew. Pinning and unpinning run as coroutines on the shared incident state, and their
 * result comes back through its change signal.
 */
#include "menubar/MenuBarHeaderView.h"

#include "base/Constants.h"
#include "base/SafeURL.h"
#include "design/IconButtons.h"
#include "design/IconLibrary.h"
#include "design/IncidentReferenceLabel.h"
#include "design/Tooltip.h"
#include "menubar/MenuBarViewModel.h"
#include "state/IncidentState.h"
#include "views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <qcoro/qcorotask.h>

namespace quellix {

namespace {

// Must be called before the icon is drawn, since it paints over what is already there. While
// hovered it leaves the painter's pen and brush changed.
void paintHoverVeil(QPainter &painter, const QRectF &rect, bool hovered, const QWidget *widget)
{
    if (!hovered)
        return;
    QColor veil = ViewStyle::nativeColor(ViewStyle::NativeRole::label, widget);
    veil.setAlphaF(0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(veil);
    painter.drawRoundedRect(rect, 8, 8);
}

// The header's plain title: its full width while the row has room for it; when a long title
// would push the incident's buttons off the 400-point column it gives way and ends in an
// ellipsis. text() stays the whole title.
class HeaderTitle final : public QLabel {
public:
    explicit HeaderTitle(QWidget *parent) : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // QLabel would report the full text width as the minimum of a one-line title, and the layout
    // could then not shrink it. One ellipsis wide is the least that still shows something.
    QSize minimumSizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(QStringLiteral("\u2026")), metrics.height()};
    }

protected:
    // QLabel clips long text but does not shorten it, so the text is elided here to the width the
    // layout has granted. Only the drawn string is cut.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QFontMetrics metrics(font());
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// The parameters are taken by value so that they live in the coroutine's frame: the state and the
// incident outlast the button, and even the header, until the call has finished. A QCoro task
// starts at once and runs on when the caller drops the returned object.
QCoro::Task<> pinTask(std::shared_ptr<IncidentState> state, Incident incident)
{
    co_await state->pinIncident(std::move(incident), std::nullopt);
}

QCoro::Task<> unpinTask(std::shared_ptr<IncidentState> state)
{
    co_await state->unpinIncident();
}

} // namespace

// ---- buttons ------------------------------------------------------------------------------------

MenuIconButton::MenuIconButton(const QString &icon, const QString &tooltip, std::function<void()> action,
                               QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_tooltip(tooltip)
{
    // The icon name makes the object name distinct, as in "headerButton-globe".
    setObjectName(QStringLiteral("headerButton-") + icon);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(24, 24);
    // An empty action is allowed and makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    TooltipController::attach(this, tooltip);
}

void MenuIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The veil comes first so that the icon lies on top of it. The icon's 16-point square sits 4
    // points in from each edge of the 24-point button.
    paintHoverVeil(painter, rect(), m_hovered, this);
    AdaptiveIcon::paint(painter, QRectF(4, 4, 16, 16), m_icon, false,
                        ViewStyle::nativeColor(ViewStyle::NativeRole::secondaryLabel, this));
}

// Repaints only when the flag really changes; paintEvent() reads the flag to decide on the veil.
void MenuIconButton::enterEvent(QEnterEvent *)
{
    if (!m_hovered) {
        m_hovered = true;
        update();
    }
}

void MenuIconButton::leaveEvent(QEvent *)
{
    if (m_hovered) {
        m_hovered = false;
        update();
    }
}

// Built like MenuIconButton but with a fixed symbol and no tooltip. The target is left to the
// callback, so the button knows nothing about navigation.
MenuBackButton::MenuBackButton(std::function<void()> action, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("backButton"));
    setAccessibleName(QStringLiteral("Back"));
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(24, 24);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void MenuBackButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintHoverVeil(painter, rect(), m_hovered, this);
    IconLibrary::paintSymbol(painter, QRectF(4, 4, 16, 16), QStringLiteral("chevron.left"), 12,
                             ViewStyle::nativeColor(ViewStyle::NativeRole::secondaryLabel, this));
}

void MenuBackButton::enterEvent(QEnterEvent *)
{
    if (!m_hovered) {
        m_hovered = true;
        update();
    }
}

void MenuBackButton::leaveEvent(QEvent *)
{
    if (m_hovered) {
        m_hovered = false;
        update();
    }
}

// ---- header -------------------------------------------------------------------------------------

MenuBarHeaderView::MenuBarHeaderView(std::shared_ptr<MenuBarViewModel> viewModel,
                                     std::shared_ptr<IncidentState> incidentState, QWidget *parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)), m_incidentState(std::move(incidentState))
{
    setObjectName(QStringLiteral("menuBarHeader"));
    auto *row = new QHBoxLayout(this);
    // The row's 12-point inset, with the trailing group pulled 4 points outwards.
    row->setContentsMargins(12 - 4, 4, 12 - 4, 4);
    row->setSpacing(0);
    // The two inner layouts are emptied and filled by the rebuild methods, while the stretch
    // between them stays and keeps the groups at opposite ends.
    m_left = new QHBoxLayout;
    m_left->setSpacing(4);
    m_right = new QHBoxLayout;
    m_right->setSpacing(4);
    row->addLayout(m_left);
    row->addStretch(1);
    row->addLayout(m_right);
    setMinimumHeight(32);

    // Both signals lead to the same refresh(), which reads all its input afresh, so the order in
    // which they arrive does not matter. The direct call fills the row for the first time.
    connect(m_viewModel.get(), &MenuBarViewModel::contentTypeChanged, this, &MenuBarHeaderView::refresh);
    connect(m_incidentState.get(), &IncidentState::pinnedIncidentChanged, this, &MenuBarHeaderView::refresh);
    refresh();
}

// Collected from the layout rather than from a separate list, so the result follows the row from
// left to right and is current after each rebuild.
QList<MenuIconButton *> MenuBarHeaderView::actionButtons() const
{
    QList<MenuIconButton *> out;
    for (int i = 0; i < m_right->count(); ++i)
        if (auto *button = qobject_cast<MenuIconButton *>(m_right->itemAt(i)->widget()))
            out.append(button);
    return out;
}

// Compares before it stores, and stores before it rebuilds, because the rebuild methods read
// m_config and m_buttons. With m_built still false both sides are built, even if the first
// configuration equals the default one.
void MenuBarHeaderView::refresh()
{
    HeaderConfig config = MenuBarHeaderModel::config(m_viewModel->contentType());
    QList<MenuBarHeaderModel::Button> buttons =
        MenuBarHeaderModel::buttons(config.incidentActions, m_incidentState->pinnedIncident());
    // The incident id counts as well as the title, because the reference label is built with it:
    // two incidents showing the same reference still need a new label.
    const bool leftChanged = !m_built || config.title != m_config.title || config.back != m_config.back
                          || (config.incidentActions ? config.incidentActions->incidentId : QString())
                                 != (m_config.incidentActions ? m_config.incidentActions->incidentId : QString());
    // Button equality covers action, icon, tooltip and link but not the incident itself, so a
    // change in the incident's data is checked separately.
    const bool rightChanged = !m_built || buttons != m_buttons
                           || (config.incidentActions.has_value() != m_config.incidentActions.has_value())
                           || (config.incidentActions && m_config.incidentActions
                               && !(config.incidentActions->incident == m_config.incidentActions->incident));
    m_config = std::move(config);
    m_buttons = std::move(buttons);
    m_built = true;
    if (leftChanged)
        rebuildLeft();
    if (rightChanged)
        rebuildRight();
}

void MenuBarHeaderView::rebuildLeft()
{
    // takeAt() hands the item over to the caller, and deleting an item does not delete its widget,
    // so both are deleted here.
    while (QLayoutItem *item = m_left->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        delete item;
    }
    // The widgets these pointed to are gone. Only those that suit the new configuration are set
    // again, so each may stay null.
    m_back = nullptr;
    m_titleLabel = nullptr;
    m_reference = nullptr;

    // Without a back target no button is created, and the title moves to the leading edge.
    if (m_config.back != HeaderConfig::BackDestination::none) {
        m_back = new MenuBackButton(
            [this] {
                // The destination is read afresh at the click.
                const HeaderConfig now = MenuBarHeaderModel::config(m_viewModel->contentType());
                MenuBarHeaderModel::resolveBack(now.back, *m_viewModel);
            },
            this);
        m_left->addWidget(m_back);
    }
    switch (m_config.title.kind) {
    case HeaderConfig::TitleStyle::Kind::copyableReference:
        m_reference = new IncidentReferenceLabel(
            m_config.title.value,
            m_config.incidentActions ? std::optional<QString>(m_config.incidentActions->incidentId) : std::nullopt, this);
        m_left->addWidget(m_reference);
        break;
    // These three kinds look the same here: only the title's value is shown, as text.
    case HeaderConfig::TitleStyle::Kind::text:
    case HeaderConfig::TitleStyle::Kind::incidentReference:
    case HeaderConfig::TitleStyle::Kind::flameWithText: {
        m_titleLabel = new HeaderTitle(this);
        m_titleLabel->setObjectName(QStringLiteral("headerTitle"));
        // HeaderTitle draws text() literally. Plain format makes QLabel measure it the same way,
        // instead of treating a title that contains markup as rich text.
        m_titleLabel->setTextFormat(Qt::PlainText);
        m_titleLabel->setText(m_config.title.value);
        m_titleLabel->setFont(ViewStyle::systemFont(12, QFont::DemiBold));
        QPalette palette = m_titleLabel->palette();
        palette.setColor(QPalette::WindowText, ViewStyle::nativeColor(ViewStyle::NativeRole::secondaryLabel, this));
        m_titleLabel->setPalette(palette);
        m_left->addWidget(m_titleLabel);
        break;
    }
    case HeaderConfig::TitleStyle::Kind::none: break;
    }
}

void MenuBarHeaderView::rebuildRight()
{
    while (QLayoutItem *item = m_right->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        delete item;
    }
    // Each callback holds its own copy of the button, since m_buttons is replaced on a later
    // refresh().
    for (const MenuBarHeaderModel::Button &button : m_buttons)
        m_right->addWidget(new MenuIconButton(button.icon, button.tooltip, [this, button] { runButton(button); }, this));
}

// The link comes from the clicked button, while the incident comes from the configuration current
// at the click. Without incident actions the click is ignored.
void MenuBarHeaderView::runButton(const MenuBarHeaderModel::Button &button)
{
    if (!m_config.incidentActions)
        return;
    // A copy, so the values stay as they were even if a refresh() replaces m_config while the
    // action runs.
    const IncidentHeaderActions actions = *m_config.incidentActions;
    switch (button.action) {
    case MenuBarHeaderModel::Button::Action::openSlackChannel: SafeURL::openSlackChannel(button.url); break;
    case MenuBarHeaderModel::Button::Action::openTeamsChannel: SafeURL::openTeamsChannel(button.url); break;
    case MenuBarHeaderModel::Button::Action::openDashboard: {
        // An address that does not parse strictly or has no scheme opens nothing.
        const QUrl url(Constants::URL::incidentDashboardURL(actions.incidentId), QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            SafeURL::openWeb(url);
        break;
    }
    // Neither call waits for the outcome. The icon switches between pin and unpin once
    // pinnedIncidentChanged triggers refresh().
    case MenuBarHeaderModel::Button::Action::pin: pinTask(m_incidentState, actions.incident); break;
    case MenuBarHeaderModel::Button::Action::unpin: unpinTask(m_incidentState); break;
    }
}

} // namespace quellix
