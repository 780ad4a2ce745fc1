/*
 * Lays out, paints and hit-tests a row of step dots. Painting and clicking both go through
 * dotRect, so what is drawn and what can be clicked stay the same. The widget does not change step
 * on a click: it emits a signal, and the owner calls setCurrentStep.
 */
#include "design/OnboardingStepIndicator.h"

#include "base/Constants.h"
#include "design/Tokens.h"

#include <QMouseEvent>
#include <QPainter>

namespace quellix {

// A negative total becomes 0. The current step is not range-checked; a value outside the row
// simply highlights no dot.
OnboardingStepIndicator::OnboardingStepIndicator(int currentStep, int totalSteps, QWidget *parent)
    : QWidget(parent), m_current(currentStep), m_total(std::max(0, totalSteps))
{
    setObjectName(QStringLiteral("onboardingStepIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OnboardingStepIndicator::setCurrentStep(int step)
{
    if (step == m_current)
        return;
    m_current = step;
    update();
}

QSize OnboardingStepIndicator::sizeHint() const
{
    // Four dots take 4 * 10 + 3 * 4 = 52. The zero case is separate because the formula would give
    // -4.
    const int width = m_total > 0 ? m_total * dotSize.width() + (m_total - 1) * spacing : 0;
    return {width, dotSize.height()};
}

QRect OnboardingStepIndicator::dotRect(int index) const
{
    const int top = (height() - dotSize.height()) / 2;
    return {index * (dotSize.width() + spacing), top, dotSize.width(), dotSize.height()};
}

QColor OnboardingStepIndicator::dotColor(int index) const
{
    return index == m_current ? Tokens::color(ColorToken::alarmalade, ColorScheme::light)
                              : Constants::Onboarding::inactiveIndicatorColor();
}

void OnboardingStepIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < m_total; ++i) {
        const QRectF dot = dotRect(i);
        p.setBrush(dotColor(i));
        p.drawRoundedRect(dot, dot.height() / 2, dot.height() / 2);
    }
}

void OnboardingStepIndicator::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_total; ++i) {
        if (dotRect(i).contains(event->position().toPoint())) {
            // Indexes count from 0, so with step 2 current, dots 0 and 1 respond. A release in a
            // gap between dots matches none.
            if (i < m_current)
                emit stepTapped(i);
            return;
        }
    }
}

} // namespace quellix
