#pragma once

#include "design/CursorStack.h"
#include "design/Tokens.h"

#include <QAbstractButton>

namespace quellix {

// The seven push-button styles. A style does not read the look: a view that has two looks
// picks the custom or the native style itself.
enum class ButtonStyle {
    quellixPrimary,                   // custom: Inter 12 medium, surfaceSecondary -> surfaceTertiary, radius 6, 24 high
    quellixSecondary,                 // custom: clear -> surfaceSecondary
    ghostText,                        // custom: caller's font, contentTertiary -> contentPrimary, hand cursor
    splitButtonLeading,               // custom: clear -> surfaceTertiary, square
    nativeOutlined,                   // native: label at 0.1 -> 0.15, radius 6, 0.7 opacity pressed
    nativeSplitButtonLeading,         // native: clear -> label at 0.1
    nativePrimarySplitButtonLeading,  // native: white text, clear -> black at 0.12
};

// A text push button drawn in one of the styles. Clicked on release (QAbstractButton); it keeps
// its own hover flag, and repaints only when the flag or the text changes.
class StyledButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StyledButton(ButtonStyle style, const QString &text = {}, QWidget *parent = nullptr);

    ButtonStyle style() const { return m_style; }
    // The scheme the custom styles take their tokens from (dark unless set; the light windows
    // set light).
    void setColorScheme(ColorScheme scheme);
    ColorScheme colorScheme() const { return m_scheme; }
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Fill colour and text colour the style draws now (for tests and composites).
    QColor fillColor() const;
    QColor textColor() const;
    qreal drawOpacity() const;
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void hideEvent(QHideEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void setHovered(bool hovered);

    ButtonStyle m_style;
    ColorScheme m_scheme = ColorScheme::dark;
    bool m_hovered = false;
    CursorPush m_cursor;
};

} // namespace quellix
