#pragma once

#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace quellix {

// A screen's error: a title, a message and a "Retry" button that runs the retry operation
// (its task runs on by itself; the screen follows its outcome through its own state).
class ScreenErrorState final : public QWidget {
    Q_OBJECT

public:
    ScreenErrorState(bool useNativeStyle, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &message);
    std::function<QCoro::Task<>()> retryAction;

    QString title() const;
    QString message() const;
    QPushButton *retryButton() const { return m_retry; }

private:
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_retry;
};

} // namespace quellix
