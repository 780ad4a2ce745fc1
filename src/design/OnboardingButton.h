#pragma once

#include "base/TimerSource.h"
#include "design/FrameAnimation.h"
#include "design/HoverButton.h"
#include <optional>

namespace quellix {

// The wizard's buttons, in the light scheme. Each keeps its hover flag, shows the pointing hand
// while hovered and repaints only when what it draws changes.
class OnboardingButtonBase : public HoverButton {
    Q_OBJECT
public:
    // The fill the button draws now (for tests and composites).
    virtual QColor backgroundColor() const = 0;
    virtual QColor labelColor() const = 0;

protected:
    explicit OnboardingButtonBase(QWidget *parent);
    void paintShadow(QPainter &painter, const QRectF &face, qreal radius) const;
};

// The primary (dark, default action: Return presses it) and secondary (light) 160 x 40 buttons,
// each with 40 points of free space below. A disabled button ignores clicks and Return and is
// drawn at half opacity; the change fades over 0.15 s.
class OnboardingButton : public OnboardingButtonBase {
    Q_OBJECT
public:
    enum class Kind { primary, secondary };
    static constexpr QSize faceSize{160, 40};
    static constexpr int spaceBelow = 40;

    explicit OnboardingButton(const QString &title, QWidget *parent = nullptr,
                              std::shared_ptr<TimerSource> timers = TimerSource::system());
    Kind kind() const { return m_kind; }

    void setIsDisabled(bool disabled);
    bool isDisabled() const { return m_disabled; }
    // Comes (shown, fading in) or goes (fading out, then hidden; no clicks meanwhile), with the
    // standard ease-in-out; nothing moves when it already is where it is asked to be.
    void setPresent(bool present);
    bool isPresent() const { return m_present; }
    // The opacity the button is drawn at now (its disabled look and its coming or going).
    qreal drawOpacity() const { return m_opacity * m_presence; }

    QColor backgroundColor() const override;
    QColor labelColor() const override;
    QSize sizeHint() const override { return {faceSize.width(), faceSize.height() + spaceBelow}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    OnboardingButton(Kind kind, const QString &title, QWidget *parent, std::shared_ptr<TimerSource> timers);
    void paintEvent(QPaintEvent *) override;
    bool hitButton(const QPoint &pos) const override;

private:
    Kind m_kind;
    bool m_disabled = false;
    qreal m_opacity = 1;
    FrameAnimation m_fade;
    bool m_present = true;
    qreal m_presence = 1;
    FrameAnimation m_presenceMotion;
};

class OnboardingSecondaryButton : public OnboardingButton {
    Q_OBJECT
public:
    explicit OnboardingSecondaryButton(const QString &title, QWidget *parent = nullptr,
                                       std::shared_ptr<TimerSource> timers = TimerSource::system());
};

// The compact dark button: the title and an optional trailing symbol, 32 high, as wide as its
// content. No disabled state, no key and no space around it.
class OnboardingActionButton : public OnboardingButtonBase {
    Q_OBJECT
public:
    OnboardingActionButton(const QString &title, std::optional<QString> trailingSymbol, QWidget *parent = nullptr);
    void setTrailingSymbol(std::optional<QString> symbol);
    const std::optional<QString> &trailingSymbol() const { return m_symbol; }

    QColor backgroundColor() const override;
    QColor labelColor() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<QString> m_symbol;
};

} // namespace quellix
