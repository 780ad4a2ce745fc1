#pragma once

#include <QWidget>

namespace quellix {

// The wizard's row of step dots (10 x 3 capsules, 4 apart): the current one alarmalade, the
// others the inactive indicator colour. A click on the dot of an earlier step reports its index;
// clicks on the current or a later dot do nothing.
class OnboardingStepIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize dotSize{10, 3};
    static constexpr int spacing = 4;

    OnboardingStepIndicator(int currentStep, int totalSteps, QWidget *parent = nullptr);
    void setCurrentStep(int step);
    int currentStep() const { return m_current; }
    int totalSteps() const { return m_total; }
    // The frame of dot `index` (its hit area).
    QRect dotRect(int index) const;
    QColor dotColor(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void stepTapped(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    int m_current;
    int m_total;
};

} // namespace quellix
