/*
 * Builds the whole prompt once, in the constructor, as three stacked sections: error banner,
 * content and answer buttons. escalationPromptButtons picks the answers, and a click on one hands
 * a copy of the escalation to the shared service. What comes back is the service's failure state,
 * which updateBanner turns into showing or hiding the banner. The chevron calls no service
 * operation: it flips a flag kept here and signals the change, while the view's owner can set the
 * same flag and read the split button's frame.
 */
#include "views/EscalationPromptView.h"

#include "design/Avatar.h"
#include "design/NoticeBannerView.h"
#include "views/ClampedText.h"
#include "views/IncidentContentView.h"
#include "views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace quellix {

using namespace ViewStyle;

namespace {

// Qt style sheets read eight hex digits as #AARRGGBB, so a translucent colour keeps its alpha:
// black at alpha 128 becomes #80000000.
QString css(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

// The last two looks are the halves of the split button. They are transparent at rest because
// their container paints the background they share.
enum class ButtonLook { primary, secondary, splitLeading, chevron };

// The colours are written into the style sheet when the button is made, so a button keeps them
// until a new sheet is set. The parent owns the button.
QPushButton *makeButton(const QString &text, ButtonLook look, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(interFont(12, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(24);
    QString sheet;
    switch (look) {
    case ButtonLook::primary:
        // The markers are not in reading order: %3 is the text, %1 the fill and %2 the fill under
        // the pointer. This look is inverted, with the content colour as fill and the island's
        // background as text.
        sheet = QStringLiteral("QPushButton { color: %3; background: %1; border: none; border-radius: 6px; padding: 0 10px; }"
                               " QPushButton:hover { background: %2; }")
                    .arg(css(color(Token::contentPrimary)), css(color(Token::contentSecondary)),
                         css(color(Token::islandBackground)));
        break;
    case ButtonLook::secondary:
        sheet = QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px; padding: 0 10px; }"
                               " QPushButton:hover { background: %3; }")
                    .arg(css(color(Token::contentPrimary)), css(color(Token::surfaceSecondary)),
                         css(color(Token::surfaceTertiary)));
        break;
    case ButtonLook::splitLeading:
        // The padding is top, right, bottom, left: 8 pixels at the outer edge and 6 towards the
        // divider.
        sheet = QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0 6px 0 8px; }"
                               " QPushButton:hover { background: %2; }")
                    .arg(css(color(Token::contentPrimary)), css(color(Token::surfaceTertiary)));
        break;
    case ButtonLook::chevron:
        sheet = QStringLiteral("QPushButton { background: transparent; border: none; padding: 0 8px; }"
                               " QPushButton:hover { background: %1; }")
                    .arg(css(color(Token::surfaceTertiary)));
        break;
    }
    button->setStyleSheet(sheet);
    return button;
}

QLabel *makeLabel(const QString &text, const QFont &font, const QColor &c, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Titles and names come from data. QLabel's default mode would render text that looks like
    // HTML as rich text, so plain text is forced.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // The colour goes through the palette, not a style sheet, so a caller can still change it
    // afterwards in the same way, as the constructor does for the creator label.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
    return label;
}

// The chevron of the split button, drawn as the "chevron-down" image.
class ChevronGlyph final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The colour is looked up at each paint, unlike the button colours fixed in their style
        // sheets.
        paintIcon(p, QStringLiteral("chevron-down"), QRectF(rect()), color(Token::contentPrimary));
    }
};

// Priority, escalation path and paging badges of an escalation without incident.
QWidget *makeBadgesRow(const Escalation &escalation, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // Each badge gets a widget of its own, so that 4 pixels part an icon from its text while the
    // row's 16 pixels part one badge from the next.
    auto addBadge = [&](const QString &icon, const QString &text) {
        auto *badge = new QWidget(row);
        auto *b = new QHBoxLayout(badge);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(4);
        // It declares no signals or slots, so it can do without Q_OBJECT, which moc does not
        // support in a local class.
        class Icon final : public QWidget {
        public:
            Icon(QString name, QWidget *parent) : QWidget(parent), m_name(std::move(name)) { setFixedSize(14, 14); }

        protected:
            void paintEvent(QPaintEvent *) override
            {
                QPainter p(this);
                paintIcon(p, m_name, QRectF(rect()), color(Token::contentSecondary));
            }

        private:
            QString m_name;
        };
        b->addWidget(new Icon(icon, badge));
        auto *label = makeLabel(text, interFont(12), color(Token::contentSecondary), badge);
        // The badge labels share this name, so it finds them as a group, not one in particular.
        label->setObjectName(QStringLiteral("badge"));
        b->addWidget(label);
        layout->addWidget(badge);
    };
    // The order of these checks is the order on screen. A missing value adds no widget and so
    // leaves no gap.
    if (escalation.priority)
        addBadge(QStringLiteral("quellix-flame"), escalation.priority->name);
    if (escalation.escalationPathName)
        addBadge(QStringLiteral("type-grid"), *escalation.escalationPathName);
    // Fewer than two people paged give no text, and so no badge.
    if (const auto paging = pagingBadgeText(escalation))
        addBadge(QStringLiteral("user"), *paging);
    // The stretch takes the spare width and keeps the badges together at the leading edge.
    layout->addStretch(1);
    return row;
}

} // namespace

// The first match wins: a creator with both a user and an alert gives "person.fill". The source
// type counts only when the creator has none of the three.
QString EscalationPromptView::sourceAvatarIcon(const Escalation &escalation)
{
    const auto &creator = escalation.creator;
    if (creator.user)
        return QStringLiteral("person.fill");
    if (creator.workflow)
        return QStringLiteral("workflows");
    if (creator.alert)
        return QStringLiteral("exclamationmark.triangle.fill");
    if (escalation.sourceType == QLatin1String("live_call"))
        return QStringLiteral("phone.fill");
    return QStringLiteral("bell.badge.fill");
}

// Members are initialised in their order in the class, so m_escalation is already filled when the
// button list and the creator text are read from it. The parameter has been moved from by then and
// must not be used in the body.
EscalationPromptView::EscalationPromptView(Escalation escalation, std::shared_ptr<EscalationService> service,
                                           QWidget *parent)
    : QWidget(parent), m_escalation(std::move(escalation)), m_service(std::move(service)),
      m_buttons(escalationPromptButtons(m_escalation)), m_banner(nullptr),
      m_creator(makeLabel(m_escalation.creatorText(), interFont(11), QColor(), this))
{
    setObjectName(QStringLiteral("escalation-prompt"));
    // Replaces the invalid colour given to makeLabel in the initialiser list. setAlphaF sets the
    // opacity to 60 percent outright; it does not multiply an alpha the colour already had.
    QColor creatorColor = color(Token::contentPrimary);
    creatorColor.setAlphaF(0.6f);
    QPalette cp = m_creator->palette();
    cp.setColor(QPalette::WindowText, creatorColor);
    m_creator->setPalette(cp);
    m_creator->setAlignment(Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // 1. Error banner.
    auto *bannerBox = new QWidget(this);
    auto *bannerLayout = new QVBoxLayout(bannerBox);
    bannerLayout->setContentsMargins(0, 12, 0, 0);
    // The banner's dismiss handler holds no share in the service; once the service is gone,
    // dismissing does nothing.
    const std::weak_ptr<EscalationService> weakService = m_service;
    // The banner must stay a direct child of bannerBox, because updateBanner and
    // isErrorBannerShown reach the box through parentWidget().
    m_banner = new NoticeBannerView(BannerStyle::error, failureMessage,
                                    [weakService] {
                                        if (auto service = weakService.lock())
                                            service->dismissError();
                                    },
                                    bannerBox);
    bannerLayout->addWidget(m_banner);
    layout->addWidget(bannerBox);

    // 2. Main content.
    auto *main = new QWidget(this);
    auto *mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 12, 0, 16);
    mainLayout->setSpacing(16);
    auto *source = new QWidget(main);
    auto *sourceLayout = new QVBoxLayout(source);
    sourceLayout->setContentsMargins(0, 8, 0, 8);
    sourceLayout->setSpacing(4);
    sourceLayout->addWidget(new EscalationSourceAvatar(m_escalation, 24, source), 0, Qt::AlignHCenter);
    // The label was made as a child of the view, before this container existed, and moves here
    // now.
    m_creator->setParent(source);
    sourceLayout->addWidget(m_creator);
    mainLayout->addWidget(source);

    // A linked incident's block replaces the title, badges and description altogether.
    if (m_escalation.incident) {
        auto *block = new IncidentContentView(main);
        block->setIncident(*m_escalation.incident);
        // The new state is given back to the block through its setter. The block is also the
        // context object, so the connection ends with it.
        connect(block, &IncidentContentView::descriptionExpandedChanged, block, [this, block](bool expanded) {
            m_descriptionExpanded = expanded;
            block->setDescriptionExpanded(expanded);
        });
        mainLayout->addWidget(block);
    } else {
        auto *plain = new QWidget(main);
        auto *plainLayout = new QVBoxLayout(plain);
        plainLayout->setContentsMargins(0, 0, 0, 0);
        plainLayout->setSpacing(8);
        auto *title = makeLabel(m_escalation.title, interFont(16, QFont::Medium), color(Token::contentPrimary), plain);
        title->setWordWrap(true);
        title->setObjectName(QStringLiteral("escalation-title"));
        plainLayout->addWidget(title);
        // Without this check an empty row would still take its share of the layout's spacing.
        if (m_escalation.hasAnyBadge())
            plainLayout->addWidget(makeBadgesRow(m_escalation, plain));
        // An absent description and an empty one are treated alike: no widget and no extra space.
        if (m_escalation.description && !m_escalation.description->isEmpty()) {
            auto *description = new ClampedText(plain);
            description->setObjectName(QStringLiteral("escalation-description"));
            description->setStyle(interFont(13), color(Token::contentPrimary), color(Token::contentPrimary), 4);
            description->setLineLimit(3);  // nothing here expands it
            description->setText(*m_escalation.description, ClampedText::Format::verbatim);
            // This adds to the layout's own spacing of 8, so the description sits 16 pixels below
            // what precedes it.
            plainLayout->addSpacing(8);
            plainLayout->addWidget(description);
        }
        mainLayout->addWidget(plain);
    }
    layout->addWidget(main);

    // 3. Answer buttons on the trailing edge.
    auto *actions = new QWidget(this);
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 12);
    row->setSpacing(8);
    // The leading stretch pushes the buttons to the trailing edge.
    row->addStretch(1);
    // The click handlers capture these by value. Each handler therefore keeps the service alive as
    // long as its connection exists, and acts on the escalation as it was when the prompt was
    // built.
    const std::shared_ptr<EscalationService> svc = m_service;
    const Escalation esc = m_escalation;
    // Widgets are added in list order, which makes the list's order the order on screen. A new
    // enum value needs a case here, or it is listed in m_buttons but gets no widget.
    for (const EscalationPromptButton which : m_buttons) {
        switch (which) {
        case EscalationPromptButton::unavailable: {
            auto *b = makeButton(QStringLiteral("Unavailable"), ButtonLook::secondary, actions);
            connect(b, &QPushButton::clicked, this, [svc, esc] { svc->markUnavailable(esc); });
            m_buttonWidgets.insert(which, b);
            row->addWidget(b);
            break;
        }
        case EscalationPromptButton::ackAndPinSplit: {
            m_splitButton = new QWidget(actions);
            m_splitButton->setObjectName(QStringLiteral("escalation-split-button"));
            m_splitButton->setFixedHeight(24);
            // Makes this plain QWidget paint the background from its style sheet.
            m_splitButton->setAttribute(Qt::WA_StyledBackground);
            // The id selector keeps the rounded background on the container; a rule without a
            // selector would cascade to the children too.
            m_splitButton->setStyleSheet(QStringLiteral("#escalation-split-button { background: %1; border-radius: 6px; }")
                                             .arg(css(color(Token::surfaceSecondary))));
            auto *split = new QHBoxLayout(m_splitButton);
            split->setContentsMargins(0, 0, 0, 0);
            split->setSpacing(0);
            auto *leading = makeButton(QStringLiteral("Acknowledge and pin"), ButtonLook::splitLeading, m_splitButton);
            leading->setObjectName(QStringLiteral("escalation-ack-and-pin"));
            connect(leading, &QPushButton::clicked, this, [svc, esc] { svc->ackAndPin(esc); });
            auto *divider = new QWidget(m_splitButton);
            divider->setFixedWidth(1);
            divider->setAttribute(Qt::WA_StyledBackground);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(color(Token::strokePrimary))));
            m_chevron = makeButton(QString(), ButtonLook::chevron, m_splitButton);
            m_chevron->setObjectName(QStringLiteral("escalation-ack-chevron"));
            // The button has no text, so assistive technology needs a name for it.
            m_chevron->setAccessibleName(QStringLiteral("More actions"));
            // Padding, glyph and padding make 26 pixels.
            m_chevron->setFixedWidth(8 + 10 + 8);
            auto *glyph = new ChevronGlyph(m_chevron);
            // Placed by hand, since the button has no layout: 8 pixels in from the left and (24 -
            // 10) / 2 = 7 from the top, which centres the glyph.
            glyph->setGeometry(8, 7, 10, 10);
            // The glyph covers the middle of the chevron button; without this, clicks there would
            // go to the glyph first.
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The flag changes before the signal goes out, so a slot that asks isAckDropdownOpen()
            // sees the value it was sent.
            connect(m_chevron, &QPushButton::clicked, this, [this] {
                setAckDropdownOpen(!m_ackDropdownOpen);
                Q_EMIT ackDropdownOpenChanged(m_ackDropdownOpen);
            });
            split->addWidget(leading);
            split->addWidget(divider);
            split->addWidget(m_chevron);
            // Looking up ackAndPinSplit gives the leading half, the one that answers. The chevron
            // is reached through chevronButton().
            m_buttonWidgets.insert(which, leading);
            row->addWidget(m_splitButton);
            break;
        }
        case EscalationPromptButton::pinIncident: {
            auto *b = makeButton(QStringLiteral("Pin incident"), ButtonLook::primary, actions);
            connect(b, &QPushButton::clicked, this, [svc, esc] { svc->pin(esc); });
            m_buttonWidgets.insert(which, b);
            row->addWidget(b);
            break;
        }
        case EscalationPromptButton::openInBrowser: {
            auto *b = makeButton(QStringLiteral("Open in browser"), ButtonLook::secondary, actions);
            connect(b, &QPushButton::clicked, this, [svc, esc] { svc->openInBrowser(esc); });
            m_buttonWidgets.insert(which, b);
            row->addWidget(b);
            break;
        }
        case EscalationPromptButton::acknowledge: {
            auto *b = makeButton(QStringLiteral("Acknowledge"), ButtonLook::primary, actions);
            connect(b, &QPushButton::clicked, this, [svc, esc] { svc->ack(esc); });
            m_buttonWidgets.insert(which, b);
            row->addWidget(b);
            break;
        }
        }
    }
    layout->addWidget(actions);

    // With the view as context object, the connection ends when the view is destroyed.
    connect(m_service.get(), &EscalationService::actionFailedChanged, this, &EscalationPromptView::updateBanner);
    // The signal reports changes only, so this first call picks up the state the service already
    // has.
    updateBanner();
}

EscalationPromptView::~EscalationPromptView() = default;

// Reads the state from the service each time, so it can be called at any moment and repeated
// without harm.
void EscalationPromptView::updateBanner()
{
    m_banner->parentWidget()->setVisible(m_service->actionFailed());
}

bool EscalationPromptView::isErrorBannerShown() const
{
    // isVisibleTo ignores whether the view itself is on screen, so the answer is right even before
    // the prompt is first shown.
    return m_banner->parentWidget()->isVisibleTo(this);
}

// Sets the flag without emitting ackDropdownOpenChanged, so an owner that answers the signal by
// calling this does not start a loop. Only the chevron's click emits.
void EscalationPromptView::setAckDropdownOpen(bool open)
{
    m_ackDropdownOpen = open;
}

// The split button is nested in the actions row, so its origin is mapped up to this view. The
// result follows the current layout: ask again after a resize instead of keeping it.
QRect EscalationPromptView::splitButtonFrame() const
{
    if (!m_splitButton)
        return {};
    return QRect(m_splitButton->mapTo(this, QPoint(0, 0)), m_splitButton->size());
}

QPushButton *EscalationPromptView::button(EscalationPromptButton which) const
{
    return m_buttonWidgets.value(which, nullptr);
}

} // namespace quellix
