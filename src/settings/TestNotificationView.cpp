/*
 * Shows a notification as a centred card with an icon, a title, a body and a dismiss button. Both
 * texts are CenteredText widgets, which wrap and draw their lines themselves so that the line
 * spacing can be chosen. Measuring and painting go through the same layOut() helper, so the height
 * reported to the layout matches the lines drawn at that width. A click on the button just runs
 * the callback passed in.
 */
#include "settings/TestNotificationView.h"

#include "design/ButtonStyles.h"
#include "design/IconButtons.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace quellix {

namespace {

// Lays the text out at `width`, centred, with `lineSpacing` between lines; the height taken.
qreal layOut(QTextLayout &layout, qreal width, qreal lineSpacing)
{
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    bool first = true;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where the line breaks, so it must be set before the height is read and
        // the next line is created.
        line.setLineWidth(width);
        // Spacing goes between lines, not before the first: three lines of 16 with a spacing of 4
        // take 3 * 16 + 2 * 4 = 56.
        if (!first)
            y += lineSpacing;
        first = false;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

CenteredText::CenteredText(const QString &text, const QFont &font, const QColor &color, qreal lineSpacing,
                           QWidget *parent)
    : QWidget(parent), m_text(text), m_font(font), m_color(color), m_lineSpacing(lineSpacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes the parent layout ask heightForWidth(), so the text grows taller as it gets narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int CenteredText::heightForWidth(int width) const
{
    QTextLayout layout(m_text, m_font);
    // A width of 0 or less is raised to 1, and the height is rounded up so that the last line is
    // not cut.
    return int(std::ceil(layOut(layout, std::max(1, width), m_lineSpacing)));
}

int CenteredText::lineCount(int width) const
{
    QTextLayout layout(m_text, m_font);
    layOut(layout, std::max(1, width), m_lineSpacing);
    return layout.lineCount();
}

QSize CenteredText::sizeHint() const
{
    // Before the widget has a width, 400 is assumed for the hint.
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void CenteredText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(m_color);
    QTextLayout layout(m_text, m_font);
    layOut(layout, width(), m_lineSpacing);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Each line centred on its own.
        const qreal x = (width() - line.naturalTextWidth()) / 2 - line.cursorToX(line.textStart());
        // y is 0 because layOut() already gave the line its vertical position, which draw() adds.
        line.draw(&p, QPointF(x, 0));
    }
}

TestNotificationView::TestNotificationView(const TestNotification &notification, std::function<void()> onDismiss,
                                           qreal iconSize, QWidget *parent)
    : QWidget(parent), m_notification(notification), m_onDismiss(std::move(onDismiss)), m_iconSize(iconSize),
      m_button(new StyledButton(ButtonStyle::quellixPrimary, QStringLiteral("OK, got it")))
{
    setObjectName(QStringLiteral("testNotificationCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 12);
    layout->setSpacing(12);

    auto *icon = new AdaptiveIcon(QStringLiteral("hand-wave"), false, iconSize, Tokens::color(ColorToken::contentPrimary));
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto *title = new CenteredText(notification.title, interFont(16, FontWeight::medium),
                                   Tokens::color(ColorToken::contentPrimary), 0);
    title->setObjectName(QStringLiteral("testNotificationTitle"));
    auto *body = new CenteredText(notification.body, interFont(13, FontWeight::regular),
                                  Tokens::color(ColorToken::contentSecondary), 4);
    body->setObjectName(QStringLiteral("testNotificationBody"));
    texts->addWidget(title);
    texts->addWidget(body);
    layout->addLayout(texts);

    // The button was created without a parent; adding it to the layout hands it to the card.
    m_button->setObjectName(QStringLiteral("testNotificationDismiss"));
    layout->addSpacing(8);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // The callback may be empty. The card does not close itself; that is left to the callback.
        if (m_onDismiss)
            m_onDismiss();
    });
}

} // namespace quellix
