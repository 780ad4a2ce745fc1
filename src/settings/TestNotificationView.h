#pragma once

#include "model/TestNotification.h"

#include <QWidget>
#include <functional>

namespace quellix {

class StyledButton;

// The island's preview of a page: the "hand-wave" icon (`iconSize` square, contentPrimary), the
// test notification's title (Inter 16 medium) and body (Inter 13, contentSecondary, 4 points
// between lines), both centred and wrapping without a limit, and "OK, got it", which runs
// `onDismiss` on each click. Padding 16 above and 12 below. It decides nothing: the island
// removes it by changing its page.
class TestNotificationView : public QWidget {
    Q_OBJECT
public:
    TestNotificationView(const TestNotification &notification, std::function<void()> onDismiss, qreal iconSize,
                         QWidget *parent = nullptr);

    const TestNotification &notification() const { return m_notification; }
    StyledButton *dismissButton() const { return m_button; }
    qreal iconSize() const { return m_iconSize; }

private:
    TestNotification m_notification;
    std::function<void()> m_onDismiss;
    qreal m_iconSize;
    StyledButton *m_button;
};

// Wrapping text centred line by line, with extra space between lines (a QLabel has none).
class CenteredText : public QWidget {
    Q_OBJECT
public:
    CenteredText(const QString &text, const QFont &font, const QColor &color, qreal lineSpacing,
                 QWidget *parent = nullptr);
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 400)}; }
    // How many lines the text takes at `width`.
    int lineCount(int width) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    qreal m_lineSpacing;
};

} // namespace quellix
