/*
 * Lays out the welcome page as a centred column: an empty band at the top, the title, a short text
 * and the start button. The button paints itself in fixed light-scheme colours, and a click on it
 * runs the callback given to the page, which is the page's only way to report back.
 */
#include "onboarding/WelcomeStepView.h"

#include "design/OnboardingButton.h"
#include "design/Painting.h"
#include "design/StyledLabel.h"
#include "design/Tokens.h"
#include "design/Typography.h"
#include "design/WindowFrame.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quellix {

namespace {

// "Start setup": the page draws its own dark button, inset 16 by 8 around the label.
class StartSetupButton final : public OnboardingButtonBase {
public:
    explicit StartSetupButton(QWidget *parent = nullptr) : OnboardingButtonBase(parent)
    {
        setText(QStringLiteral("Start setup"));
        setAccessibleName(text());
        setObjectName(QStringLiteral("startSetup"));
        WindowFrame::markDefaultAction(this);
    }
    QColor backgroundColor() const override
    {
        QColor c = Tokens::color(ColorToken::surfaceInvert, ColorScheme::light);
        // On hover the fill drops to 85% opacity, so a little of what lies behind shows through.
        c.setAlphaF(isHovered() ? 0.85 : 1.0);
        return c;
    }
    QColor labelColor() const override { return Tokens::color(ColorToken::contentInvert, ColorScheme::light); }
    QSize sizeHint() const override
    {
        const QFont font = interFont(14, FontWeight::medium);
        // Rounded up to whole units so that the label fits: a text 72.4 wide gives 16 + 72.4 + 16
        // = 104.4, hence 105.
        return {int(std::ceil(16 + Painting::textWidth(font, text()) + 16)),
                int(std::ceil(8 + Painting::lineHeight(font) + 8))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The shadow comes first because the fill and the label must cover it.
        paintShadow(p, rect(), 8);
        p.setPen(Qt::NoPen);
        p.setBrush(backgroundColor());
        p.drawPath(Painting::roundedRect(rect(), 8));
        Painting::drawTextLine(p, rect(), interFont(14, FontWeight::medium), labelColor(), text(), Qt::AlignHCenter,
                               false);
    }
};

} // namespace

WelcomeStepView::WelcomeStepView(std::function<void()> onNext, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("welcomeStep"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Nothing is placed in this band; it keeps the text clear of the hero animation, which the
    // coordinator shows over this step.
    layout->addSpacing(heroBandHeight);
    // This stretch and the equal one at the end share the spare height, centring the block below
    // the band: 100 left over puts 50 above and 50 below.
    layout->addStretch(1);
    layout->addWidget(new StyledLabel(QStringLiteral("/quellix"), onboardingTitle(ColorScheme::light),
                                      StyledLabel::Format::plain, Qt::AlignHCenter),
                      0, Qt::AlignHCenter);
    layout->addSpacing(8);
    auto *body = new StyledLabel(
        QStringLiteral("All the power of the Quellix platform,\nnow available via MCP in your coding agent."),
        interStyle(14, FontWeight::regular, ColorToken::contentSecondary, ColorScheme::light, 3),
        StyledLabel::Format::markdown, Qt::AlignHCenter);
    body->setObjectName(QStringLiteral("welcomeBody"));
    layout->addWidget(body, 0, Qt::AlignHCenter);
    layout->addSpacing(32);
    // Created without a parent; adding it to the layout makes this page its owner.
    m_start = new StartSetupButton;
    connect(m_start, &QAbstractButton::clicked, this, [onNext] {
        if (onNext)
            onNext();
    });
    layout->addWidget(m_start, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

} // namespace quellix
