#pragma once

#include <QWidget>
#include <functional>

class QAbstractButton;

namespace quellix {

// The wizard's first page: a clear band 320 high at the top (the wizard's hero animation shows
// there), the skill's slash command as the title, one sentence, and "Start setup" (also the
// window's default action, so Return presses it).
class WelcomeStepView : public QWidget {
    Q_OBJECT
public:
    static constexpr int heroBandHeight = 320;

    explicit WelcomeStepView(std::function<void()> onNext, QWidget *parent = nullptr);
    QAbstractButton *startButton() const { return m_start; }

private:
    QAbstractButton *m_start;
};

} // namespace quellix
