/*
 * Wraps an IslandErrorState whose texts can be changed later by replacing the inner view. The
 * constructor builds one with empty texts, so retryButton() has a view to ask from the start.
 */
#include "views/ScreenErrorState.h"

#include "design/ButtonStyles.h"
#include "design/IslandBody.h"

#include <QVBoxLayout>

namespace quellix {

ScreenErrorState::ScreenErrorState(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setTexts(QString(), QString());
}

void ScreenErrorState::setTexts(const QString &title, const QString &message)
{
    // Equal texts keep the existing view, and with it the button handed out by retryButton(); new
    // texts delete both.
    if (m_state && title == m_title && message == m_message)
        return;
    m_title = title;
    m_message = message;
    delete m_state;
    m_state = new IslandErrorState(title, message,
                                   [this]() -> QCoro::Task<> {
                                       // Read when a retry starts, so retryAction can be assigned
                                       // after setTexts().
                                       if (retryAction)
                                           return retryAction();
                                       return []() -> QCoro::Task<> { co_return; }();
                                   },
                                   this);
    layout()->addWidget(m_state);
}

QAbstractButton *ScreenErrorState::retryButton() const
{
    return m_state->retryButton();
}

} // namespace quellix
