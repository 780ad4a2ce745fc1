/*
 * Shows one of four pages, loading, error, content or blank, according to a view model's state.
 * The model's change signals lead to refresh, which picks the page through chooseScreen and passes
 * an available incident to showIncident. The content page is built in one of two looks, fixed at
 * construction, and later code has to use the widgets of that look. Showing the screen starts a
 * load, and its outcome comes back through the same signals.
 */
#include "views/IncidentDetailView.h"

#include "state/IncidentState.h"
#include "views/ContentScrollArea.h"
#include "views/IncidentContentView.h"
#include "views/IncidentDetailViewModel.h"
#include "views/IntegrationStateSource.h"
#include "views/ScreenErrorState.h"
#include "views/Spinner.h"
#include "views/ViewStyle.h"
#include "design/StyledLabel.h"

#include <QLabel>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quellix {

using namespace ViewStyle;

namespace {
QString colored(const QString &text, const QColor &c)
{
    // The text is escaped because a rich text label would read a name containing "<" as markup.
    // Passing both values to one arg call matters too: a "%1" inside the text is then left alone.
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(c.name(QColor::HexArgb), text.toHtmlEscaped());
}

// A service text: plain, wrapping, a word too long for a line broken anywhere (so a long
// token in a name never widens the panel), aligned to where its own writing starts.
StyledLabel *makeText(QWidget *parent, const QFont &font, const QColor &c)
{
    return new StyledLabel(QString(), TextStyle{font, c, 0}, StyledLabel::Format::plain, Qt::AlignLeft, parent);
}

QLabel *makeLabel(QWidget *parent, const QFont &font, const QColor &c)
{
    auto *label = new QLabel(parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
    return label;
}
} // namespace

// An incident in hand wins over both flags, so a reload or a failed reload keeps the content on
// screen. Without one, loading wins over an error: loading and error both set gives the spinner,
// which is what a retry shows if the old error is still set.
IncidentDetailView::Screen IncidentDetailView::chooseScreen(bool isLoading, bool hasError, bool hasIncident)
{
    if (isLoading && !hasIncident)
        return Screen::loading;
    if (hasError && !hasIncident)
        return Screen::error;
    if (hasIncident)
        return Screen::content;
    return Screen::nothing;
}

IncidentDetailView::IncidentDetailView(QString incidentId, std::optional<Incident> initialIncident,
                                       std::shared_ptr<IncidentRepository> repository,
                                       std::shared_ptr<IncidentState> incidentState,
                                       std::shared_ptr<IntegrationStateSource> integrationState, bool useNativeStyle,
                                       QWidget *parent)
    : QWidget(parent),
      m_viewModel(IncidentDetailViewModel::create(std::move(incidentId), std::move(initialIncident),
                                                  std::move(repository), std::move(incidentState))),
      m_integrationState(std::move(integrationState)), m_native(ViewStyle::markSurfaceLook(this, useNativeStyle)), m_stack(new QStackedWidget(this)),
      m_loading(new QWidget(m_stack)), m_loadingLabel(new QLabel(loadingText, m_loading)),
      m_error(new ScreenErrorState(m_stack)), m_content(new QWidget), m_nothing(new QWidget(m_stack)),
      m_debugInSlot(new QWidget)
{
    setObjectName(QStringLiteral("incident-detail"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // Loading: spinner and caption, centred.
    auto *loading = new QVBoxLayout(m_loading);
    loading->setContentsMargins(0, 8, 0, 0);
    loading->addStretch(1);
    loading->addWidget(new Spinner(useNativeStyle ? nativeColor(NativeRole::label) : color(Token::white), m_loading), 0,
                       Qt::AlignHCenter);
    loading->addWidget(m_loadingLabel, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    m_loadingLabel->setFont(useNativeStyle ? systemFont(12) : interFont(12));
    QPalette lp = m_loadingLabel->palette();
    lp.setColor(QPalette::WindowText,
                useNativeStyle ? nativeColor(NativeRole::secondaryLabel) : color(Token::contentSecondary));
    m_loadingLabel->setPalette(lp);

    // Content, in a scroll view without indicators that is as tall as the content.
    auto *scroll = new ContentScrollArea(m_stack);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(m_content);
    // Has to come after setWidget, because QScrollArea turns background filling on for the widget
    // it takes; left on, it would cover the surface behind the page.
    m_content->setAutoFillBackground(false);
    auto *content = new QVBoxLayout(m_content);
    // The slot is created without a parent and gets one when either branch below adds it to the
    // content layout. Nothing is put into it here, and without margins it takes no space of its
    // own while empty.
    m_debugInSlot->setObjectName(QStringLiteral("debug-in-slot"));
    auto *slotLayout = new QVBoxLayout(m_debugInSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    // Builds the widgets of one look only. showIncident branches on the same choice, so a widget
    // added to one branch must not be used in the other.
    if (useNativeStyle) {
        content->setContentsMargins(12, 8, 12, 12);
        content->setSpacing(0);
        m_nativeTitle = makeText(m_content, systemFont(14, QFont::DemiBold), nativeColor(NativeRole::label));
        m_nativeSubtitle = makeLabel(m_content, systemFont(12), nativeColor(NativeRole::secondaryLabel));
        m_nativeSubtitle->setTextFormat(Qt::RichText);  // two colours; every text in it is escaped
        m_nativeDescription = makeText(m_content, systemFont(13), nativeColor(NativeRole::label));
        content->addWidget(m_nativeTitle);
        content->addSpacing(4);
        content->addWidget(m_nativeSubtitle);
        content->addSpacing(12);
        content->addWidget(m_nativeDescription);
        content->addSpacing(20);
        content->addWidget(m_debugInSlot);
    } else {
        content->setContentsMargins(0, 12, 0, 0);
        content->setSpacing(8);
        m_islandContent = new IncidentContentView(m_content);
        content->addWidget(m_islandContent);
        content->addWidget(m_debugInSlot);
        connect(m_islandContent, &IncidentContentView::descriptionExpandedChanged, this,
                &IncidentDetailView::descriptionExpandedChanged);
    }
    // Takes up spare height, so short content stays at the top of the page.
    content->addStretch(1);

    // The order of these calls sets the page indexes. The scroll area is a local variable that
    // refresh reaches as index 2, so it has to stay third.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_error);
    m_stack->addWidget(scroll);
    m_stack->addWidget(m_nothing);

    m_error->setTexts(errorTitle, fallbackErrorMessage);
    // The action is stored in the error page, and a shared pointer there would keep the model
    // alive for as long as the action exists.
    const std::weak_ptr<IncidentDetailViewModel> weakModel = m_viewModel;
    // This lambda is an ordinary function that returns a task, not a coroutine itself, so the
    // captured pointer is read before anything can suspend.
    m_error->retryAction = [weakModel]() -> QCoro::Task<> {
        if (auto model = weakModel.lock())
            return model->refresh();
        // The caller expects a task in either case, so a model that is gone yields one that
        // finishes at once.
        return []() -> QCoro::Task<> { co_return; }();
    };

    IncidentDetailViewModel *model = m_viewModel.get();
    // One loop can connect all four because their pointers have the same type; a signal with
    // different parameters would need its own connect.
    for (auto signal : {&IncidentDetailViewModel::incidentChanged, &IncidentDetailViewModel::isLoadingChanged,
                        &IncidentDetailViewModel::hasErrorChanged, &IncidentDetailViewModel::errorMessageChanged})
        connect(model, signal, this, &IncidentDetailView::refresh);
    // Anything the model set while being created came before these connections, so the first page
    // is chosen directly.
    refresh();
}

IncidentDetailView::~IncidentDetailView() = default;

void IncidentDetailView::setDescriptionExpanded(bool expanded)
{
    // The native look shows its description in full and has nothing to expand, so the flag has no
    // effect there.
    if (m_islandContent)
        m_islandContent->setDescriptionExpanded(expanded);
}

void IncidentDetailView::refresh()
{
    const auto &model = *m_viewModel;
    m_screen = chooseScreen(model.isLoading(), model.hasError(), model.incident().has_value());
    switch (m_screen) {
    case Screen::loading:
        m_stack->setCurrentWidget(m_loading);
        break;
    case Screen::error:
        // A failure without a message shows the general one, which also replaces the text of an
        // earlier error.
        m_error->setTexts(errorTitle, model.errorMessage().value_or(fallbackErrorMessage));
        m_stack->setCurrentWidget(m_error);
        break;
    case Screen::content:
        // The incident can be dereferenced because chooseScreen returns content only when one is
        // present.
        showIncident(*model.incident());
        m_stack->setCurrentIndex(2);
        break;
    case Screen::nothing:
        m_stack->setCurrentWidget(m_nothing);
        break;
    }
}

void IncidentDetailView::showIncident(const Incident &incident)
{
    if (m_native) {
        m_nativeTitle->setText(incident.name);
        const auto lead = incident.leadAssignee();
        // The bullet belongs to the first span, so it keeps the secondary colour even when a
        // missing lead turns the second span tertiary.
        const QString subtitle = colored(incident.subtitleText() + QStringLiteral(" \u2022 "),
                                         nativeColor(NativeRole::secondaryLabel, this))
                                 + (lead ? colored(lead->name, nativeColor(NativeRole::secondaryLabel, this))
                                         : colored(noLeadText, nativeColor(NativeRole::tertiaryLabel, this)));
        m_nativeSubtitle->setText(subtitle);
        const auto summary = incident.displaySummary();
        m_nativeDescription->setText(summary.value_or(noDescriptionText));
        // The panel's own text colour: the island's light token would vanish on a light panel.
        m_nativeDescription->setColor(nativeColor(summary ? NativeRole::label : NativeRole::tertiaryLabel, this));
    } else {
        m_islandContent->setIncident(incident);
    }
    // Sent on each refresh that ends on the content page, including one caused by a loading or
    // error flag alone, so receivers must expect the same incident more than once.
    Q_EMIT shownIncidentChanged(incident);
}

void IncidentDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and do not start a reload. Being shown again by the application does.
    if (event->spontaneous())
        return;
    // The integration source is optional, and the incident loads with or without it.
    if (m_integrationState)
        m_integrationState->refresh();
    m_viewModel->loadIncidentDetails();  // fire and forget; the model outlives the screen until it ends
}

} // namespace quellix
