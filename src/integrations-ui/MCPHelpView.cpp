#include "integrations-ui/MCPHelpView.h"

#include "base/SafeURL.h"
#include "design/HoverButton.h"
#include "design/IconLibrary.h"
#include "design/MenuToggleRow.h"
#include "design/NoticeBannerView.h"
#include "design/Painting.h"
#include "design/StyledLabel.h"
#include "design/Tokens.h"
#include "design/Typography.h"
#include "integrations/MCPProxyPreference.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quellix {

namespace {

// "Learn more" and an up-right arrow in tokenBlue (the panel's link colour in the native look).
class LearnMoreButton final : public HoverButton {
public:
    QColor color = Tokens::color(ColorToken::tokenBlue);

    explicit LearnMoreButton(QWidget *parent = nullptr) : HoverButton(parent)
    {
        setObjectName(QStringLiteral("mcpLearnMore"));
        setText(QStringLiteral("Learn more"));
        setAccessibleName(text());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const qreal width = Painting::textWidth(interFont(12, FontWeight::medium), text()) + 4 + 12;
        return {int(std::ceil(width)), int(std::ceil(Painting::lineHeight(interFont(12, FontWeight::medium))))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = interFont(12, FontWeight::medium);
        const QColor blue = color;
        const qreal textWidth = Painting::textWidth(font, text());
        Painting::drawTextLine(p, QRectF(0, 0, textWidth + 1, height()), font, blue, text(), Qt::AlignLeft, false);
        IconLibrary::paintSymbol(p, QRectF(textWidth + 4, 0, 12, height()), QStringLiteral("arrow.up.right"), 12, blue);
    }
};

} // namespace

MCPHelpView::MCPHelpView(std::optional<PluginNotice> notice, std::function<void()> onNoticeTap,
                         std::function<void(const PluginNotice &)> onNoticeDismiss, Options options, QWidget *parent)
    : LookAware<QWidget>(parent), m_notice(std::move(notice)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("mcpHelp"));
    if (!m_options.readProxy)
        m_options.readProxy = [] { return MCPProxyPreference::isEnabled(); };
    if (!m_options.writeProxy)
        m_options.writeProxy = [](bool enabled) { return MCPProxyPreference::setEnabled(enabled); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_notice) {
        const PluginNotice shown = *m_notice;
        m_banner = new NoticeBannerView(shown, std::move(onNoticeTap), [onNoticeDismiss, shown] {
            if (onNoticeDismiss)
                onNoticeDismiss(shown);
        });
        layout->addWidget(m_banner);
        layout->addSpacing(8);
    }
    m_row = new MenuToggleRow(QStringLiteral("stack"), QStringLiteral("MCP Proxy"), true, 12);
    connect(m_row, &MenuToggleRow::toggled, this, &MCPHelpView::setProxy);
    layout->addWidget(m_row);

    auto *explanation = new QWidget;
    auto *block = new QVBoxLayout(explanation);
    block->setContentsMargins(12, 4, 12, 0);
    block->setSpacing(4);
    m_explanation = new StyledLabel(
        QStringLiteral("The desktop app serves Quellix's MCP tools to your coding agent. If you already connect to "
                       "Quellix's MCP another way, disable this setting to prevent overlap."),
        interStyle(12, FontWeight::regular, ColorToken::contentSecondary), StyledLabel::Format::plain, Qt::AlignLeft);
    m_explanation->setObjectName(QStringLiteral("mcpExplanation"));
    block->addWidget(m_explanation);
    m_learnMore = new LearnMoreButton;
    connect(m_learnMore, &QAbstractButton::clicked, this, [] { SafeURL::openWeb(NoticeContent::learnMoreURL()); });
    block->addWidget(m_learnMore, 0, Qt::AlignLeft);
    layout->addWidget(explanation);
    layout->addStretch(1);
    applyLook();
}

void MCPHelpView::lookChanged()
{
    applyLook();
    LookAware<QWidget>::lookChanged();
}

void MCPHelpView::applyLook()
{
    const bool native = isNative();
    m_explanation->setColor(native ? Tokens::native(NativeColor::secondaryLabel, palette())
                                   : Tokens::color(ColorToken::contentSecondary));
    auto *link = static_cast<LearnMoreButton *>(m_learnMore);
    // The panel's own link colour: its accent is too faint on its light fill for a text.
    link->color = native ? palette().color(QPalette::Active, QPalette::Link) : Tokens::color(ColorToken::tokenBlue);
    link->update();
}

QColor MCPHelpView::learnMoreColor() const
{
    return static_cast<LearnMoreButton *>(m_learnMore)->color;
}

MCPHelpView::~MCPHelpView() = default;

void MCPHelpView::refreshSwitch()
{
    // Nothing loaded yet shows on.
    m_row->setOn(m_enabled.value_or(true));
}

void MCPHelpView::showEvent(QShowEvent *event)
{
    if (!m_enabled)
        load(QPointer<MCPHelpView>(this), m_options.readProxy);
    QWidget::showEvent(event);
}

QCoro::Task<> MCPHelpView::load(QPointer<MCPHelpView> self, std::function<QCoro::Task<bool>()> read)
{
    QCoro::Task<bool> reading = read();
    const bool enabled = co_await reading;
    // The user's own choice, made while the answer was on its way, wins over it.
    if (!self || self->m_enabled)
        co_return;
    self->m_enabled = enabled;
    self->refreshSwitch();
}

void MCPHelpView::setProxy(bool enabled)
{
    m_enabled = enabled;
    refreshSwitch();
    store(QPointer<MCPHelpView>(this), m_options.writeProxy, enabled, ++m_writeSequence);
}

QCoro::Task<> MCPHelpView::store(QPointer<MCPHelpView> self, std::function<QCoro::Task<bool>(bool)> write,
                                 bool enabled, quint64 sequence)
{
    QCoro::Task<bool> writing = write(enabled);
    const bool stored = co_await writing;
    // A refused write puts the switch back, unless the user has moved it again since.
    if (stored || !self || self->m_writeSequence != sequence)
        co_return;
    self->m_enabled = !enabled;
    self->refreshSwitch();
}

} // namespace quellix
