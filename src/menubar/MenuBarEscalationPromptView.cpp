/*
 * Builds the whole prompt once, in the constructor: controlsFor() turns the escalation into an
 * ordered list of controls, and the column is filled from top to bottom with the banner, the
 * source, the content and a widget for each control. The escalation is kept for the widget's life
 * and handed to the shared service with each answer. After construction only the banner changes
 * here: its visibility follows the service's failure flag through actionFailedChanged and
 * updateBanner().
 */
#include "menubar/MenuBarEscalationPromptView.h"

#include "design/Avatar.h"
#include "design/ButtonStyles.h"
#include "design/IconLibrary.h"
#include "design/NoticeBannerView.h"
#include "menubar/MenuBarPromptParts.h"
#include "menubar/MenuBarSpacedLabel.h"
#include "views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace quellix {

using MenuBarPromptParts::label;
using Role = ViewStyle::NativeRole;

namespace {

bool isLinked(const Escalation &escalation)
{
    return escalation.incident.has_value();
}

// An escalation that does not say whether it can be acknowledged counts as one that cannot, so no
// acknowledging control is offered for it.
bool canAck(const Escalation &escalation)
{
    return escalation.canAcknowledge.value_or(false);
}

// The trailing segment of the split button: the "chevron-down" image on a black veil at 0.12
// while hovered; its menu holds the plain acknowledgement.
class SplitChevron final : public QToolButton {
public:
    explicit SplitChevron(QWidget *parent) : QToolButton(parent)
    {
        setObjectName(QStringLiteral("splitChevron"));
        setAccessibleName(QStringLiteral("More actions"));
        // InstantPopup opens the menu on the press itself, so the chevron needs no click handler.
        setPopupMode(QToolButton::InstantPopup);
        setFixedSize(10 + 2 + 8, 24);
        setFocusPolicy(Qt::NoFocus);
        // Hover tracking repaints the button when the pointer enters or leaves, which paintEvent()
        // needs to switch the veil on and off.
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Replaces the tool button's own painting without calling the base class, so the style draws
    // no frame or menu arrow of its own.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The veil's alpha is 0.12 of 255, 30.6, rounded to 31.
        if (underMouse())
            painter.fillRect(rect(), QColor(0, 0, 0, 31));
        // 10 x 10 frame, 2 points in from the trailing edge; the image in its own colours
        // (not tinted like a template).
        const QRectF frame(width() - 2 - 10 - 3, (height() - 10) / 2.0, 10, 10);
        IconLibrary::paint(painter, frame, QStringLiteral("chevron-down"), QColor());
    }
};

// The accent-coloured capsule (radius 6, 24 high) that holds the split button's two parts.
class SplitCapsule final : public QWidget {
public:
    // Only the height is fixed; the width comes from the row layout that the constructor of the
    // prompt puts inside.
    explicit SplitCapsule(QWidget *parent) : QWidget(parent) { setFixedHeight(24); }

protected:
    // Paints the background alone. The leading button, divider and chevron are child widgets, so
    // they appear on top of it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ViewStyle::nativeColor(Role::accent, this));
        painter.drawRoundedRect(rect(), 6, 6);
    }
};

} // namespace

// Unavailable is always offered and comes first. A linked escalation adds exactly one control, the
// split button or plain pinning, and never the browser link. An unlinked one adds up to two: one
// that can be acknowledged and has a permalink gives unavailable, acknowledge, openInBrowser; one
// with neither gives unavailable alone.
QList<MenuBarEscalationPromptView::Control> MenuBarEscalationPromptView::controlsFor(const Escalation &escalation)
{
    QList<Control> out{Control::unavailable};
    if (isLinked(escalation)) {
        out.append(canAck(escalation) ? Control::ackAndPinSplit : Control::pinIncident);
    } else {
        if (canAck(escalation))
            out.append(Control::acknowledge);
        if (escalation.permalinkURL())
            out.append(Control::openInBrowser);
    }
    return out;
}

// The parameter has been moved from by the time the controls are worked out, so they are read from
// m_escalation. That relies on m_escalation being declared before m_controls, since members are
// initialised in declaration order.
MenuBarEscalationPromptView::MenuBarEscalationPromptView(Escalation escalation,
                                                         std::shared_ptr<EscalationService> service, QWidget *parent)
    : QWidget(parent), m_escalation(std::move(escalation)), m_service(std::move(service)),
      m_controls(controlsFor(m_escalation))
{
    setObjectName(QStringLiteral("menuBarEscalationPrompt"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. The error banner.
    // (A box of its own, so that its padding goes with it.)
    auto *bannerBox = new QWidget(this);
    auto *bannerLayout = new QVBoxLayout(bannerBox);
    bannerLayout->setContentsMargins(12, 8, 12, 0);
    // The dismiss callback only tells the service. The banner is hidden when the service reports
    // the change, not by the click itself.
    m_banner = new NoticeBannerView(BannerStyle::error, failureMessage, [this] { m_service->dismissError(); }, bannerBox);
    bannerLayout->addWidget(m_banner);
    column->addWidget(bannerBox);

    // 2. Who paged.
    auto *source = new QHBoxLayout;
    source->setContentsMargins(12, 8, 12, 12);
    source->setSpacing(8);
    source->addWidget(new EscalationSourceAvatar(m_escalation, 24, this));
    QLabel *creator = label(m_escalation.creatorText(), 12, QFont::Normal, Role::secondaryLabel, true, this);
    source->addWidget(creator, 1, Qt::AlignVCenter);
    column->addLayout(source);

    // 3. The content.
    auto *content = new QVBoxLayout;
    content->setContentsMargins(12, 0, 12, 20);
    content->setSpacing(4);
    if (const auto &incident = m_escalation.incident) {
        m_title = label(incident->name, 14, QFont::DemiBold, Role::label, true, this);
        content->addWidget(m_title);
        // One text of two parts (it wraps as one): the subtitle and a bullet, then the lead, or
        // "No incident lead" in the tertiary colour.
        const QString head = incident->subtitleText() + QStringLiteral(" \u2022 ");
        // Without a lead the placeholder takes the name's place, so the line has a tail in both
        // cases and the colour set below has something to apply to.
        const auto lead = incident->leadAssignee();
        m_subtitle = new MenuBarSpacedLabel(head + (lead ? lead->name : noLeadText), 0, this);
        m_subtitle->setObjectName(QStringLiteral("subtitle"));
        m_subtitle->setFont(ViewStyle::systemFont(12, QFont::Normal));
        QPalette palette = m_subtitle->palette();
        palette.setColor(QPalette::WindowText, ViewStyle::nativeColor(Role::secondaryLabel, this));
        m_subtitle->setPalette(palette);
        // The tail starts where the head ends, counted in UTF-16 units: a subtitle of 13
        // characters plus the three of the bullet and its spaces puts the start at 16.
        m_subtitle->setTailColor(int(head.size()),
                                 ViewStyle::nativeColor(lead ? Role::secondaryLabel : Role::tertiaryLabel, this));
        content->addWidget(m_subtitle);
        // The extra gap is added together with the text, so an incident without a summary leaves
        // no empty space under its subtitle.
        if (const auto summary = incident->displaySummary()) {
            content->addSpacing(8);
            m_description = MenuBarPromptParts::bodyLabel(*summary, this);
            content->addWidget(m_description);
        }
    } else {
        m_title = label(m_escalation.title, 14, QFont::DemiBold, Role::label, true, this);
        content->addWidget(m_title);
        // An empty description is treated like a missing one.
        if (m_escalation.description && !m_escalation.description->isEmpty()) {
            content->addSpacing(8);
            m_description = MenuBarPromptParts::bodyLabel(*m_escalation.description, this);
            content->addWidget(m_description);
        }
    }
    // Both branches above may leave m_description null, and descriptionLabel() then returns null.
    if (m_description)
        m_description->setObjectName(QStringLiteral("description"));
    column->addLayout(content);

    // 4. The answers.
    QHBoxLayout *actions = MenuBarPromptParts::actionRow();
    // Makes one outlined button for a service operation, given as a pointer to a member function
    // that takes the escalation. The button is also filed under its control so that button() can
    // find it.
    auto outlined = [this, actions](Control control, const QString &text, auto operation) {
        auto *button = new StyledButton(ButtonStyle::nativeOutlined, text, this);
        connect(button, &QAbstractButton::clicked, this, [this, operation] { (m_service.get()->*operation)(m_escalation); });
        m_buttons.insert(control, button);
        actions->addWidget(button);
    };
    // The buttons are added in list order, so controlsFor() alone decides their sequence on
    // screen.
    for (const Control control : m_controls) {
        switch (control) {
        case Control::unavailable:
            outlined(control, QStringLiteral("Unavailable"), &EscalationService::markUnavailable);
            break;
        case Control::pinIncident: outlined(control, QStringLiteral("Pin incident"), &EscalationService::pin); break;
        case Control::acknowledge: outlined(control, QStringLiteral("Acknowledge"), &EscalationService::ack); break;
        case Control::openInBrowser:
            outlined(control, QStringLiteral("Open in browser"), &EscalationService::openInBrowser);
            break;
        // The one control made of several widgets. Only its leading button is filed in m_buttons;
        // the chevron and its menu are reached through chevron() and splitMenu().
        case Control::ackAndPinSplit: {
            auto *capsule = new SplitCapsule(this);
            auto *row = new QHBoxLayout(capsule);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            auto *leading =
                new StyledButton(ButtonStyle::nativePrimarySplitButtonLeading, QStringLiteral("Acknowledge and pin"), capsule);
            connect(leading, &QAbstractButton::clicked, this, [this] { m_service->ackAndPin(m_escalation); });
            m_buttons.insert(control, leading);
            row->addWidget(leading);
            auto *divider = new QWidget(capsule);
            divider->setFixedWidth(1);
            // A plain QWidget does not paint its Window colour unless it is told to fill its
            // background. The alpha of 51 is 0.2 of 255.
            divider->setAutoFillBackground(true);
            QPalette palette = divider->palette();
            palette.setColor(QPalette::Window, QColor(255, 255, 255, 51));
            divider->setPalette(palette);
            row->addWidget(divider);
            m_chevron = new SplitChevron(capsule);
            // QToolButton::setMenu() does not take ownership, so the chevron is made the menu's
            // parent to have the menu deleted with it.
            m_menu = new QMenu(m_chevron);
            m_menu->addAction(QStringLiteral("Acknowledge"), this, [this] { m_service->ack(m_escalation); });
            m_chevron->setMenu(m_menu);
            row->addWidget(m_chevron);
            actions->addWidget(capsule);
            break;
        }
        }
    }
    column->addLayout(actions);

    // The direct call after connecting sets the starting state: a prompt opened while the service
    // already reports a failure shows the banner at once, and otherwise the box is hidden.
    connect(m_service.get(), &EscalationService::actionFailedChanged, this, &MenuBarEscalationPromptView::updateBanner);
    updateBanner();
}

// Null for a control that this escalation does not offer.
StyledButton *MenuBarEscalationPromptView::button(Control control) const
{
    return m_buttons.value(control, nullptr);
}

// Asks isHidden() rather than isVisible(), so the answer reflects updateBanner() even while the
// prompt or its window is not on screen.
bool MenuBarEscalationPromptView::isErrorBannerShown() const
{
    return !m_banner->parentWidget()->isHidden();
}

// Hides the surrounding box and not just the banner; otherwise the box's 8-point top margin would
// still take up space.
void MenuBarEscalationPromptView::updateBanner()
{
    m_banner->parentWidget()->setVisible(m_service->actionFailed());
}

} // namespace quellix
