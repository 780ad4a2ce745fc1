#pragma once

#include "design/Look.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

namespace quellix {

class StyledButton;

// The inner horizontal inset of an island body: 4 points leading and trailing.
class IslandBodyPadding : public QWidget {
    Q_OBJECT
public:
    explicit IslandBodyPadding(QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }

private:
    QWidget *m_content;
};

// The outer insets of an island body: 16 points leading and trailing, 4 at the bottom.
class IslandBodyView : public QWidget {
    Q_OBJECT
public:
    explicit IslandBodyView(QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }

private:
    QWidget *m_content;
};

// The island body's column: exactly 490 points wide; the content is offered at most
// `maxHeight` points and sits at the top leading corner.
class IslandContentFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 490;

    IslandContentFrame(QWidget *content, qreal maxHeight, QWidget *parent = nullptr);
    void setMaxHeight(qreal maxHeight);
    qreal maxHeight() const { return m_maxHeight; }
    QWidget *content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {width, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int contentHeight() const;
    QWidget *m_content;
    qreal m_maxHeight;
};

// A failed load with a "Retry" button. Native look: the title with the message under it, and
// the button, on one row. Custom look: title, message and button centred in the space given.
// Each click starts another run of `retryAction`.
class IslandErrorState : public LookAware<QWidget> {
    Q_OBJECT
public:
    IslandErrorState(const QString &title, const QString &message, std::function<QCoro::Task<>()> retryAction,
                     QWidget *parent = nullptr);

    StyledButton *retryButton() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void lookChanged() override;

private:
    void rebuildButton();
    void place();
    QRectF titleRect() const;
    QRectF messageRect() const;

    QString m_title;
    QString m_message;
    std::function<QCoro::Task<>()> m_retry;
    StyledButton *m_button = nullptr;
};

} // namespace quellix
