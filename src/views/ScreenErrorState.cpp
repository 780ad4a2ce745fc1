#include "views/ScreenErrorState.h"

#include "views/ViewStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quellix {

using namespace ViewStyle;

ScreenErrorState::ScreenErrorState(bool useNativeStyle, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_message(new QLabel(this)),
      m_retry(new QPushButton(QStringLiteral("Retry"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(6);
    layout->addStretch(1);
    for (QLabel *label : {m_title, m_message}) {
        label->setTextFormat(Qt::PlainText);  // service text is never rendered as markup
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    layout->addSpacing(6);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    m_title->setFont(useNativeStyle ? systemFont(13, QFont::DemiBold) : interFont(14, QFont::Medium));
    m_message->setFont(useNativeStyle ? systemFont(12) : interFont(12));
    if (!useNativeStyle) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color(Token::contentPrimary));
        m_title->setPalette(p);
        p.setColor(QPalette::WindowText, color(Token::contentSecondary));
        m_message->setPalette(p);
        m_retry->setFont(interFont(12, QFont::Medium));
        m_retry->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px;"
                                              " padding: 4px 12px; } QPushButton:hover { background: %3; }")
                                   .arg(color(Token::contentPrimary).name(QColor::HexArgb),
                                        color(Token::surfaceSecondary).name(QColor::HexArgb),
                                        color(Token::surfaceTertiary).name(QColor::HexArgb)));
    }
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (retryAction)
            retryAction();  // fire and forget
    });
}

void ScreenErrorState::setTexts(const QString &title, const QString &message)
{
    m_title->setText(title);
    m_message->setText(message);
}

QString ScreenErrorState::title() const
{
    return m_title->text();
}

QString ScreenErrorState::message() const
{
    return m_message->text();
}

} // namespace quellix
