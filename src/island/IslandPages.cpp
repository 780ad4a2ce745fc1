/*
 * Builds the widget tree for the island's current content and decides when an existing one can
 * stay. IslandView compares keyFor's result with the key of the page on screen: a new key leads to
 * build, an equal one to update. build creates the page, connects its handlers to the model and
 * wraps it in the frames that limit its size. The result separates `root`, which goes into the
 * body's layout, from `page`, which IslandView casts to find triggers and set flags.
 */
#include "island/IslandPages.h"

#include "base/LoggerFactory.h"
#include "design/IslandBody.h"
#include "island/IslandContentRouting.h"
#include "island/IslandViewModel.h"
#include "views/EscalationPromptView.h"
#include "views/EventExpandedView.h"
#include "views/HypothesisExpandedView.h"
#include "views/DebugInButton.h"
#include "views/IncidentDetailView.h"
#include "views/IntegrationStateSource.h"
#include "views/IncidentsListView.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace quellix {

IslandPageFrame::IslandPageFrame(QWidget *content, int width, int maxHeight, QWidget *parent)
    : QWidget(parent), m_content(content), m_width(width), m_maxHeight(maxHeight)
{
    setObjectName(QStringLiteral("islandPageFrame"));
    content->setParent(this);
    // The content is in no layout of this frame, so its own layout requests are watched to notice
    // when its wanted size changes.
    content->installEventFilter(this);
    setFixedWidth(width);
    setMaximumHeight(maxHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

// The height the content wants at the fixed width, capped. With a cap of 270, content that wants
// 400 gets 270 and content that wants 120 gets 120.
int IslandPageFrame::contentHeight() const
{
    const int wanted =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(m_width) : m_content->sizeHint().height();
    return std::min(wanted, m_maxHeight);
}

QSize IslandPageFrame::sizeHint() const
{
    return {m_width, contentHeight()};
}

void IslandPageFrame::resizeEvent(QResizeEvent *)
{
    // Content wanting 200 gets 150 in a frame 150 high, but stays at 200 in one 250 high, leaving
    // the rest empty below it.
    m_content->setGeometry(0, 0, m_width, std::min(contentHeight(), height()));
}

bool IslandPageFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        // Tells the surrounding layout that the size hint changed. The content is then placed
        // directly, because no resize event follows if the frame ends up the same size.
        updateGeometry();
        m_content->setGeometry(0, 0, m_width, contentHeight());
    }
    return QWidget::eventFilter(watched, event);
}

namespace IslandPages {

namespace {

using Kind = ContentType::Kind;

// Holds one child with fixed margins; a plain box, so its size is the child's plus them.
QWidget *withMargins(QWidget *content, QMargins margins, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(content);
    return box;
}

// Pages that later work builds (settings) show their name meanwhile.
QWidget *stubPage(const ContentType &content, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // the name carries the service's ids
    label->setText(IslandViewModel::describe(content));
    // IslandView::setSettingsPages looks for this name to replace the stub once the real pages are
    // supplied, so the two must stay the same.
    label->setObjectName(QStringLiteral("islandStubPage"));
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(120);
    return label;
}

} // namespace

// The key must change whenever a different widget is needed, since update() refreshes nothing but
// a detail's description flag.
QString keyFor(const ContentType &content)
{
    switch (content.kind()) {
    case Kind::incidentDetail:
    case Kind::incidentDetailExpanded: return QStringLiteral("detail:") + content.headerInfo().id;
    case Kind::eventExpanded:
        // Both ids take part, so a second event of the same incident gets a new card: incident 7
        // with events 1 and 2 gives "event:7:1" and "event:7:2".
        return QStringLiteral("event:") + content.incident().id + u':' + content.event().id;
    default: return IslandViewModel::describe(content);
    }
}

IslandPage build(const ContentType &content, const Context &context, QWidget *parent)
{
    IslandPage result;
    result.key = keyFor(content);
    IslandViewModel *vm = context.model.get();
    // Handlers test this pointer before use; it turns null when the model is destroyed, and a late
    // call then does nothing. `vm` itself is used unchecked, so the context must carry a model.
    QPointer<IslandViewModel> weakVm(vm);

    switch (content.kind()) {
    // Only the key is filled in; root and page stay null.
    case Kind::pinning: return result;

    case Kind::incidents: {
        // The list reaches 8 points into the body's side insets and 10 into its bottom inset.
        auto *list = new IncidentsListView(vm->incidentState(), false, context.timers);
        list->setObjectName(QStringLiteral("islandIncidentsList"));
        list->onSelectIncident = [weakVm](const Incident &incident) {
            if (weakVm)
                weakVm->selectIncident(incident);
        };
        // With the standard width of 490 the frame is 506 wide, and the 8-point margins on both
        // sides bring the root to 522. The height stops at 270.
        auto *frame = new IslandPageFrame(list, IslandContentFrame::width + 16, 260 + 10);
        result.page = list;
        result.root = withMargins(frame, QMargins(8, 0, 8, 0), parent);
        break;
    }

    case Kind::incidentDetail:
    case Kind::incidentDetailExpanded: {
        const IncidentHeaderInfo &info = content.headerInfo();
        auto *detail = new IncidentDetailView(info.id, info.incident, vm->incidentRepository(), vm->incidentState(),
                                              context.integrationState, false);
        detail->setObjectName(QStringLiteral("islandIncidentDetail"));
        // Set before the signal is connected, so that giving the page its starting state cannot
        // reach toggleDescription and flip the content back.
        detail->setDescriptionExpanded(content.kind() == Kind::incidentDetailExpanded);
        // The flag lives in the content: flipping it switches between the two detail cases.
        QObject::connect(detail, &IncidentDetailView::descriptionExpandedChanged, vm,
                         [weakVm](bool) {
                             // The signal's value is ignored and the model toggles, which is right
                             // only while the view's flag and the content agree; update() keeps
                             // them in step.
                             if (weakVm)
                                 weakVm->toggleDescription();
                         });
        if (context.debugInModel && context.integrationState) {
            DebugInButton::Actions actions;
            actions.onCollapse = [weakVm] {
                if (weakVm)
                    weakVm->close();
            };
            // The incident is copied into the closure because `info` refers into the content,
            // which may have been replaced by the time the island reopens.
            actions.onReopen = [weakVm, incident = info.incident] {
                if (!weakVm)
                    return;
                weakVm->open();
                weakVm->selectIncident(incident);
            };
            actions.onSetWorkspace = [weakVm] {
                if (weakVm)
                    weakVm->showTerminalSettings();
            };
            // IslandView finds this button among the detail's children and anchors the agents
            // dropdown to it.
            DebugInButton::attachTo(detail, context.integrationState->state(), context.debugInModel, actions, false);
        }
        auto *frame = new IslandContentFrame(new IslandBodyPadding(detail), 600);
        result.page = detail;
        result.root = new IslandBodyView(frame, parent);
        break;
    }

    case Kind::escalationPrompt: {
        auto *prompt = new EscalationPromptView(content.escalation(), vm->escalationService());
        prompt->setObjectName(QStringLiteral("islandEscalationPrompt"));
        // An empty std::function would throw when called, hence the check. With the prompt as
        // context object the connection ends when the prompt is destroyed.
        if (context.onAckDropdownOpenChanged)
            QObject::connect(prompt, &EscalationPromptView::ackDropdownOpenChanged, prompt,
                             context.onAckDropdownOpenChanged);
        // IslandView::warmUpPrompt nests the same wrappers in the same order to rehearse this
        // page; a change here belongs there too.
        auto *body = new IslandBodyView(new IslandBodyPadding(prompt));
        result.page = prompt;
        result.root = new IslandContentFrame(body, 600, parent);
        break;
    }

    case Kind::eventExpanded: {
        const Event &event = content.event();
        const Incident &incident = content.incident();
        // The two card classes are held as a plain QWidget, so the handlers are assigned in each
        // branch, while the concrete type is still known.
        QWidget *card = nullptr;
        const auto onDismiss = [weakVm] {
            if (weakVm)
                weakVm->dismissEvent(false);
        };
        const auto onView = [weakVm] {
            if (weakVm)
                weakVm->viewEvent();
        };
        if (IslandContentRouting::eventPageFor(event) == IslandContentRouting::EventPage::hypothesis) {
            auto *view = new HypothesisExpandedView(event, incident);
            view->onDismiss = onDismiss;
            view->onView = onView;
            card = view;
        } else {
            auto *view =
                new EventExpandedView(event, incident, LoggerFactory::logger(QStringLiteral("event-notification")));
            view->onDismiss = onDismiss;
            view->onView = onView;
            card = view;
        }
        card->setObjectName(QStringLiteral("islandEventCard"));
        result.page = card;
        result.root = new IslandContentFrame(card, 600, parent);
        break;
    }

    case Kind::welcome:
        // The card sits in the body's column, as tall as its content within the 200-point area.
        if (QWidget *welcome = context.pageFactory ? context.pageFactory(content) : nullptr) {
            result.page = welcome;
            result.root = new IslandBodyView(new IslandContentFrame(welcome, 200), parent);
            break;
        }
        // Without a factory, or when it returns null, the welcome content is offered to the
        // settings hook and ends as a stub if that declines too.
        [[fallthrough]];
    case Kind::testNotification:
    case Kind::menu:
    case Kind::terminalSettings:
    case Kind::displaySelection:
    case Kind::updateSettings:
    case Kind::mcpHelp: {
        if (context.settingsPages.build) {
            IslandPage built = context.settingsPages.build(content, context, parent);
            if (built.root) {
                // The hook's own key is overwritten, so the page's key always equals
                // keyFor(content), which IslandView compares against.
                built.key = result.key;
                return built;
            }
        }
        QWidget *stub = stubPage(content, nullptr);
        result.page = stub;
        result.root = new IslandBodyView(new IslandContentFrame(stub, 600), parent);
        break;
    }
    }
    return result;
}

void update(const IslandPage &page, const ContentType &content)
{
    // The cast gives null for another kind of page or for no page at all, and nothing happens.
    // After a toggle from the detail itself, the changed content comes back through here and sets
    // the value the view already shows.
    if (auto *detail = qobject_cast<IncidentDetailView *>(page.page))
        detail->setDescriptionExpanded(content.kind() == Kind::incidentDetailExpanded);
}

} // namespace IslandPages

} // namespace quellix
