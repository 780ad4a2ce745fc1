/*
 * Turns the view model's current content into one page below a shared header, inside a scroll area
 * whose bars are hidden. A change of content reaches contentChanged(), which retires the old page,
 * has buildPage() make the next one and cross-fades between them when the kind of content differs.
 * Layout requests on the column become a preferred size, capped by a maximum height and announced
 * through preferredSizeChanged(). An incident's detail page can also carry a debug control that
 * follows the incident it shows.
 */
#include "menubar/MenuBarRootView.h"

#include "views/DebugInButton.h"

#include "design/Dropdown.h"
#include "design/Look.h"
#include "design/MenuPrimitives.h"
#include "design/Shimmer.h"
#include "design/Tooltip.h"
#include "menubar/MenuBarEscalationPromptView.h"
#include "menubar/MenuBarHeaderView.h"
#include "menubar/MenuBarHypothesisPromptView.h"
#include "menubar/MenuBarViewModel.h"
#include "platform/Screens.h"
#include "views/IncidentDetailView.h"
#include "views/IncidentDetailViewModel.h"
#include "views/IncidentsListView.h"
#include "views/SelectedTeamFilter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quellix {

namespace {

// contentKind() and buildPage() both compare with this value and must agree: an event of another
// type is of kind "event" and gets no page.
const QString kHypothesisType = QStringLiteral("investigation_hypothesis_update");

// Paints the old screen's picture at the fade's remaining opacity; transparent for the mouse.
class FadeOverlay final : public QWidget {
public:
    // Both pointers are borrowed from the root view, which refills the picture in place, so the
    // overlay draws whatever the picture holds at the time of painting.
    FadeOverlay(const QPixmap *picture, const QVariantAnimation *fade, QWidget *parent)
        : QWidget(parent), m_picture(picture), m_fade(fade)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // At a current value of 0.25 the old picture is drawn at 0.75 while the new page's effect
        // stands at 0.25.
        painter.setOpacity(1.0 - m_fade->currentValue().toReal());
        painter.drawPixmap(0, 0, *m_picture);
    }

private:
    const QPixmap *m_picture;
    const QVariantAnimation *m_fade;
};

// A screen padded at the sides (and optionally at the bottom).
QWidget *padded(QWidget *screen, int bottom = 0)
{
    // The box starts without a parent and gets one when contentChanged() adds it to the content
    // layout. It becomes the parent of the screen, so deleting the box deletes both.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 0, 6, bottom);
    layout->setSpacing(0);
    layout->addWidget(screen);
    return box;
}

} // namespace

// The name decides whether a change fades. Both detail kinds give "detail", so expanding one does
// not fade, while going from "menu" to a settings page, which is "other", can.
QString MenuBarRootView::contentKind(const ContentType &content)
{
    using Kind = ContentType::Kind;
    switch (content.kind()) {
    case Kind::incidentDetail:
    case Kind::incidentDetailExpanded: return QStringLiteral("detail");
    case Kind::escalationPrompt: return QStringLiteral("escalation");
    case Kind::eventExpanded:
        return content.event().type.rawValue() == kHypothesisType ? QStringLiteral("hypothesis") : QStringLiteral("event");
    case Kind::incidents: return QStringLiteral("incidents");
    case Kind::menu: return QStringLiteral("menu");
    case Kind::testNotification:
    case Kind::pinning:
    case Kind::terminalSettings:
    case Kind::displaySelection:
    case Kind::mcpHelp:
    case Kind::updateSettings:
    case Kind::welcome: return QStringLiteral("other");
    }
    // Reached only by a value outside the enumerators. Leaving out a default label lets the
    // compiler warn when a new kind is not handled above.
    return QStringLiteral("other");
}

int MenuBarRootView::availableHeight()
{
    if (const auto screen = platform::Screens::instance().mainScreen())
        return screen->availableGeometry.height() - 8;
    return kDefaultMaxHeight;
}

MenuBarRootView::MenuBarRootView(std::shared_ptr<MenuBarViewModel> viewModel, std::function<void()> onSwitchToNotch,
                                 std::function<void(const QRectF &)> onFilterTriggerFrameChange,
                                 std::shared_ptr<IntegrationStateSource> integrationState, Options options,
                                 QWidget *parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)), m_onSwitchToNotch(std::move(onSwitchToNotch)),
      m_onFilterTriggerFrameChange(std::move(onFilterTriggerFrameChange)),
      m_integrationState(std::move(integrationState)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("menuBarRoot"));
    Looks::setSurfaceLook(this, Look::native);
    DropdownButton::setCoordinateSpace(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // Must come before the tooltip host and the first page are made, since both are handed this
    // source; quit() later uses it without a null check.
    if (!m_options.timers)
        m_options.timers = TimerSource::system();

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding the bars does not stop scrolling: content taller than the maximum height can still be
    // reached with the wheel.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("menuBarColumn"));
    m_column->setAutoFillBackground(false);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 4, 0, 4);
    m_columnLayout->setSpacing(0);
    // The column is exactly as wide as the panel: a screen that asks for more width than that
    // is given the 400 points (its texts wrap or are cut) instead of making the column scroll
    // sideways.
    m_column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_column->setMaximumWidth(kWidth);

    m_headerBox = new QWidget(m_column);
    auto *headerLayout = new QVBoxLayout(m_headerBox);
    headerLayout->setContentsMargins(6, 0, 6, 0);
    m_header = new MenuBarHeaderView(m_viewModel, m_viewModel->incidentState(), m_headerBox);
    headerLayout->addWidget(m_header);
    m_columnLayout->addWidget(m_headerBox);

    m_contentArea = new QWidget(m_column);
    m_contentArea->setObjectName(QStringLiteral("menuBarContent"));
    m_contentLayout = new QVBoxLayout(m_contentArea);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_columnLayout->addWidget(m_contentArea);
    // Takes up spare height when the viewport is taller than the column needs, so the header and
    // page stay at the top.
    m_columnLayout->addStretch(1);

    // setWidget() turns on the widget's background filling, so it has to be switched off after
    // this call; the earlier setting alone would be lost.
    m_scroll->setWidget(m_column);
    // The scroll area fills what it holds; the panel's painted background must show through.
    m_column->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_column->installEventFilter(this);

    // The overlay is a child of the content area but not in its layout, so it takes no room there
    // and contentChanged() has to set its geometry by hand.
    m_fadeOverlay = new FadeOverlay(&m_fadeFrom, &m_fade, m_contentArea);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(int(kFadeDuration.count()));
    m_fade.setEasingCurve(QEasingCurve::InOutQuad);
    // One value drives both halves of the fade: it raises the new page's opacity, and the repaint
    // makes the overlay draw the old picture fainter.
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_page)
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_page->graphicsEffect()))
                effect->setOpacity(value.toReal());
        m_fadeOverlay->update();
    });
    // Dropping the effect deletes it and lets the page paint directly again; clearing the pixmap
    // releases the old picture.
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        m_fadeOverlay->hide();
        m_fadeFrom = QPixmap();
        if (m_page)
            m_page->setGraphicsEffect(nullptr);
    });

    TooltipHost::install(this, m_options.timers);
    // Made once here and then passed to each debug control, so the controls share one model across
    // pages.
    if (m_options.makeDebugInModel)
        m_debugInModel = m_options.makeDebugInModel();

    connect(m_viewModel.get(), &MenuBarViewModel::contentTypeChanged, this, &MenuBarRootView::contentChanged);
    // Builds the first page without waiting for a signal. m_kind is still empty, so it appears
    // without a fade.
    contentChanged();
    setFixedWidth(kWidth);
}

MenuBarRootView::~MenuBarRootView()
{
    m_fade.stop();
}

void MenuBarRootView::setMaxHeight(int height)
{
    if (m_maxHeight == height)
        return;
    // The first call passes the check above, because an unset optional equals no number. Storing
    // the new hint below keeps the next layout request from announcing the same size again; the
    // signal is sent even if a short page leaves the size unchanged.
    m_maxHeight = height;
    m_lastHint = sizeHint();
    updateGeometry();
    emit preferredSizeChanged();
}

int MenuBarRootView::maxHeight() const
{
    // While no maximum is set, the screen is asked each time, so the limit follows the main
    // screen. An available height of 1040 gives 1032.
    return m_maxHeight ? *m_maxHeight : availableHeight();
}

int MenuBarRootView::contentHeight() const
{
    // The column's preferred height is measured at the width it will have: a wrapping text's
    // height depends on it, and its unwrapped (or narrowest) height would be wrong either way.
    if (m_column->hasHeightForWidth())
        return m_column->heightForWidth(kWidth);
    return m_column->sizeHint().height();
}

QSize MenuBarRootView::sizeHint() const
{
    // A column needing 900 under a maximum of 700 gives 400 x 700 and scrolls; one needing 300
    // gives 400 x 300.
    return {kWidth, std::min(contentHeight(), maxHeight())};
}

bool MenuBarRootView::eventFilter(QObject *watched, QEvent *event)
{
    // A layout request says only that something in the column may have changed, so the hint is
    // compared with the last one and listeners hear of real changes only. The event is passed on,
    // as the column's own layout needs it too.
    if (watched == m_column && event->type() == QEvent::LayoutRequest) {
        const QSize hint = sizeHint();
        if (hint != m_lastHint) {
            m_lastHint = hint;
            updateGeometry();
            emit preferredSizeChanged();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MenuBarRootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
}

void MenuBarRootView::contentChanged()
{
    const ContentType &content = m_viewModel->contentType();
    // Equal content keeps the living page, along with whatever state its widgets hold.
    if (m_shown && *m_shown == content)
        return;
    const QString kind = contentKind(content);
    // Going from one incident's detail to another's builds a fresh screen; any other change of
    // the same kind (the settings pages among themselves) does too, without a fade.
    const bool fade = !m_kind.isEmpty() && kind != m_kind && !ReduceMotion::isOn() && isVisible();

    // Stopping a fade midway does not emit finished(), so the overlay is hidden here and the
    // picture replaced or cleared below.
    m_fade.stop();
    m_fadeOverlay->hide();
    if (fade && m_page && m_page->isVisible() && m_page->width() > 0 && m_page->height() > 0) {
        // The picture has to be taken before the old page is hidden and removed. If there is none,
        // the new page still fades in, over nothing.
        m_fadeFrom = m_page->grab();
        m_fadeOverlay->setGeometry(m_page->geometry());
    } else {
        m_fadeFrom = QPixmap();
    }

    if (m_page) {
        m_contentLayout->removeWidget(m_page);
        m_page->hide();
        // A screen may be replaced from inside its own button's handler.
        m_page->deleteLater();
    }
    m_shown = content;
    m_kind = kind;
    m_headerBox->setVisible(content.kind() != ContentType::Kind::incidents);
    m_page = buildPage(content);
    if (m_page) {
        ++m_pageBuilds;
        m_contentLayout->addWidget(m_page);
        // Shown now, not when the layout's queued show comes round: until then the column
        // measures without the page, and a panel opened on it would first show as tall as its
        // header and grow a moment later, moving its buttons.
        m_page->show();
    }

    if (fade) {
        if (m_page) {
            // The effect starts at 0 so that the page is not seen at full strength before the
            // first step. The page owns it, so a page replaced during the fade takes it along.
            auto *effect = new QGraphicsOpacityEffect(m_page);
            effect->setOpacity(0);
            m_page->setGraphicsEffect(effect);
        }
        if (!m_fadeFrom.isNull()) {
            m_fadeOverlay->show();
            // The new page was added after the overlay and would otherwise cover it.
            m_fadeOverlay->raise();
        }
        m_fade.start();
    }
    // The page is null when the content has no screen here, so receivers must accept null.
    emit pageChanged(m_page);
}

// Returns a page without a parent, which contentChanged() adopts through its layout, or null to
// leave the area under the header empty.
QWidget *MenuBarRootView::buildPage(const ContentType &content)
{
    using Kind = ContentType::Kind;
    MenuBarViewModel &vm = *m_viewModel;
    switch (content.kind()) {
    case Kind::incidents: return buildIncidentsPage();
    case Kind::incidentDetail:
    case Kind::incidentDetailExpanded: {
        const IncidentHeaderInfo &info = content.headerInfo();
        auto *detail = new IncidentDetailView(info.id, info.incident, vm.incidentRepository(), vm.incidentState(),
                                              m_integrationState, true);
        // Set for both detail kinds, so they lead to the same page.
        detail->setDescriptionExpanded(true);
        if (m_options.debugInControl)
            attachDebugIn(detail, info.incident);
        return padded(detail);
    }
    case Kind::escalationPrompt:
        if (!vm.escalationService())
            return nullptr;
        return padded(new MenuBarEscalationPromptView(content.escalation(), vm.escalationService()));
    case Kind::eventExpanded: {
        if (content.event().type.rawValue() != kHypothesisType)
            return nullptr;
        // The weak pointer keeps the page's callback from extending the view model's life; once
        // the model is gone, the button does nothing.
        const std::weak_ptr<MenuBarViewModel> weak = m_viewModel;
        return padded(new MenuBarHypothesisPromptView(content.incident(), content.event(), [weak] {
            if (const auto model = weak.lock())
                model->dismissHypothesisPrompt();
        }));
    }
    case Kind::menu:
    case Kind::terminalSettings:
    case Kind::mcpHelp:
    case Kind::updateSettings:
        // The factory may be unset or may return null; either way there is no page. The menu and
        // terminal settings get no bottom padding, the other two get 4.
        if (m_options.settingsScreens)
            if (QWidget *screen = m_options.settingsScreens(content, vm, m_onSwitchToNotch))
                return padded(screen, content.kind() == Kind::menu || content.kind() == Kind::terminalSettings ? 0 : 4);
        return nullptr;
    case Kind::testNotification:
    case Kind::pinning:
    case Kind::displaySelection:
    case Kind::welcome: return nullptr;
    }
    return nullptr;
}

QWidget *MenuBarRootView::buildIncidentsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("incidentsPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(0);

    auto *list = new IncidentsListView(m_viewModel->incidentState(), true, m_options.timers, page);
    const std::weak_ptr<MenuBarViewModel> weak = m_viewModel;
    list->onSelectIncident = [weak](const Incident &incident) {
        if (const auto model = weak.lock())
            model->selectIncident(incident);
    };
    // Connected only when someone listens and the list has a filter trigger, so the lambda can
    // call the callback without testing it.
    if (m_onFilterTriggerFrameChange && list->filterTrigger())
        connect(list->filterTrigger()->button(), &DropdownButton::frameChanged, this,
                [this](const QRectF &frame) { m_onFilterTriggerFrameChange(frame); });
    layout->addWidget(list);
    layout->addWidget(new MenuSeparator(page));
    auto *settings = new NativeMenuItemRow(std::nullopt, false, QStringLiteral("Settings"), std::nullopt, true, [weak] {
        if (const auto model = weak.lock())
            model->navigateToMenu();
    }, page);
    settings->setObjectName(QStringLiteral("settingsRow"));
    settings->setAccessibleName(QStringLiteral("Settings"));
    layout->addWidget(settings);
    auto *quitRow = new NativeMenuItemRow(std::nullopt, false, QStringLiteral("Quit"), std::nullopt, false,
                                          [this] { quit(); }, page);
    quitRow->setObjectName(QStringLiteral("quitRow"));
    quitRow->setAccessibleName(QStringLiteral("Quit"));
    layout->addWidget(quitRow);
    return page;
}

void MenuBarRootView::attachDebugIn(IncidentDetailView *detail, const Incident &chosen)
{
    const std::weak_ptr<MenuBarViewModel> weak = m_viewModel;
    DebugInHooks hooks;
    hooks.onCollapse = [weak] {
        if (const auto model = weak.lock())
            model->close();
    };
    // The incident is copied, so reopening selects the one this page was built for, even if the
    // detail has since moved to another. The panel is shown before the selection is made.
    hooks.onReopen = [weak, chosen] {
        if (const auto model = weak.lock()) {
            model->showPanel();
            model->selectIncident(chosen);
        }
    };
    hooks.onSetWorkspace = [weak] {
        if (const auto model = weak.lock())
            model->showTerminalSettings();
    };
    // The control follows the incident the detail shows.
    auto place = [this, detail, hooks](const Incident &incident) {
        QLayout *slot = detail->debugInSlot()->layout();
        // The same incident shown again (its details arrived) keeps its control: a click on it
        // must not land on a control on its way out.
        if (slot->count() == 1)
            if (auto *shown = qobject_cast<DebugInButton *>(slot->itemAt(0)->widget());
                shown && shown->incident().id == incident.id) {
                shown->setIncident(incident);
                return;
            }
        // takeAt() hands over the layout item, which must be deleted here, but not the widget in
        // it. The widget goes through deleteLater(), since this may run while one of its handlers
        // is still active.
        while (QLayoutItem *item = slot->takeAt(0)) {
            if (QWidget *old = item->widget())
                old->deleteLater();
            delete item;
        }
        // A null control leaves the slot empty, and the next call then asks the factory again,
        // even for the same incident.
        if (QWidget *control = m_options.debugInControl(incident, m_debugInModel, hooks))
            slot->addWidget(control);
    };
    // With the detail as context, the connection ends when the detail is destroyed. Changes
    // signalled before this point were missed, hence the direct call below.
    connect(detail, &IncidentDetailView::shownIncidentChanged, detail, place);
    // A detail that already holds its incident showed it while it was being built.
    if (detail->screen() == IncidentDetailView::Screen::content)
        if (const auto shown = detail->viewModel()->incident())
            place(*shown);
}

void MenuBarRootView::quit()
{
    // The panel closes first; the application ends a moment later.
    m_viewModel->close();
    // The chosen function is copied out of the options and moved into the timer, so the delayed
    // call does not read m_options.
    auto quit = m_options.quit ? m_options.quit : [] { QCoreApplication::quit(); };
    m_quitTimer = m_options.timers->singleShot(kQuitDelay, std::move(quit));
}

} // namespace quellix
