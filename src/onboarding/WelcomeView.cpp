/*
 * Assembles the whole card in the constructor: the animation on top, a block of text lines under
 * it, both in a column that IslandBodyPadding wraps and the outer layout holds. Nothing is rebuilt
 * later. The tray is asked about once, while the card is being built, so a card that already
 * exists keeps its lines even if a tray host appears or goes away afterwards.
 */
#include "onboarding/WelcomeView.h"

#include "design/IslandBody.h"
#include "design/StyledLabel.h"
#include "design/Typography.h"
#include "onboarding/AnimationView.h"
#include "platform/StatusItem.h"

#include <QVBoxLayout>

namespace quellix {

QString WelcomeView::noTrayHint()
{
    return QStringLiteral("No tray on this desktop: start Quellix again to bring it back");
}

WelcomeView::WelcomeView(qreal animationSize, QWidget *parent, std::shared_ptr<TimerSource> timers)
    : QWidget(parent),
      m_animation(new AnimationView(QStringLiteral("load"), QSize(int(animationSize), int(animationSize)), nullptr,
                                    std::move(timers)))
{
    setObjectName(QStringLiteral("welcomeCard"));
    // Uses the same truncation as the size handed to the constructor, so the two agree: 120.8
    // gives 120 in both places.
    m_animation->setFixedSize(int(animationSize), int(animationSize));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(12);
    // The animation was created without a parent; adding it to the column's layout makes the
    // column its parent.
    layout->addWidget(m_animation, 0, Qt::AlignHCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto *title = new StyledLabel(QStringLiteral("You're all set!"),
                                  interStyle(16, FontWeight::semibold, ColorToken::contentPrimary),
                                  StyledLabel::Format::plain, Qt::AlignHCenter);
    texts->addWidget(title, 0, Qt::AlignHCenter);
    auto *hint = new StyledLabel(QStringLiteral("Click the notch to open or close, or click outside to dismiss"),
                                 interStyle(13, FontWeight::regular, ColorToken::contentSecondary),
                                 StyledLabel::Format::plain, Qt::AlignHCenter);
    hint->setObjectName(QStringLiteral("welcomeHint"));
    // Added without a layout alignment, so the label may use the column's full width; the
    // alignment passed to the label is for the text inside it.
    texts->addWidget(hint);
    // A desktop without a tray host (GNOME without an extension) shows no tray icon: the card
    // says how to reach the app instead.
    if (!platform::StatusBar::instance().isAvailable()) {
        auto *noTray = new StyledLabel(noTrayHint(), interStyle(13, FontWeight::regular, ColorToken::contentSecondary),
                                       StyledLabel::Format::plain, Qt::AlignHCenter);
        noTray->setObjectName(QStringLiteral("welcomeNoTrayHint"));
        texts->addWidget(noTray);
    }
    layout->addLayout(texts);
    auto *outer = new QVBoxLayout(this);
    // The padding widget supplies the margins; the layout's default ones would come on top of
    // them.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new IslandBodyPadding(column));
    setFixedWidth(cardWidth);
}

} // namespace quellix
