#pragma once

#include <QWidget>

namespace quellix {

// The app's flame mark at text size: 16 x 16, contentPrimary.
class QuellixFlameIcon : public QWidget {
    Q_OBJECT
public:
    explicit QuellixFlameIcon(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *) override;
};

// A one-caption strip at the foot of a notification body: Inter 11 contentTertiary, centred and
// wrapping, padded 8 above and below and 16 at the sides, on surfacePrimary edge to edge.
class NotificationFooterBar : public QWidget {
    Q_OBJECT
public:
    explicit NotificationFooterBar(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
};

} // namespace quellix
