/*
 * Builds the hypothesis prompt in one pass: the constructor lays out a source line, the title and
 * body, and a button row. Nothing here refreshes them later, so a changed event needs a new view.
 * The static helpers turn the model into title, body and link without needing a widget. The view
 * never closes itself; its buttons leave that to the dismiss callback.
 */
#include "menubar/MenuBarHypothesisPromptView.h"

#include "base/SafeURL.h"
#include "design/ButtonStyles.h"
#include "design/IconLibrary.h"
#include "menubar/MenuBarHeaderModel.h"
#include "menubar/MenuBarPromptParts.h"
#include "model/EventContentDetail.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quellix {

using MenuBarPromptParts::label;
using Role = ViewStyle::NativeRole;

namespace {

// The "investigations-avatar" image fitted into 20 x 20, clipped to a radius of 6.
class InvestigationAvatar final : public QWidget {
public:
    explicit InvestigationAvatar(QWidget *parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(rect(), 6, 6);
        // The clip limits only what is drawn after it, so it has to be set before the icon is
        // painted.
        painter.setClipPath(clip);
        IconLibrary::paint(painter, QRectF(rect()), QStringLiteral("investigations-avatar"),
                           ViewStyle::nativeColor(Role::secondaryLabel, this));
    }
};

} // namespace

QString MenuBarHypothesisPromptView::titleText(const Event &event)
{
    if (const auto content = event.hypothesisContent())
        return content->header;
    return event.conciseTitle();
}

QString MenuBarHypothesisPromptView::bodyText(const Event &event)
{
    if (const auto content = event.hypothesisContent())
        return content->bodyWithBullets();
    return {};
}

std::optional<QUrl> MenuBarHypothesisPromptView::slackLink(const Incident &incident)
{
    return MenuBarHeaderModel::parseLink(incident.slackChannelURL);
}

MenuBarHypothesisPromptView::MenuBarHypothesisPromptView(Incident incident, Event event,
                                                         std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), m_incident(std::move(incident)), m_event(std::move(event)), m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("menuBarHypothesisPrompt"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *source = new QHBoxLayout;
    source->setContentsMargins(12, 8, 12, 12);
    source->setSpacing(8);
    source->addWidget(new InvestigationAvatar(this));
    QLabel *sourceText = label(QStringLiteral("Investigation update"), 12, QFont::Normal, Role::secondaryLabel, false, this);
    // label() aligns its text to the top; this centres the single line beside the avatar.
    sourceText->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // The stretch gives the text what the avatar leaves: in a view 388 wide, 388 - 24 - 20 - 8 =
    // 336.
    source->addWidget(sourceText, 1);
    column->addLayout(source);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(12, 0, 12, 20);
    content->setSpacing(8);
    // Reads m_event, because the event parameter was moved from in the initialiser list.
    m_title = label(titleText(m_event), 14, QFont::DemiBold, Role::label, true, this);
    m_title->setObjectName(QStringLiteral("hypothesisTitle"));
    m_body = MenuBarPromptParts::bodyLabel(bodyText(m_event), this);
    m_body->setObjectName(QStringLiteral("hypothesisBody"));
    content->addWidget(m_title);
    content->addWidget(m_body);
    column->addLayout(content);

    QHBoxLayout *actions = MenuBarPromptParts::actionRow();
    m_close = new StyledButton(ButtonStyle::nativeOutlined, QStringLiteral("Close"), this);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a callback the click does nothing.
        if (m_onDismiss)
            m_onDismiss();
    });
    actions->addWidget(m_close);
    if (const auto link = slackLink(m_incident)) {
        // Without a link m_slack stays null, and callers of slackButton() must allow for that.
        m_slack = new StyledButton(ButtonStyle::nativeOutlined, QStringLiteral("Open in Slack"), this);
        // The lambda keeps its own copy of the URL, since link ends with this block. The channel
        // is opened before the callback runs, as the callback may lead to this view being
        // replaced.
        connect(m_slack, &QAbstractButton::clicked, this, [this, url = *link] {
            SafeURL::openSlackChannel(url);
            if (m_onDismiss)
                m_onDismiss();
        });
        actions->addWidget(m_slack);
    }
    column->addLayout(actions);
}

} // namespace quellix
